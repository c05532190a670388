#include "features/project/infrastructure/mrv_zip_archive.h"

#include "core/io/safe_path.h"
#include "features/project/infrastructure/mrv_errors.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace morvane {
namespace {

// A ZIP without entries: just the end-of-central-directory record (libzip writes nothing at all
// for an empty archive, and an empty buffer is not a ZIP).
QByteArray emptyArchive()
{
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

constexpr qint64 kReadChunk = 1 << 20;

// The ZIP reader's own description, after a Russian lead-in for the author.
[[noreturn]] void zipFailure(const char *what)
{
    throw MrvFormatException(
        QStringLiteral("Архив внутри проекта повреждён: ") + QString::fromUtf8(what));
}

// `error` belongs to the archive or source it came from, or is a local one that is freed here.
[[noreturn]] void zipFailure(zip_error_t *error, bool local = false)
{
    const QByteArray text = zip_error_strerror(error);
    if (local)
        zip_error_fini(error);
    zipFailure(text.constData());
}

struct ArchiveCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct SourceFreer
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
struct FileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

QByteArray readSource(zip_source_t *source)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        zipFailure(zip_source_error(source));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    if (zip_source_open(source) != 0)
        zipFailure(zip_source_error(source));
    const zip_int64_t read = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    if (read < 0 || zip_uint64_t(read) != stat.size)
        zipFailure(zip_source_error(source));
    return bytes;
}

QByteArray readEntry(zip_t *archive, zip_uint64_t index, qint64 declaredSize)
{
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        zipFailure(zip_get_error(archive));
    // Grows as it reads: a declared size is outside input and is not trusted with an allocation.
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(declaredSize, kReadChunk * 64)));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), chunk, sizeof chunk);
        if (read < 0)
            zipFailure(zip_file_get_error(file.get()));
        if (read == 0)
            break;
        if (bytes.size() + read > declaredSize)
            throw MrvFormatException(mrv_messages::tooLarge());
        bytes.append(chunk, qsizetype(read));
    }
    return bytes;
}

} // namespace

bool MrvZipArchive::isAllowedPath(const QString &path)
{
    return isSafeRelativePath(path);
}

void MrvZipArchive::requireAllowedPath(const QString &path)
{
    if (!isAllowedPath(path))
        throw MrvFormatException(mrv_messages::invalidPath(path));
}

QByteArray MrvZipArchive::build(const QList<MorvaneProjectBundle::Entry> &entries)
{
    if (entries.isEmpty())
        return emptyArchive();
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFreer> target(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        zipFailure(&error, true);
    zip_t *archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    if (!archive)
        zipFailure(&error, true);
    std::unique_ptr<zip_t, ArchiveCloser> guard(archive);
    // The archive owns the target from here on; keep it alive past zip_close to read it back.
    zip_source_keep(target.get());

    for (const MorvaneProjectBundle::Entry &entry : entries) {
        // libzip reads the bytes at zip_close; `entries` keeps them alive until then.
        zip_source_t *data = zip_source_buffer(
            archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        if (!data)
            zipFailure(zip_get_error(archive));
        const QByteArray name = entry.path.toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            zipFailure(zip_get_error(archive));
        }
        if (zip_set_file_compression(
                archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(kDeflateLevel))
            != 0)
            zipFailure(zip_get_error(archive));
    }
    if (zip_close(archive) != 0)
        zipFailure(zip_get_error(archive));
    guard.release();
    return readSource(target.get());
}

MorvaneProjectBundle MrvZipArchive::read(const QByteArray &archiveBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(
        archiveBytes.constData(), zip_uint64_t(archiveBytes.size()), 0, &error);
    if (!source)
        zipFailure(&error, true);
    zip_t *opened = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!opened) {
        zip_source_free(source);
        zipFailure(&error, true);
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(opened);

    QList<MorvaneProjectBundle::Entry> entries;
    qint64 declaredTotal = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0)
            zipFailure(zip_get_error(archive.get()));
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            zipFailure("entry without a name or size");
        const QString path = QString::fromUtf8(stat.name);
        if (path.endsWith(u'/'))
            continue;
        requireAllowedPath(path);
        if (stat.size > zip_uint64_t(kMaxUnpackedBytes - declaredTotal))
            throw MrvFormatException(mrv_messages::tooLarge());
        declaredTotal += qint64(stat.size);
        entries.append({ path, readEntry(archive.get(), zip_uint64_t(index), qint64(stat.size)) });
    }
    return MorvaneProjectBundle(entries);
}

} // namespace morvane
