#include "features/project/infrastructure/file_stamps.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace morvane {
namespace {

// Far above any file system's time step, and short enough that a file is read again at most
// once after it was last written.
constexpr qint64 kUnsettledNs = 1'000'000'000;

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return of(info);
}

FileStamp FileStamp::of(const struct stat &info)
{
    return FileStamp { quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim) };
}

FileStamps FileStamps::startReading()
{
    timespec now {};
    // The clock the file system stamps its times with.
    ::clock_gettime(CLOCK_REALTIME, &now);
    return FileStamps(nanoseconds(now));
}

bool FileStamps::stillAsRead(const QString &path, const FileStamp &now) const
{
    const auto found = m_files.constFind(path);
    return found != m_files.cend() && *found == now
        && now.changedNs < m_startedNs - kUnsettledNs && now.modifiedNs < m_startedNs - kUnsettledNs;
}

} // namespace morvane
