// A cheap identity of the ".git" folder of a working folder, without reading the history: every
// entry's path, type, inode, size and modification and change times (nanoseconds), hashed; for
// the files in the object folders (loose objects and packs, which git never changes once
// written) only their names and inode numbers. Any write, rename or removal inside ".git"
// changes it (a change time cannot be set back), and a new or replaced object does too.
// An object folder that has not changed for a while is not listed: its own times stand for what
// it holds, since a file added, removed or moved into it moves them, and a history holds
// thousands of objects. One changed lately is listed, as a second change within the file
// system's time step could leave its times as they were.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

class HistoryFolderFingerprint
{
public:
    // With `files`, also lists the regular files under ".git" (paths relative to the working
    // folder, temporary files of atomic writes left out) as the same walk saw them.
    // `nowNs` stands in for the system clock (nanoseconds since the epoch), for tests.
    static QByteArray of(const QString &workingFolder, QStringList *files = nullptr,
        std::optional<qint64> nowNs = std::nullopt);
};

} // namespace morvane
