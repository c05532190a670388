/*
 * Writes ZIP archives field by field and makes the deflate data and checksums to put in them. An
 * archive is laid out as local records with their data, then the central directory, then the end
 * record; each directory entry needs the offset noted when its local record was written. Sizes of
 * stored data are true, while the inflated size, the checksum and the declared entry count are
 * taken from the caller unchecked.
 */
#include "support/raw_zip.h"

#include <QtEndian>

#include <zlib.h>

namespace morvane::test {
namespace {

// ZIP fields are little-endian on every machine. Callers name T explicitly because it sets the
// field's width: a bare 0 would be written as a four-byte int.
template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// The 26 bytes that the local and central headers have in common. With the four-byte signature
// they make the 30-byte local header that the offsets in rawZipDeclaring count on, so a field
// added here changes that number too.
void putEntryFields(QByteArray &out, const RawZipEntry &entry)
{
    put<quint16>(out, 20); // version needed
    put<quint16>(out, 0); // flags
    put<quint16>(out, entry.deflated ? 8 : 0); // method
    put<quint16>(out, 0); // time
    put<quint16>(out, 0x21); // date: 1980-01-01
    put<quint32>(out, entry.crc);
    put<quint32>(out, quint32(entry.data.size())); // compressed size: true
    put<quint32>(out, entry.declaredSize); // uncompressed size: as the test says
    put<quint16>(out, quint16(entry.name.size()));
    put<quint16>(out, 0); // extra field
}

void putLocal(QByteArray &zip, const RawZipEntry &entry)
{
    put<quint32>(zip, 0x04034b50);
    putEntryFields(zip, entry);
    zip.append(entry.name).append(entry.data);
}

void putCentral(QByteArray &central, const RawZipEntry &entry, quint32 offset)
{
    put<quint32>(central, 0x02014b50);
    put<quint16>(central, 20); // version made by
    putEntryFields(central, entry);
    put<quint16>(central, 0); // comment
    put<quint16>(central, 0); // disk
    put<quint16>(central, 0); // internal attributes
    put<quint32>(central, 0); // external attributes
    put<quint32>(central, offset);
    central.append(entry.name);
}

// The end record of a directory from `centralOffset` to the end of `zip`.
void putEnd(QByteArray &zip, quint16 declared, quint32 centralOffset)
{
    // Measured before the end record is appended, while the directory is still the last thing in
    // the archive.
    const quint32 centralSize = quint32(zip.size()) - centralOffset;
    put<quint32>(zip, 0x06054b50);
    put<quint16>(zip, 0);
    put<quint16>(zip, 0);
    put<quint16>(zip, declared);
    put<quint16>(zip, declared);
    put<quint32>(zip, centralSize);
    put<quint32>(zip, centralOffset);
    put<quint16>(zip, 0);
}

} // namespace

QByteArray rawZip(const QList<RawZipEntry> &entries)
{
    return rawZipDeclaring(entries, 0, quint16(entries.size()));
}

// The declared count goes into the end record alone; the directory size and offset there stay
// true, so a reader can find more or fewer entries than it was told.
QByteArray rawZipDeclaring(const QList<RawZipEntry> &entries, int empty, quint16 declared)
{
    const auto emptyEntry = [](int n) {
        return RawZipEntry { "m/" + QByteArray::number(n), {}, false, 0, 0 };
    };
    QByteArray zip;
    // An empty entry takes 30 bytes locally and 46 in the directory, plus its name twice: 94 bytes
    // for "m/1000000", so 100 leaves room.
    zip.reserve(qsizetype(empty) * 100);
    QList<quint32> offsets;
    for (const RawZipEntry &entry : entries) {
        offsets.append(quint32(zip.size()));
        putLocal(zip, entry);
    }
    const quint32 emptyStart = quint32(zip.size());
    for (int n = 1; n <= empty; ++n)
        putLocal(zip, emptyEntry(n));
    const quint32 centralOffset = quint32(zip.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        putCentral(zip, entries[i], offsets[i]);
    // Offsets of the empty entries are worked out again instead of being stored. "m/1" starts at
    // emptyStart and, having no data, takes 30 + 3 bytes, so "m/2" starts 33 bytes later.
    for (quint32 n = 1, offset = emptyStart; n <= quint32(empty); ++n) {
        const RawZipEntry entry = emptyEntry(int(n));
        putCentral(zip, entry, offset);
        offset += quint32(30 + entry.name.size());
    }
    putEnd(zip, declared, centralOffset);
    return zip;
}

QByteArray deflated(const QByteArray &bytes)
{
    z_stream stream {};
    // Negative window bits give a raw stream without the zlib header and trailer, which is what
    // ZIP's method 8 holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most the output can take, so the single Z_FINISH call below completes
    // the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray deflatedZeros(int megabytes)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray chunk(1 << 16, '\0');
    const auto pump = [&](const QByteArray &input, int flush) {
        QByteArray out;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        stream.avail_in = uInt(input.size());
        // A full chunk may mean that more output is waiting, so deflate is called again until it
        // leaves room to spare.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        return out;
    };
    // A full flush leaves no reference to earlier bytes, so the piece can be repeated as it is.
    const QByteArray piece = pump(zeros, Z_FULL_FLUSH);
    // Taken from the same stream after the flush, with no input left, so it only closes the
    // stream. For 3 megabytes the result is the piece three times and this end once.
    const QByteArray end = pump({}, Z_FINISH);
    deflateEnd(&stream);
    QByteArray stream_;
    stream_.reserve(piece.size() * megabytes + end.size());
    for (int i = 0; i < megabytes; ++i)
        stream_.append(piece);
    return stream_.append(end);
}

QByteArray emptyDeflateBlocks(qint64 bytes, bool fixedCodes)
{
    // The lengths are given because the bytes contain zeros, at which a plain C string would stop.
    const QByteArray block = fixedCodes ? QByteArray("\x02\x08\x20\x80\x00", 5)
                                        : QByteArray("\x00\x00\x00\xFF\xFF", 5);
    // Rounded down to whole blocks: 12 bytes asked for give two blocks, 10 bytes, and fewer than 5
    // give none.
    return block.repeated(bytes / block.size());
}

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

quint32 zerosCrc(int megabytes)
{
    const QByteArray zeros(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    // The checksum is carried from one MiB to the next, so the same buffer serves for any length.
    for (int i = 0; i < megabytes; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    return quint32(crc);
}

} // namespace morvane::test
