#include "features/project/infrastructure/project_workspace.h"

#include "core/base/log.h"
#include "core/io/atomic_file.h"
#include "core/io/safe_path.h"
#include "core/io/system_error_text.h"
#include "core/model/document_json_codec.h"
#include "core/text/after_colon.h"
#include "features/history/infrastructure/git_temporaries.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/project_messages.h"
#include "features/project/infrastructure/file_stamps.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

const QString kHistoryCache = QStringLiteral("meta/history-cache.json");
const QString kOrder = QStringLiteral("content/order.json");
const QString kManifest = QStringLiteral("manifest.json");
const QString kOpenPrefix = QStringLiteral("morvane-open-");

// What the outline needs of a chapter file: whether it is a chapter at all (an object) and its
// title. The title is written before the blocks, so the scan stops there instead of building and
// decoding the whole chapter; a file damaged past the title still gives its title, and the
// damage is reported when the chapter itself is read.
class TitleScan : public nlohmann::json_sax<Json>
{
public:
    bool isObject = false;
    bool damaged = false;
    std::optional<std::string> title;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool string(string_t &text) override
    {
        if (m_titleNext) {
            title = text;
            return false;
        }
        return value();
    }
    bool start_object(std::size_t) override
    {
        if (m_depth == 0)
            isObject = true;
        return open();
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t &name) override
    {
        m_titleNext = m_depth == 1 && name == "title";
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        damaged = true;
        return false;
    }

private:
    bool value()
    {
        m_titleNext = false;
        // A file that is not an object is no chapter: nothing more to learn from it.
        return m_depth > 0;
    }
    bool open()
    {
        if (m_depth == 0 && !isObject)
            return false;
        m_titleNext = false;
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    bool m_titleNext = false;
};

QString createPrivateFolder(const QString &prefix)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char random[16];
        if (RAND_bytes(random, sizeof random) != 1)
            break;
        const QString name = prefix
            + QString::fromLatin1(
                QByteArray(reinterpret_cast<char *>(random), sizeof random).toHex());
        const QString path = QDir(QDir::tempPath()).filePath(name);
        // mkdir fails on an existing name, so nobody can slip a folder of theirs in beforehand.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
            ::chmod(QFile::encodeName(path).constData(), 0700);
            try {
                WorkingFolderMarks::markOwned(path);
            } catch (const std::exception &e) {
                // Without the mark the folder is only never cleaned up after a crash.
                qCWarning(lcProject).noquote() << QString::fromUtf8(e.what());
            }
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    throw MorvaneException(
        QStringLiteral("Не удалось создать рабочую папку проекта в «%1».").arg(QDir::tempPath()));
}

} // namespace

ProjectWorkspace::ProjectWorkspace(QString root)
    : m_root(std::move(root))
{ }

QString ProjectWorkspace::createOpenFolder()
{
    return createPrivateFolder(kOpenPrefix);
}

QString ProjectWorkspace::createNewProjectFolder(const QString &creationSuffix)
{
    requireSafeFileIdentifier(creationSuffix);
    return createPrivateFolder(QStringLiteral("morvane-") + creationSuffix + u'-');
}

void ProjectWorkspace::removeFolder(const QString &root)
{
    ProjectFileLocks::release(root);
    const QFileInfo folder(WorkspaceHistoryRestore::canonicalPath(root));
    const bool ours = folder.fileName().startsWith(QStringLiteral("morvane-"))
        && QDir::cleanPath(folder.absolutePath()) == QDir::cleanPath(QDir::tempPath());
    if (!ours)
        return;
    ProjectWriteQueue::of(root).releaseKept();
    WorkspaceHistoryRestore::forget(root);
    if (QDir(folder.absoluteFilePath()).removeRecursively())
        WorkingFolderMarks::forget(folder.absoluteFilePath());
}

QString ProjectWorkspace::absolutePath(const QString &relative) const
{
    return requirePathInsideRoot(m_root, relative);
}

