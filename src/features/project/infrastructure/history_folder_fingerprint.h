// A cheap identity of the ".git" folder of a working folder: every entry's path, type, inode,
// size and modification and change times (nanoseconds), hashed. Any write, rename or removal
// inside ".git" changes it (a change time cannot be set back), without reading the history.
#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

class HistoryFolderFingerprint
{
public:
    static QByteArray of(const QString &workingFolder);
};

} // namespace morvane
