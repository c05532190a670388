#include "core/io/atomic_file.h"

#include "core/base/morvane_exception.h"
#include "core/base/process_liveness.h"
#include "core/io/file_name_length.h"
#include "core/io/system_error_text.h"
#include "core/text/after_colon.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>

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
    const QString why = continuedAfterColon(reason);
    throw FileWriteException(
        QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(QFileInfo(path).fileName(), why),
        why);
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

std::shared_ptr<KeptFile> replaceFile(const QString &path, const QList<QByteArrayView> &parts,
    const AtomicWriteHooks &hooks, AtomicFileWriter::Finish finish);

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
    replaceFile(path, parts, hooks, AtomicFileWriter::Finish::durable);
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
    return replaceFile(path, parts, hooks, AtomicFileWriter::Finish::durableKeptOpen);
}

void replaceFileWithoutSync(const QString &path, const QByteArray &bytes)
{
    replaceFile(path, { bytes }, {}, AtomicFileWriter::Finish::withoutSync);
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

struct AtomicFileWriter::Opening
{
    std::mutex mutex;
    bool done = false;
    bool folderNotMade = false;
    int error = 0;
};

AtomicFileWriter::AtomicFileWriter(QString path, bool makeFolder)
    : m_path(std::move(path))
    , m_makeFolder(makeFolder)
    , m_opening(std::make_unique<Opening>())
{ }

int AtomicFileWriter::descriptor() noexcept
{
    Opening &opening = *m_opening;
    const std::lock_guard lock(opening.mutex);
    if (opening.done) {
        errno = opening.error;
        return m_descriptor;
    }
    opening.done = true;
    const QFileInfo target(m_path);
    const QString folder = target.absolutePath();
    if (m_makeFolder && !QDir().mkpath(folder)) {
        opening.folderNotMade = true;
        opening.error = errno = ENOENT;
        return -1;
    }
    // The process id in the name tells a later cleanup whether the writer may still be at work.
    QByteArray temporary = QFile::encodeName(folder + u'/' + u'.' + temporaryStem(target.fileName())
        + QStringLiteral(".tmp-%1-XXXXXX").arg(currentProcessId()));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        opening.error = errno;
        return -1;
    }
    struct stat existing {};
    const mode_t mode
        = ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0
        ? (existing.st_mode & 07777)
        : (0666 & ~kProcessUmask);
    if (::fchmod(fd, mode) != 0) {
        opening.error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        errno = opening.error;
        return -1;
    }
    m_temporary = std::move(temporary);
    m_descriptor = fd;
    return fd;
}

// A failed write or commit leaves the temporary file to here: a worker writing ahead may still
// use the descriptor until the writer goes.
AtomicFileWriter::~AtomicFileWriter()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

bool AtomicFileWriter::tryWrite(qint64 offset, QByteArrayView bytes) noexcept
{
    const int fd = descriptor();
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(left), off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        offset += written;
        left -= written;
    }
    return true;
}

void AtomicFileWriter::write(qint64 offset, QByteArrayView bytes)
{
    if (!tryWrite(offset, bytes))
        failWith(errno);
}

void AtomicFileWriter::failWith(int error) const
{
    fail(m_path,
        m_opening->folderNotMade ? QStringLiteral("не удалось создать папку")
                                 : russianSystemError(error));
}

std::shared_ptr<KeptFile> AtomicFileWriter::commit(
    qint64 size, const AtomicWriteHooks &hooks, Finish finish)
{
    if (descriptor() < 0)
        failWith(errno);
    struct stat written {};
    if (::fstat(m_descriptor, &written) != 0)
        failWith(errno);
    // Bytes written ahead may reach past the end the file came to have.
    if (written.st_size != size && ::ftruncate(m_descriptor, off_t(size)) != 0)
        failWith(errno);
    if (finish != Finish::withoutSync && ::fdatasync(m_descriptor) != 0)
        failWith(errno);
    // A kept descriptor has nothing left to report at its close: the data is already on disk.
    if (finish != Finish::durableKeptOpen && ::close(std::exchange(m_descriptor, -1)) != 0)
        failWith(errno);

    if (hooks.beforeRename)
        hooks.beforeRename(QFile::decodeName(m_temporary));

    const QFileInfo target(m_path);
    if (::rename(m_temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        failWith(errno);
    m_temporary.clear();
    if (finish != Finish::withoutSync)
        syncFolder(target.absolutePath());
    if (finish != Finish::durableKeptOpen)
        return nullptr;
    return std::make_shared<KeptFile>(std::exchange(m_descriptor, -1), target.absoluteFilePath());
}

namespace {

std::shared_ptr<KeptFile> replaceFile(const QString &path, const QList<QByteArrayView> &parts,
    const AtomicWriteHooks &hooks, AtomicFileWriter::Finish finish)
{
    AtomicFileWriter writer(path);
    qint64 at = 0;
    for (QByteArrayView part : parts) {
        writer.write(at, part);
        at += part.size();
    }
    return writer.commit(at, hooks, finish);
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
