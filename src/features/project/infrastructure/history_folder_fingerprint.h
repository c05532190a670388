// A cheap identity of the ".git" folder of a working folder, without reading the history: every
// entry's path, type, inode, size and modification and change times (nanoseconds), hashed; for
// the files in the object folders (loose objects and packs, which git never changes once
// written) only their names and inode numbers. Any write, rename or removal inside ".git"
// changes it (a change time cannot be set back), and a new or replaced object does too.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace morvane {

class HistoryFolderFingerprint
{
public:
    // With `files`, also lists the regular files under ".git" (paths relative to the working
    // folder; temporary files of atomic writes and of libgit2 left out) as the same walk saw
    // them.
    static QByteArray of(const QString &workingFolder, QStringList *files = nullptr);
};

} // namespace morvane
