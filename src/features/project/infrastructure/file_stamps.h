// What a packing knows of each file it read, to tell at the next packing, without reading the
// file again, that it has not changed since: its device, inode, size, and modification and change
// times. A write through a rename gives the file a new inode, and a write in place moves its
// change time, which cannot be set back. Only a file written again within the file system's time
// step could keep all of them, so a file changed shortly before it was read is read again.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

struct stat;

namespace morvane {

struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    // The stamp of the file itself (a symbolic link is not followed); none when it cannot be had.
    static std::optional<FileStamp> of(const QString &path);
    static FileStamp of(const struct stat &info);
    bool operator==(const FileStamp &) const = default;
};

class FileStamps
{
public:
    FileStamps() = default;
    // A reading that began at `startedNs` (the system clock, in nanoseconds since the epoch).
    explicit FileStamps(qint64 startedNs)
        : m_startedNs(startedNs)
    { }
    // A reading that begins now: the time is taken before any file is looked at.
    static FileStamps startReading();

    // `stamp` was taken before `path` was read.
    void record(const QString &path, const FileStamp &stamp) { m_files.insert(path, stamp); }
    void forget(const QString &path) { m_files.remove(path); }
    // Whether `path`, stamped `now`, is still the file this reading read.
    bool stillAsRead(const QString &path, const FileStamp &now) const;

private:
    QHash<QString, FileStamp> m_files;
    qint64 m_startedNs = 0;
};

} // namespace morvane
