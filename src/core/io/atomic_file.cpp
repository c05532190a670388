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
    throw FileWriteException(QStringLiteral("Не удалось сохранить файл «%1»: %2")
                                 .arg(QFileInfo(path).fileName(), reason));
}

bool writeAllAt(int fd, qint64 offset, QByteArrayView bytes)
{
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
        left -= written;
        offset += written;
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

void replaceFile(const QString &path, const QList<QByteArrayView> &parts,
    const AtomicWriteHooks &hooks, bool durable);
qint64 writeParts(AtomicFileWriting &writing, const QList<QByteArrayView> &parts);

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
    AtomicFileWriting writing(path);
    return writing.commitKeepingOpen(writeParts(writing, parts), hooks);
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

AtomicFileWriting::AtomicFileWriting(const QString &path)
    : m_path(path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        fail(path, QStringLiteral("не удалось создать папку"));

    // The process id in the name tells a later cleanup whether the writer may still be at work.
    m_temporary = QFile::encodeName(folder + u'/' + u'.' + temporaryStem(target.fileName())
                                    + QStringLiteral(".tmp-%1-XXXXXX").arg(currentProcessId()));
    m_descriptor = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_descriptor < 0)
        fail(path, russianSystemError(errno));

    struct stat existing {};
    const mode_t mode = ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0
        ? (existing.st_mode & 07777)
        : (0666 & ~kProcessUmask);
    if (::fchmod(m_descriptor, mode) != 0)
        discard(russianSystemError(errno));
}

AtomicFileWriting::~AtomicFileWriting()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        ::unlink(m_temporary.constData());
    }
}

void AtomicFileWriting::writeAt(qint64 offset, QByteArrayView bytes)
{
    if (m_error.load() != 0)
        return;
    if (!writeAllAt(m_descriptor, offset, bytes)) {
        int none = 0;
        m_error.compare_exchange_strong(none, errno);
        return;
    }
    const qint64 end = offset + bytes.size();
    qint64 furthest = m_end.load();
    while (end > furthest && !m_end.compare_exchange_weak(furthest, end)) { }
}

void AtomicFileWriting::discard(const QString &reason)
{
    ::close(m_descriptor);
    ::unlink(m_temporary.constData());
    m_descriptor = -1;
    fail(m_path, reason);
}

void AtomicFileWriting::commit(qint64 size, const AtomicWriteHooks &hooks, bool durable)
{
    finish(size, hooks, durable, false);
}

std::shared_ptr<KeptFile> AtomicFileWriting::commitKeepingOpen(
    qint64 size, const AtomicWriteHooks &hooks)
{
    const int descriptor = finish(size, hooks, true, true);
    return std::make_shared<KeptFile>(descriptor, QFileInfo(m_path).absoluteFilePath());
}

int AtomicFileWriting::finish(qint64 size, const AtomicWriteHooks &hooks, bool durable, bool keepOpen)
{
    if (const int error = m_error.load())
        discard(russianSystemError(error));
    // Bytes written ahead beyond the file's end are cut.
    if (m_end.load() > size && ::ftruncate(m_descriptor, off_t(size)) != 0)
        discard(russianSystemError(errno));
    if (durable && ::fdatasync(m_descriptor) != 0)
        discard(russianSystemError(errno));
    // A kept descriptor has nothing left to report at its close: the data is already on disk.
    if (!keepOpen) {
        const int closed = ::close(m_descriptor);
        m_descriptor = -1;
        if (closed != 0) {
            ::unlink(m_temporary.constData());
            fail(m_path, russianSystemError(errno));
        }
    }
    auto abandon = [this] {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
        ::unlink(m_temporary.constData());
    };

    try {
        if (hooks.beforeRename)
            hooks.beforeRename(QFile::decodeName(m_temporary));
    } catch (...) {
        abandon();
        throw;
    }

    const QFileInfo target(m_path);
    if (::rename(m_temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        abandon();
        fail(m_path, russianSystemError(error));
    }
    if (durable)
        syncFolder(target.absolutePath());
    return std::exchange(m_descriptor, -1);
}

namespace {

// Writes `parts` one after another into `writing`; answers the size.
qint64 writeParts(AtomicFileWriting &writing, const QList<QByteArrayView> &parts)
{
    qint64 offset = 0;
    for (QByteArrayView part : parts) {
        writing.writeAt(offset, part);
        offset += part.size();
    }
    return offset;
}

void replaceFile(const QString &path, const QList<QByteArrayView> &parts,
    const AtomicWriteHooks &hooks, bool durable)
{
    AtomicFileWriting writing(path);
    writing.commit(writeParts(writing, parts), hooks, durable);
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
