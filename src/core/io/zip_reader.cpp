#include "core/io/zip_reader.h"

#include "core/io/zip_library.h"

#include <QFile>
#include <QtEndian>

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

// The number of entries the archive's end records declare, read from the last bytes of an archive
// of `size` bytes (`bytesAt` gives those at an offset) before libzip reads any header: libzip reads
// as many records of the central directory as the end record it settles on declares, and with a
// million of them it spends seconds and hundreds of megabytes before the count could be refused.
// Every record that could be the end record is taken at its word, and the largest count wins.
quint64 declaredEntryCount(
    qint64 size, const std::function<QByteArray(qint64 offset, qint64 length)> &bytesAt)
{
    constexpr qint64 kEndRecord = 22;
    constexpr qint64 kLocator = 20; // of the ZIP64 end record, just before the end record
    constexpr qint64 kEndRecord64 = 56;
    const qint64 tailStart = std::max<qint64>(0, size - kEndRecord - 0xFFFF - kLocator);
    const QByteArray tail = bytesAt(tailStart, size - tailStart);
    const auto at = [](const QByteArray &bytes, qsizetype offset, auto field) {
        return quint64(qFromLittleEndian<decltype(field)>(bytes.constData() + offset));
    };
    quint64 count = 0;
    if (tail.size() < kEndRecord)
        return count;
    for (qsizetype end = tail.lastIndexOf("PK\x05\x06", tail.size() - kEndRecord); end >= 0;
         end = end > 0 ? tail.lastIndexOf("PK\x05\x06", end - 1) : -1) {
        const quint64 declared
            = std::max(at(tail, end + 8, quint16()), at(tail, end + 10, quint16()));
        quint64 declared64 = 0;
        if (end >= kLocator && at(tail, end - kLocator, quint32()) == 0x07064b50) {
            const quint64 offset = at(tail, end - kLocator + 8, quint64());
            const QByteArray record = size >= kEndRecord64 && offset <= quint64(size - kEndRecord64)
                ? bytesAt(qint64(offset), kEndRecord64)
                : QByteArray();
            if (record.size() == kEndRecord64 && at(record, 0, quint32()) == 0x06064b50)
                declared64 = std::max(at(record, 24, quint64()), at(record, 32, quint64()));
        }
        // A count of 0xFFFF sends the reader to the ZIP64 record, when there is one.
        count = std::max(count,
            declared == 0xFFFF && declared64 > 0 ? declared64 : std::max(declared, declared64));
    }
    return count;
}

void checkDeclaredEntries(const ZipReadLimits &limits, qint64 size,
    const std::function<QByteArray(qint64, qint64)> &bytesAt)
{
    if (limits.maxEntries < std::numeric_limits<qint64>::max()
        && declaredEntryCount(size, bytesAt) > quint64(std::max<qint64>(limits.maxEntries, 0)))
        refuseZip(ZipRefusal::tooManyEntries);
}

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

struct ZipReader::Stream::File
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file;
    qint64 declared = 0;
    qint64 inflated = 0;
};

ZipReader::Stream::Stream(std::unique_ptr<File> file)
    : m_file(std::move(file))
{ }

ZipReader::Stream::Stream(Stream &&) noexcept = default;
ZipReader::Stream &ZipReader::Stream::operator=(Stream &&) noexcept = default;
ZipReader::Stream::~Stream() = default;

qsizetype ZipReader::Stream::read(char *into, qsizetype size)
{
    File &file = *m_file;
    // Past the declared size one byte is asked for: any byte there refuses the entry.
    char beyond = 0;
    const bool within = file.inflated < file.declared;
    const qsizetype wanted
        = within ? qsizetype(std::min<qint64>(size, file.declared - file.inflated)) : 1;
    const zip_int64_t got
        = zip_fread(file.file.get(), within ? into : &beyond, zip_uint64_t(wanted));
    if (got < 0)
        refuseZip(ZipRefusal::damaged, zipErrorText(zip_file_get_error(file.file.get())));
    if (got > 0 && !within)
        refuseZip(ZipRefusal::tooLarge);
    file.inflated += got;
    return qsizetype(got);
}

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
    checkDeclaredEntries(limits, bytes.size(),
        [&bytes](qint64 offset, qint64 length) { return bytes.mid(offset, length); });
    readyZipLibrary();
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
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            checkDeclaredEntries(limits, file.size(), [&file](qint64 offset, qint64 length) {
                return file.seek(offset) ? file.read(length) : QByteArray();
            });
        }
    }
    readyZipLibrary();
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

ZipReader::Stream ZipReader::stream(const Entry &entry)
{
    const ZipReadLimits &limits = m_archive->limits;
    if (entry.size > limits.maxEntryBytes
        || entry.size > limits.maxTotalBytes - m_archive->consumed)
        refuseZip(ZipRefusal::tooLarge);
    auto file = std::make_unique<Stream::File>();
    file->file.reset(zip_fopen_index(m_archive->zip, entry.index, 0));
    if (!file->file)
        refuseZip(ZipRefusal::damaged, zipErrorText(zip_get_error(m_archive->zip)));
    file->declared = entry.size;
    m_archive->consumed += entry.size;
    return Stream(std::move(file));
}

QByteArray ZipReader::read(const Entry &entry)
{
    Stream input = stream(entry);
    QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (const qsizetype got
        = input.read(bytes.data() + filled, std::min(kZipReadPiece, bytes.size() - filled)))
        filled += got;
    bytes.truncate(filled);
    return bytes;
}

void ZipReader::read(const Entry &entry, const std::function<void(const char *, qsizetype)> &piece)
{
    Stream input = stream(entry);
    QByteArray buffer(std::min(qsizetype(256) << 10, qsizetype(entry.size) + 1), Qt::Uninitialized);
    while (const qsizetype got = input.read(buffer.data(), buffer.size()))
        piece(buffer.constData(), got);
}

} // namespace morvane
