#include "core/io/zip_reader.h"

#include <QFile>

#include <zip.h>

#include <algorithm>

namespace morvane {
namespace {

QString zipRefusalMessage(ZipRefusal refusal, const QString &detail)
{
    switch (refusal) {
    case ZipRefusal::notArchive:
        return QStringLiteral("Файл не является архивом ZIP: ") + detail;
    case ZipRefusal::damaged:
        return QStringLiteral("Архив ZIP повреждён: ") + detail;
    case ZipRefusal::tooManyEntries:
        return QStringLiteral("В архиве ZIP слишком много файлов.");
    case ZipRefusal::tooLarge:
        break;
    }
    return QStringLiteral("Архив ZIP слишком велик для чтения.");
}

[[noreturn]] void refuseZip(ZipRefusal refusal, const QString &detail = {})
{
    throw ZipReadException(refusal, detail);
}

// libzip's description of `error`, which is freed when it is a local one.
QString zipErrorText(zip_error_t *error, bool local = false)
{
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    if (local)
        zip_error_fini(error);
    return text;
}

struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// Inflating in pieces of this size keeps libzip's own buffers small; the piece lands straight in
// the entry's buffer.
constexpr qsizetype kZipReadPiece = qsizetype(1) << 20;

} // namespace

ZipReadException::ZipReadException(ZipRefusal refusal, QString detail)
    : MorvaneException(zipRefusalMessage(refusal, detail))
    , m_refusal(refusal)
    , m_detail(std::move(detail))
{ }

struct ZipReader::Archive
{
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }

    zip_t *zip = nullptr;
    ZipReadLimits limits;
    // The declared sizes of the entries read so far: none of them held more.
    qint64 consumed = 0;
};

struct ZipReader::Opened
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file;
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive)
    : m_archive(std::move(archive))
{
    const zip_int64_t count = zip_get_num_entries(m_archive->zip, 0);
    if (count > m_archive->limits.maxEntries)
        refuseZip(ZipRefusal::tooManyEntries);
}

ZipReader::ZipReader(ZipReader &&) noexcept = default;
ZipReader &ZipReader::operator=(ZipReader &&) noexcept = default;
ZipReader::~ZipReader() = default;

ZipReader ZipReader::fromBytes(const QByteArray &bytes, const ZipReadLimits &limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        refuseZip(ZipRefusal::notArchive, zipErrorText(&error, true));
    auto archive = std::make_unique<Archive>();
    archive->limits = limits;
    archive->zip = zip_open_from_source(
        source, ZIP_RDONLY | (limits.checkConsistency ? ZIP_CHECKCONS : 0), &error);
    if (!archive->zip) {
        zip_source_free(source);
        refuseZip(ZipRefusal::notArchive, zipErrorText(&error, true));
    }
    zip_error_fini(&error);
    return ZipReader(std::move(archive));
}

ZipReader ZipReader::fromFile(const QString &path, const ZipReadLimits &limits)
{
    int code = 0;
    auto archive = std::make_unique<Archive>();
    archive->limits = limits;
    archive->zip = zip_open(QFile::encodeName(path).constData(),
        ZIP_RDONLY | (limits.checkConsistency ? ZIP_CHECKCONS : 0), &code);
    if (!archive->zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        refuseZip(ZipRefusal::notArchive, zipErrorText(&error, true));
    }
    return ZipReader(std::move(archive));
}

qint64 ZipReader::entryCount() const
{
    return qint64(zip_get_num_entries(m_archive->zip, 0));
}

std::optional<ZipReader::Entry> ZipReader::find(const QString &name) const
{
    const zip_int64_t index = zip_name_locate(m_archive->zip, name.toUtf8().constData(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &stat) != 0)
        refuseZip(ZipRefusal::damaged, zipErrorText(zip_get_error(m_archive->zip)));
    if (!(stat.valid & ZIP_STAT_SIZE))
        refuseZip(ZipRefusal::damaged, QStringLiteral("entry without a size"));
    if (stat.size > zip_uint64_t(std::numeric_limits<qint64>::max()))
        refuseZip(ZipRefusal::tooLarge);
    return Entry { zip_uint64_t(index), name, qint64(stat.size) };
}

QList<ZipReader::Entry> ZipReader::files(const std::function<void(const Entry &)> &check) const
{
    QList<Entry> files;
    qint64 declaredTotal = 0;
    const ZipReadLimits &limits = m_archive->limits;
    const zip_int64_t count = zip_get_num_entries(m_archive->zip, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &stat) != 0)
            refuseZip(ZipRefusal::damaged, zipErrorText(zip_get_error(m_archive->zip)));
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            refuseZip(ZipRefusal::damaged, QStringLiteral("entry without a name or size"));
        const Entry entry { zip_uint64_t(index), QString::fromUtf8(stat.name),
            qint64(std::min(stat.size, zip_uint64_t(std::numeric_limits<qint64>::max()))) };
        if (entry.name.endsWith(u'/'))
            continue;
        if (check)
            check(entry);
        if (entry.size > limits.maxEntryBytes
            || entry.size > limits.maxTotalBytes - m_archive->consumed - declaredTotal)
            refuseZip(ZipRefusal::tooLarge);
        declaredTotal += entry.size;
        files.append(entry);
    }
    return files;
}

ZipReader::Opened ZipReader::open(const Entry &entry)
{
    const ZipReadLimits &limits = m_archive->limits;
    if (entry.size > limits.maxEntryBytes
        || entry.size > limits.maxTotalBytes - m_archive->consumed)
        refuseZip(ZipRefusal::tooLarge);
    Opened opened { std::unique_ptr<zip_file_t, ZipFileCloser>(
        zip_fopen_index(m_archive->zip, entry.index, 0)) };
    if (!opened.file)
        refuseZip(ZipRefusal::damaged, zipErrorText(zip_get_error(m_archive->zip)));
    m_archive->consumed += entry.size;
    return opened;
}

QByteArray ZipReader::read(const Entry &entry)
{
    const Opened opened = open(entry);
    zip_file_t *file = opened.file.get();
    QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // Past the declared size one byte is asked for: any byte there refuses the entry.
        char beyond = 0;
        char *into = filled < bytes.size() ? bytes.data() + filled : &beyond;
        const qsizetype wanted
            = filled < bytes.size() ? std::min(kZipReadPiece, bytes.size() - filled) : 1;
        const zip_int64_t got = zip_fread(file, into, zip_uint64_t(wanted));
        if (got < 0)
            refuseZip(ZipRefusal::damaged, zipErrorText(zip_file_get_error(file)));
        if (got == 0)
            break;
        if (into == &beyond)
            refuseZip(ZipRefusal::tooLarge);
        filled += qsizetype(got);
    }
    bytes.truncate(filled);
    return bytes;
}

void ZipReader::read(const Entry &entry, const std::function<void(const char *, qsizetype)> &piece)
{
    const Opened opened = open(entry);
    zip_file_t *file = opened.file.get();
    QByteArray buffer(std::min(qsizetype(256) << 10, qsizetype(entry.size) + 1), Qt::Uninitialized);
    qint64 inflated = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0)
            refuseZip(ZipRefusal::damaged, zipErrorText(zip_file_get_error(file)));
        if (got == 0)
            return;
        inflated += got;
        if (inflated > entry.size)
            refuseZip(ZipRefusal::tooLarge);
        piece(buffer.constData(), qsizetype(got));
    }
}

} // namespace morvane
