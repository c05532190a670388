// ZIP files written byte by byte for the tests of the readers: entries whose headers say what the
// test wants, whatever their data holds, and deflate streams far larger inflated than packed.
#pragma once

#include <QByteArray>
#include <QList>

namespace morvane::test {

// One ZIP entry written as given: `declaredSize` may be anything, whatever `data` inflates to.
struct RawZipEntry
{
    QByteArray name;
    QByteArray data; // deflated when `deflated`
    bool deflated = true;
    quint32 crc = 0;
    quint32 declaredSize = 0;
};

QByteArray rawZip(const QList<RawZipEntry> &entries);
// `entries`, then `empty` more empty entries ("m/1", "m/2"…), with an end record that declares
// `declared` entries whatever the directory holds (libzip reads on while the directory goes).
// Written straight into the archive: a million entries take a hundred megabytes.
QByteArray rawZipDeclaring(const QList<RawZipEntry> &entries, int empty, quint16 declared);

// `bytes` as a raw deflate stream.
QByteArray deflated(const QByteArray &bytes);
// A raw deflate stream of `megabytes` MiB of zero bytes, built from one compressed MiB.
QByteArray deflatedZeros(int megabytes);
// `bytes` of deflate blocks that inflate to nothing, to go before a deflate stream: empty stored
// blocks (a header, the length 0 and its complement, five bytes each), or with `fixedCodes` empty
// blocks of the fixed codes (a header and the end of the block, ten bits each, four in five bytes).
QByteArray emptyDeflateBlocks(qint64 bytes, bool fixedCodes = false);
// The CRC-32 of `bytes`.
quint32 crcOf(const QByteArray &bytes);
// The CRC-32 of that many MiB of zero bytes, for an entry whose checksum must hold.
quint32 zerosCrc(int megabytes);

} // namespace morvane::test