namespace {

// Opens `file` to read it and tells whether there is none. It is opened before it is asked
// whether it is there: a writer replacing it by a rename leaves, for a moment, a name whose file
// has no links left, which Qt reports as gone. Opened, it is one whole version, old or new.
bool missingWhenOpened(QFile &file)
{
    return !file.open(QIODevice::ReadOnly) && !file.exists();
}

std::optional<QByteArray> readFileBytes(const QString &absolute, const QString &relative)
{
    QFile file(absolute);
    if (missingWhenOpened(file))
        return std::nullopt;
    if (!file.isOpen()) {
        throw MorvaneException(QStringLiteral("Не удалось прочитать «%1»: %2")
                                   .arg(relative, continuedAfterColon(russianFileError(file))));
    }
    return file.readAll();
}

// None when the bytes are no JSON object; MorvaneException when they are not JSON at all.
// The parser's words are for the log; the author reads what it means for the book.
MorvaneException notJsonFailure(const QString &relative, const QString &error)
{
    qCWarning(lcProject).noquote()
        << QStringLiteral("Файл «%1» не разобран как JSON: %2").arg(relative, error);
    return MorvaneException(QStringLiteral("Файл «%1» повреждён: это не JSON.").arg(relative));
}

// A chapter's file written by `write`. The author hears which chapter could not be saved by its
// title; the file goes to the log.
template<typename Write>
void writeChapterFile(const QString &title, const QString &path, Write write)
{
    try {
        write();
    } catch (const FileWriteException &failed) {
        qCWarning(lcProject).noquote()
            << QStringLiteral("Глава не записана в «%1»: %2").arg(path, failed.message());
        throw FileWriteException(chapterNotWrittenText(title, failed.reason()), failed.reason());
    }
}

std::optional<Json> parseJsonFile(const QString &relative, const QByteArray &bytes)
{
    QString error;
    std::optional<Json> value = json::parse(bytes, &error);
    if (!value)
        throw notJsonFailure(relative, error);
    if (!value->is_object())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Json> ProjectWorkspace::readJson(const QString &relative) const
{
    const std::optional<QByteArray> bytes = readFileBytes(absolutePath(relative), relative);
    return bytes ? parseJsonFile(relative, *bytes) : std::nullopt;
}

void ProjectWorkspace::writeJson(const QString &relative, const Json &value) const
{
    writeFileAtomically(absolutePath(relative), json::toProjectText(value));
}

namespace {

// The chapter's file form goes to the disk a piece at a time as it is made: a chapter at the
// length limit is some thirty megabytes of text, which a buffer grown to hold it whole would
// have taken up to twice over.
void writeChapterText(const QString &path, const MorvaneDocument &document,
    AtomicFileWriter::Finish finish, WorkProgress *progress = nullptr)
{
    writeChapterFile(document.title(), path, [&] {
        AtomicFileWriter writer(path);
        qint64 at = 0;
        DocumentJsonCodec::encodeText(
            document,
            [&](QByteArrayView piece) {
                writer.write(at, piece);
                at += piece.size();
            },
            DocumentJsonCodec::kTextPieceBytes, progress);
        writer.commit(at, {}, finish);
    });
}

} // namespace

void ProjectWorkspace::writeChapter(const MorvaneDocument &document, WorkProgress *progress) const
{
    writeChapterText(absolutePath(documentPath(document.id())), document,
        AtomicFileWriter::Finish::durable, progress);
}

QString ProjectWorkspace::documentPath(const QString &chapterId)
{
    requireSafeFileIdentifier(chapterId);
    return QStringLiteral("content/documents/") + chapterId + QStringLiteral(".json");
}

std::optional<MorvaneDocument> ProjectWorkspace::readDocument(const QString &chapterId) const
{
    try {
        return readChapter(chapterId);
    } catch (const ChapterUnreadableException &unreadable) {
        using Cause = ChapterUnreadableException::Cause;
        if (unreadable.cause() == Cause::missing || unreadable.cause() == Cause::notAChapter)
            return std::nullopt;
        throw;
    }
}

std::optional<MorvaneDocument> ProjectWorkspace::readDocumentIfReadable(
    const QString &chapterId) const
{
    try {
        return readChapter(chapterId);
    } catch (const ChapterUnreadableException &) {
        return std::nullopt;
    }
}

MorvaneDocument ProjectWorkspace::readChapter(const QString &chapterId) const
{
    return decodeChapterFile(chapterId, readChapterFile(chapterId));
}

QByteArray ProjectWorkspace::readChapterFile(const QString &chapterId) const
{
    using Cause = ChapterUnreadableException::Cause;
    const QString relative = documentPath(chapterId);
    QFile file(absolutePath(relative));
    if (missingWhenOpened(file)) {
        throw ChapterUnreadableException(
            QStringLiteral("Глава %1 не найдена.").arg(chapterId), Cause::missing);
    }
    if (!file.isOpen()) {
        const QString why = russianFileError(file);
        throw ChapterUnreadableException(
            QStringLiteral("Не удалось прочитать «%1»: %2").arg(relative, continuedAfterColon(why)),
            Cause::notOpened, why);
    }
    return file.readAll();
}

MorvaneDocument ProjectWorkspace::decodeChapterFile(
    const QString &chapterId, const QByteArray &bytes)
{
    using Cause = ChapterUnreadableException::Cause;
    const QString relative = documentPath(chapterId);
    QString notJson;
    std::optional<MorvaneDocument> chapter;
    try {
        chapter = DocumentJsonCodec::decodeStoredText(bytes, &notJson);
    } catch (const DocumentFormatException &damaged) {
        throw ChapterUnreadableException(QStringLiteral("Файл «%1» повреждён: %2")
                                             .arg(relative, continuedAfterColon(damaged.message())),
            Cause::damaged, damaged.message());
    }
    if (!chapter && !notJson.isEmpty())
        throw ChapterUnreadableException(
            notJsonFailure(relative, notJson).message(), Cause::notJson);
    if (!chapter) {
        throw ChapterUnreadableException(
            QStringLiteral("Файл «%1» повреждён: в нём не глава.").arg(relative),
            Cause::notAChapter);
    }
    return std::move(*chapter);
}

void ProjectWorkspace::writeDocumentFile(
    const QString &absolutePath, const MorvaneDocument &document)
{
    // Durable in the project file, as writeDocumentText says.
    writeChapterText(absolutePath, document, AtomicFileWriter::Finish::withoutSync);
}

void ProjectWorkspace::writeDocumentText(
    const QString &absolutePath, const QByteArray &text, const QString &title)
{
    // The project file is the chapter's durable home: every chapter write is followed by a
    // packing, and a packing that fails syncs the folder before it is kept as the only copy.
    writeChapterFile(title, absolutePath, [&] { replaceFileWithoutSync(absolutePath, text); });
}

QString ProjectWorkspace::titleInChapterText(const QByteArray &text)
{
    TitleScan scan;
    Json::sax_parse(text.constData(), text.constData() + text.size(), &scan);
    return scan.title ? QString::fromStdString(*scan.title) : QString();
}

QFuture<void> ProjectWorkspace::writeDocument(const MorvaneDocument &document) const
{
    const QString path = absolutePath(documentPath(document.id()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ProjectWriteQueue::of(m_root).enqueue(QStringLiteral("morvane-document-save"),
        [path, document] { writeDocumentFile(path, document); });
}

QStringList ProjectWorkspace::readOrder() const
{
    const std::optional<Json> order = readJson(kOrder);
    if (!order)
        return {};
    const auto documents = order->find("documents");
    if (documents == order->end() || !documents->is_array())
        return {};
    QStringList ids;
    for (const Json &id : *documents) {
        if (id.is_string())
            ids.append(json::toQString(id.get<std::string>()));
    }
    return ids;
}

void ProjectWorkspace::writeOrder(const QStringList &chapterIds) const
{
    Json order = Json::object();
    order["schemaVersion"] = 1;
    order["documents"] = json::fromStringList(chapterIds);
    writeJson(kOrder, order);
}

BookOutline ProjectWorkspace::readOutline() const
{
    using Cause = ChapterUnreadableException::Cause;
    QList<ChapterRef> chapters;
    for (const QString &id : readOrder()) {
        // Left out as a missing chapter would be: no path is ever built from such an id.
        if (!isSafeFileIdentifier(id))
            continue;
        // A chapter that cannot be read keeps its place in the book, marked with why: the
        // author sees it and its neighbours open. A file damaged past the title is found out
        // when the chapter itself is read.
        const auto unreadable = [&](Cause cause, const QString &detail = {}) {
            chapters.append(
                ChapterRef(id, untitledChapterTitle(), chapterUnreadableReason(cause, detail)));
        };
        QFile file(absolutePath(documentPath(id)));
        if (missingWhenOpened(file)) {
            unreadable(Cause::missing);
            continue;
        }
        if (!file.isOpen()) {
            unreadable(Cause::notOpened, russianFileError(file));
            continue;
        }
        const QByteArray text = file.readAll();
        TitleScan scan;
        Json::sax_parse(text.constData(), text.constData() + text.size(), &scan);
        if (!scan.isObject && !scan.damaged) {
            unreadable(Cause::notAChapter);
            continue;
        }
        const QString title = scan.title ? QString::fromStdString(*scan.title) : QString();
        if (scan.damaged && !scan.title)
            unreadable(Cause::notJson);
        else
            chapters.append(ChapterRef(id, title));
    }
    return BookOutline(chapters);
}

QStringList ProjectWorkspace::unusableChapterIds() const
{
    QStringList ids = readOrder();
    ids.removeIf([](const QString &id) { return isSafeFileIdentifier(id); });
    return ids;
}

QString ProjectWorkspace::unusableChaptersNotice() const
{
    const QStringList ids = unusableChapterIds();
    if (ids.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &id : ids)
        quoted.append(u'«' + id + u'»');
    return (ids.size() == 1 ? QStringLiteral("Глава %1 не открыта: её идентификатор нельзя "
                                             "использовать как имя файла.")
                            : QStringLiteral("Главы %1 не открыты: их идентификаторы нельзя "
                                             "использовать как имена файлов."))
        .arg(quoted.join(QStringLiteral(", ")));
}

void ProjectWorkspace::updateManifest(const Json &values) const
{
    std::optional<Json> manifest = readJson(kManifest);
    if (!manifest)
        return;
    for (auto it = values.begin(); it != values.end(); ++it)
        (*manifest)[it.key()] = it.value();
    writeJson(kManifest, *manifest);
}

namespace {

// A folder's entries by name: the bundle lists files in the same order however the file system
// returns them.
struct FolderEntry
{
    QByteArray name;
    struct stat info;
};

[[noreturn]] void unreadable(const QString &relative, int error)
{
    throw MorvaneException(QStringLiteral("Не удалось прочитать «%1»: %2")
                               .arg(relative, continuedAfterColon(russianSystemError(error))));
}

// The entries of the open folder `folder` (symbolic links not followed); those removed while it
// was listed are left out.
std::vector<FolderEntry> listFolder(int folder, const QString &relative)
{
    DIR *listing = ::fdopendir(::dup(folder));
    if (!listing)
        unreadable(relative, errno);
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        FolderEntry found { QByteArray(entry->d_name), {} };
        if (::fstatat(folder, entry->d_name, &found.info, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back(std::move(found));
        else if (errno != ENOENT)
            unreadable(relative, errno);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        unreadable(relative, error);
    std::sort(entries.begin(), entries.end(),
        [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return entries;
}

// None when the file was removed before it could be opened.
std::optional<QByteArray> readFileAt(int folder, const QByteArray &name, const QString &relative)
{
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        unreadable(relative, errno);
    }
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(qsizetype(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t read = ::read(fd, chunk, sizeof chunk);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            const int error = errno;
            ::close(fd);
            unreadable(relative, error);
        }
        if (read == 0)
            break;
        bytes.append(chunk, qsizetype(read));
    }
    ::close(fd);
    return bytes;
}

} // namespace

MorvaneProjectBundle ProjectWorkspace::collect(Scope scope, const KnownBytes &known) const
{
    // Every packing walks the whole folder, so the walk stays with the system's own calls: one
    // listing and one stat per entry, no path built twice.
    QList<MorvaneProjectBundle::Entry> entries;
    std::function<void(int, const QString &)> walk = [&](int folder, const QString &prefix) {
        for (const FolderEntry &child : listFolder(folder, prefix.isEmpty() ? m_root : prefix)) {
            const QString relative = prefix + QFile::decodeName(child.name);
            const bool history = MrvContainerCodec::isHistoryPath(relative);
            if ((scope == Scope::content && history) || (scope == Scope::history && !history))
                continue;
            // Work of libgit2's still under way, or left by a killed process: never history.
            if (history && history::isGitTemporary(relative))
                continue;
            if (S_ISDIR(child.info.st_mode)) {
                const int inner = ::openat(folder, child.name.constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0) {
                    if (errno == ENOENT)
                        continue; // removed while the folder was being read
                    unreadable(relative, errno);
                }
                try {
                    walk(inner, relative + u'/');
                } catch (...) {
                    ::close(inner);
                    throw;
                }
                ::close(inner);
                continue;
            }
            if (!S_ISREG(child.info.st_mode) || relative == kHistoryCache
                || isAtomicWriteLeftover(QFile::decodeName(child.name)))
                continue;
            if (known) {
                if (std::optional<QByteArray> bytes = known(relative, FileStamp::of(child.info))) {
                    entries.append({ relative, *bytes });
                    continue;
                }
            }
            if (std::optional<QByteArray> bytes = readFileAt(folder, child.name, relative))
                entries.append({ relative, *bytes });
        }
    };
    const int root = ::open(QFile::encodeName(m_root).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        unreadable(m_root, errno);
    try {
        walk(root, QString());
    } catch (...) {
        ::close(root);
        throw;
    }
    ::close(root);
    return MorvaneProjectBundle(entries);
}

MorvaneProjectBundle ProjectWorkspace::toBundle() const
{
    return collect(Scope::everything);
}

MorvaneProjectBundle ProjectWorkspace::toContentBundle() const
{
    return collect(Scope::content);
}

MorvaneProjectBundle ProjectWorkspace::toHistoryBundle() const
{
    return collect(Scope::history);
}

MorvaneProjectBundle ProjectWorkspace::toContentBundle(const KnownBytes &known) const
{
    return collect(Scope::content, known);
}

MorvaneProjectBundle ProjectWorkspace::toContentBundle(
    const MorvaneProjectBundle &earlier, const QSet<QString> &changed) const
{
    QList<MorvaneProjectBundle::Entry> entries = earlier.entries();
    entries.removeIf(
        [&changed](const MorvaneProjectBundle::Entry &entry) { return changed.contains(entry.path); });
    QStringList paths(changed.cbegin(), changed.cend());
    paths.sort();
    for (const QString &relative : std::as_const(paths)) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        if (!isSafeRelativePath(relative) || MrvContainerCodec::isHistoryPath(relative)
            || relative == kHistoryCache || isAtomicWriteLeftover(relative.mid(slash + 1)))
            continue;
        // Opened through its folder, which is never a link: the walk does not follow them either.
        const QByteArray folder = QFile::encodeName(
            slash < 0 ? m_root : m_root + u'/' + relative.left(slash));
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            unreadable(relative, errno);
        }
        const QByteArray name = QFile::encodeName(relative.mid(slash + 1));
        struct stat info {};
        std::optional<QByteArray> bytes;
        try {
            if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(info.st_mode))
                bytes = readFileAt(fd, name, relative);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        if (bytes)
            entries.append({ relative, *bytes });
    }
    return MorvaneProjectBundle(entries);
}

MorvaneProjectBundle ProjectWorkspace::toHistoryBundle(
    const std::function<bool(const QString &)> &unread) const
{
    return collect(Scope::history,
        [&unread](const QString &relative, const FileStamp &) -> std::optional<QByteArray> {
            return unread(relative) ? std::optional(QByteArray()) : std::nullopt;
        });
}

void ProjectWorkspace::restoreFrom(const MorvaneProjectBundle &bundle) const
{
    for (const MorvaneProjectBundle::Entry &entry : bundle.entries()) {
        const QString path = absolutePath(entry.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(entry.bytes) != entry.bytes.size()) {
            const QString why = continuedAfterColon(russianFileError(file));
            qCWarning(lcProject).noquote()
                << QStringLiteral("Не записан «%1» в рабочую папку: %2").arg(entry.path, why);
            throw FileWriteException(bookNotUnpacked(why), why);
        }
    }
}

} // namespace morvane
