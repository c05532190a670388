#include "core/io/atomic_file.h"

#include "core/base/morvane_exception.h"
#include "core/base/process_liveness.h"
#include "core/io/file_name_length.h"
#include "core/io/system_error_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

// Read once at start, while there is only one thread: umask cannot be read without setting it.
const mode_t kProcessUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileWriteException(QStringLiteral("Не удалось сохранить файл «%1»: %2")
                                 .arg(QFileInfo(path).fileName(), reason));
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// ".<name>.tmp-<pid>-XXXXXX" (pid captured) or the older ".<name>.tmp-XXXXXX".
const QRegularExpression &leftoverPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(.+)\\.tmp-(?:(\\d+)-)?[A-Za-z0-9]{6}$"));
    return pattern;
}

// What of the target's name its temporary copy carries: the whole name, or as much of it as leaves
// room for the dot, ".tmp-", the process id, "-" and six random characters, so that every name
// the file system takes gets a temporary copy it takes too.
QString temporaryStem(const QString &fileName)
{
    constexpr int kDecorationBytes = 1 + 5 + 10 + 1 + 6;
    return cutToUtf8Bytes(fileName, kMaxFileNameBytes - kDecorationBytes);
}

// With `kept`, the file's descriptor is left open and put there.
void replaceFile(const QString &path, const QList<QByteArrayView> &parts,
    const AtomicWriteHooks &hooks, bool durable, int *kept = nullptr);

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteHooks &hooks)
{
    writeFileAtomically(path, QList<QByteArrayView> { bytes }, hooks);
}

void writeFileAtomically(
    const QString &path, const QList<QByteArrayView> &parts, const AtomicWriteHooks &hooks)
{
    replaceFile(path, parts, hooks, true);
}

KeptFile::KeptFile(int descriptor, QString path)
    : m_descriptor(descriptor)
    , m_path(std::move(path))
{ }

KeptFile::~KeptFile()
{
    close();
}

void KeptFile::close()
{
    const int descriptor = m_descriptor.exchange(-1);
    if (descriptor >= 0)
        ::close(descriptor);
}

bool KeptFile::isStillThere() const
{
    struct stat there {};
    if (::stat(QFile::encodeName(m_path).constData(), &there) != 0)
        return errno == ENOENT;
    struct stat held {};
    const int descriptor = m_descriptor.load();
    return descriptor >= 0 && ::fstat(descriptor, &held) == 0 && held.st_dev == there.st_dev
        && held.st_ino == there.st_ino;
}

std::shared_ptr<KeptFile> writeFileAtomicallyKeepingOpen(
    const QString &path, const QList<QByteArrayView> &parts, const AtomicWriteHooks &hooks)
{
    int descriptor = -1;
    replaceFile(path, parts, hooks, true, &descriptor);
    return std::make_shared<KeptFile>(descriptor, QFileInfo(path).absoluteFilePath());
}

void replaceFileWithoutSync(const QString &path, const QByteArray &bytes)
{
    replaceFile(path, { bytes }, {}, false);
}

bool syncFileSystemOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

namespace {

void replaceFile(const QString &path, const QList<QByteArrayView> &parts,
    const AtomicWriteHooks &hooks, bool durable, int *kept)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        fail(path, QStringLiteral("не удалось создать папку"));

    // The process id in the name tells a later cleanup whether the writer may still be at work.
    QByteArray pattern = QFile::encodeName(folder + u'/' + u'.' + temporaryStem(target.fileName())
                                           + QStringLiteral(".tmp-%1-XXXXXX").arg(currentProcessId()));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, russianSystemError(errno));
    const QString temporaryPath = QFile::decodeName(pattern);

    struct stat existing {};
    const mode_t mode = ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0
        ? (existing.st_mode & 07777)
        : (0666 & ~kProcessUmask);

    auto discard = [&](const QString &reason) {
        ::close(fd);
        ::unlink(pattern.constData());
        fail(path, reason);
    };
    if (::fchmod(fd, mode) != 0)
        discard(russianSystemError(errno));
    for (QByteArrayView part : parts) {
        if (!writeAll(fd, part))
            discard(russianSystemError(errno));
    }
    if (durable && ::fdatasync(fd) != 0)
        discard(russianSystemError(errno));
    // A kept descriptor has nothing left to report at its close: the data is already on disk.
    if (!kept && ::close(fd) != 0) {
        ::unlink(pattern.constData());
        fail(path, russianSystemError(errno));
    }
    auto abandon = [&] {
        if (kept)
            ::close(fd);
        ::unlink(pattern.constData());
    };

    try {
        if (hooks.beforeRename)
            hooks.beforeRename(temporaryPath);
    } catch (...) {
        abandon();
        throw;
    }

    if (::rename(pattern.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        abandon();
        fail(path, russianSystemError(error));
    }
    if (durable)
        syncFolder(folder);
    if (kept)
        *kept = fd;
}

} // namespace

bool isAtomicWriteLeftover(const QString &fileName)
{
    return leftoverPattern().match(fileName).hasMatch();
}

int removeStaleAtomicWriteLeftovers(const QString &path)
{
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QString stem = temporaryStem(target.fileName());
    const QByteArray prefix = QFile::encodeName(u'.' + stem + QStringLiteral(".tmp-"));
    // Runs before every save, in whatever folder the author keeps the book: the names alone are
    // read, no file is looked at unless its name is one of ours.
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return 0;
    QStringList candidates;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0)
            candidates.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(listing);

    int removed = 0;
    for (const QString &name : std::as_const(candidates)) {
        const QRegularExpressionMatch match = leftoverPattern().match(name);
        if (!match.hasMatch() || match.captured(1) != stem)
            continue;
        const QString pid = match.captured(2);
        // A writer of another process that still runs may be halfway through its write.
        if (!pid.isEmpty() && pid.toLongLong() != currentProcessId()
            && processIsRunning(pid.toLongLong()))
            continue;
        struct stat info {};
        const QByteArray leftover = folder + '/' + QFile::encodeName(name);
        if (::lstat(leftover.constData(), &info) == 0 && S_ISREG(info.st_mode)
            && ::unlink(leftover.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace morvane
