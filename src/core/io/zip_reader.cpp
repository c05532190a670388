#include "core/io/zip_reader.h"

#include "core/io/zip_library.h"
#include "core/text/after_colon.h"

#include <QFile>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

#include <algorithm>

namespace morvane {
namespace {

QString zipRefusalMessage(ZipRefusal refusal, const QString &detail)
{
    switch (refusal) {
    case ZipRefusal::notArchive:
        return afterColon(QStringLiteral("Файл не является архивом ZIP"), detail);
    case ZipRefusal::damaged:
        return afterColon(QStringLiteral("Архив ZIP повреждён"), detail);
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

// Reads `length` bytes of the archive at `offset`; fewer at its end.
using BytesAt = std::function<QByteArray(qint64 offset, qint64 length)>;

template <typename Field> quint64 fieldAt(const char *bytes)
{
    return quint64(qFromLittleEndian<Field>(bytes));
}

// The records of a central directory of `length` bytes at `offset`, walked by their own lengths as
// libzip walks them, and counted no further than `enough`. A record without its signature ends the
// directory, as it ends libzip's reading.
quint64 directoryRecords(
    qint64 archiveSize, quint64 offset, quint64 length, quint64 enough, const BytesAt &bytesAt)
{
    constexpr qint64 kRecord = 46;
    // Read a block at a time: a record of a few dozen bytes, or the head of one as long as its
    // three names allow.
    constexpr qint64 kBlock = 4096;
    if (offset >= quint64(archiveSize))
        return 0;
    const qint64 end = qint64(offset) + qint64(std::min(length, quint64(archiveSize) - offset));
    QByteArray block;
    qint64 blockStart = 0;
    quint64 records = 0;
    for (qint64 at = qint64(offset); at + kRecord <= end && records < enough; ++records) {
        if (at < blockStart || at + kRecord > blockStart + block.size()) {
            blockStart = at;
            block = bytesAt(at, std::min(kBlock, end - at));
            if (block.size() < kRecord)
                break;
        }
        const char *record = block.constData() + (at - blockStart);
        if (fieldAt<quint32>(record) != 0x02014b50)
            break;
        at += kRecord
            + qint64(fieldAt<quint16>(record + 28) + fieldAt<quint16>(record + 30)
                + fieldAt<quint16>(record + 32));
    }
    return records;
}

// The entries libzip would read from an archive of `size` bytes, counted from its last bytes and
// its central directory before libzip reads any header, and no further than just past `limit`.
// libzip reads as many records as the end record it settles on declares, and goes on while its
// directory does (old archivers wrote the count of more than 65,535 entries as its remainder), for
// every record that could be the end record: a directory of a million records whose end record
// says 3 costs it seconds and hundreds of megabytes before a count could be refused. So every
// such record is taken at its word and at its directory's, and what they would all read counts.
quint64 entriesToRead(qint64 size, quint64 limit, const BytesAt &bytesAt)
{
    constexpr qint64 kEndRecord = 22;
    constexpr qint64 kLocator = 20; // of the ZIP64 end record, just before the end record
    constexpr qint64 kEndRecord64 = 56;
    const qint64 tailStart = std::max<qint64>(0, size - kEndRecord - 0xFFFF - kLocator);
    const QByteArray tail = bytesAt(tailStart, size - tailStart);
    quint64 count = 0;
    if (tail.size() < kEndRecord)
        return count;
    for (qsizetype end = tail.lastIndexOf("PK\x05\x06", tail.size() - kEndRecord); end >= 0;
         end = end > 0 ? tail.lastIndexOf("PK\x05\x06", end - 1) : -1) {
        const char *record = tail.constData() + end;
        const quint64 declared
            = std::max(fieldAt<quint16>(record + 8), fieldAt<quint16>(record + 10));
        quint64 directoryLength = fieldAt<quint32>(record + 12);
        quint64 directoryOffset = fieldAt<quint32>(record + 16);
        quint64 declared64 = 0;
        if (end >= kLocator && fieldAt<quint32>(record - kLocator) == 0x07064b50) {
            const quint64 offset = fieldAt<quint64>(record - kLocator + 8);
            const QByteArray record64
                = size >= kEndRecord64 && offset <= quint64(size - kEndRecord64)
                ? bytesAt(qint64(offset), kEndRecord64)
                : QByteArray();
            if (record64.size() == kEndRecord64
                && fieldAt<quint32>(record64.constData()) == 0x06064b50) {
                declared64 = std::max(fieldAt<quint64>(record64.constData() + 24),
                    fieldAt<quint64>(record64.constData() + 32));
                directoryLength = fieldAt<quint64>(record64.constData() + 40);
                directoryOffset = fieldAt<quint64>(record64.constData() + 48);
            }
        }
        // A count of 0xFFFF sends the reader to the ZIP64 record, when there is one.
        const quint64 promised
            = declared == 0xFFFF && declared64 > 0 ? declared64 : std::max(declared, declared64);
        const quint64 here = std::max(promised,
            directoryRecords(size, directoryOffset, directoryLength, limit + 1 - count, bytesAt));
        if (here > limit - count)
            return limit + 1;
        count += here;
    }
    return count;
}

void checkDeclaredEntries(const ZipReadLimits &limits, qint64 size, const BytesAt &bytesAt)
{
    if (limits.maxEntries == std::numeric_limits<qint64>::max())
        return;
    const quint64 limit = quint64(std::max<qint64>(limits.maxEntries, 0));
    if (entriesToRead(size, limit, bytesAt) > limit)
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

// A deflated entry is taken from libzip as it is stored and inflated here: libzip's own reading
// inflates until it has output, however many stored bytes that takes.
struct ZipInflater
{
    ZipInflater() { inflateInit2(&stream, -MAX_WBITS); }
    ~ZipInflater() { inflateEnd(&stream); }
    ZipInflater(const ZipInflater &) = delete;
    ZipInflater &operator=(const ZipInflater &) = delete;

    z_stream stream {};
    QByteArray stored = QByteArray(ZipReader::Stream::kStoredSlice, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    quint32 expectedCrc = 0;
    bool ended = false;
};

struct ZipReader::Stream::File
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file;
    QString name;
    qint64 declared = 0;
    qint64 inflated = 0;
    std::unique_ptr<ZipInflater> inflater; // none when libzip gives the bytes as they are
    std::function<void(qint64)> onStored;

    [[noreturn]] void refuseLonger() const
    {
        refuseZip(ZipRefusal::damaged,
            QStringLiteral("«%1» длиннее размера, записанного в архиве").arg(name));
    }
    // Bytes as they are stored, handed over as libzip gives them.
    zip_int64_t readStored(char *into, qsizetype size)
    {
        const zip_int64_t got = zip_fread(file.get(), into, zip_uint64_t(size));
        if (got < 0)
            refuseZip(ZipRefusal::damaged, zipErrorText(zip_file_get_error(file.get())));
        if (got > 0 && onStored)
            onStored(got);
        return got;
    }
    qsizetype inflate(char *into, qsizetype size);
};

qsizetype ZipReader::Stream::File::inflate(char *into, qsizetype size)
{
    ZipInflater &z = *inflater;
    z.stream.next_out = reinterpret_cast<Bytef *>(into);
    z.stream.avail_out = uInt(size);
    while (z.stream.avail_out > 0 && !z.ended) {
        if (z.stream.avail_in == 0) {
            const qsizetype slice = qsizetype(std::min<qint64>(
                z.stored.size(), std::numeric_limits<uInt>::max()));
            const zip_int64_t got = readStored(z.stored.data(), slice);
            if (got == 0)
                refuseZip(ZipRefusal::damaged,
                    QStringLiteral("«%1» обрывается до конца своих данных").arg(name));
            z.stream.next_in = reinterpret_cast<Bytef *>(z.stored.data());
            z.stream.avail_in = uInt(got);
        }
        const int result = ::inflate(&z.stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            z.ended = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            refuseZip(ZipRefusal::damaged,
                QStringLiteral("«%1»: %2")
                    .arg(name, QString::fromUtf8(z.stream.msg ? z.stream.msg : "inflate")));
    }
    const qsizetype got = size - qsizetype(z.stream.avail_out);
    z.crc = crc32(z.crc, reinterpret_cast<const Bytef *>(into), uInt(got));
    // At the end the checksum must hold, as libzip's own reading holds it; data shorter than
    // its declared size is read as it is.
    if (got == 0 && quint32(z.crc) != z.expectedCrc)
        refuseZip(ZipRefusal::damaged,
            QStringLiteral("«%1»: контрольная сумма не сходится").arg(name));
    return got;
}

ZipReader::Stream::Stream(std::unique_ptr<File> file)
    : m_file(std::move(file))
{ }

ZipReader::Stream::Stream(Stream &&) noexcept = default;
ZipReader::Stream &ZipReader::Stream::operator=(Stream &&) noexcept = default;
ZipReader::Stream::~Stream() = default;

void ZipReader::Stream::onStored(std::function<void(qint64)> slice)
{
    m_file->onStored = std::move(slice);
}

qsizetype ZipReader::Stream::read(char *into, qsizetype size)
{
    File &file = *m_file;
    // Past the declared size one byte is asked for: any byte there refuses the entry.
    char beyond = 0;
    const bool within = file.inflated < file.declared;
    const qsizetype wanted
        = within ? qsizetype(std::min<qint64>(size, file.declared - file.inflated)) : 1;
    const qsizetype got = file.inflater
        ? file.inflate(within ? into : &beyond, wanted)
        : qsizetype(file.readStored(within ? into : &beyond, wanted));
    // Data running on past the size the directory gives is a broken entry, not a large one.
    if (got > 0 && !within)
        file.refuseLonger();
    file.inflated += got;
    return got;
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
    const qint64 stored = (stat.valid & ZIP_STAT_COMP_SIZE)
        ? qint64(std::min(stat.comp_size, zip_uint64_t(std::numeric_limits<qint64>::max())))
        : 0;
    return Entry { zip_uint64_t(index), name, qint64(stat.size), stored };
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
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive->zip, entry.index, 0, &stat) != 0)
        refuseZip(ZipRefusal::damaged, zipErrorText(zip_get_error(m_archive->zip)));
    auto file = std::make_unique<Stream::File>();
    // A deflated entry is inflated here; a stored one, or one libzip must decrypt or inflate
    // otherwise, comes from libzip as it gives it.
    const bool deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE
        && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method == ZIP_EM_NONE
        && (stat.valid & ZIP_STAT_CRC);
    if (deflated) {
        file->inflater = std::make_unique<ZipInflater>();
        file->inflater->expectedCrc = stat.crc;
    }
    file->file.reset(
        zip_fopen_index(m_archive->zip, entry.index, deflated ? ZIP_FL_COMPRESSED : 0));
    if (!file->file)
        refuseZip(ZipRefusal::damaged, zipErrorText(zip_get_error(m_archive->zip)));
    file->name = entry.name;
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
