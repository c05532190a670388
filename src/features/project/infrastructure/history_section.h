// Sealing a working folder's ".git" as the history section of its project file. Git never
// changes an object once written: a loose object's or a pack's file name is the hash of what it
// holds. So the compressed entries of the objects that the last sealed section already holds are
// copied from it as they are, and a commit costs only what it added and the small files git
// rewrites (references, index, logs).
#pragma once

#include "features/project/domain/project_key.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/sealed_history.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

class HistorySection
{
public:
    // Whether the file at `path` (relative to the working folder) is a git object or pack file
    // named by its content's hash.
    static bool isContentAddressed(const QString &path);

    // The section of ".git" as it is now. `previous` is the section sealed last (empty: none);
    // when it cannot be opened with `key` everything is deflated afresh. With `files` (every
    // regular file under ".git", as HistoryFolderFingerprint lists them) the previous archive is
    // changed where it lies, and only git's small files and the new objects are written.
    static QByteArray seal(const ProjectWorkspace &workspace, const ProjectKey &key,
        const SealedHistory &previous, const std::optional<QStringList> &files = std::nullopt);
};

} // namespace morvane
