/*
 * Keeps the page sizes of each chapter in a small binary file named after its key. store encodes
 * the list and replaces the file in one step; find reads it back, and decode accepts it only if
 * the checksum, header, key and length all agree. A successful find also renews the file's time,
 * which trim later sorts by to choose what to delete. Nothing is held in memory between calls, so
 * the folder is the only shared state.
 */
#include "features/workspace/infrastructure/page_measure_cache.h"

#include "core/base/content_digest.h"
#include "core/io/atomic_file.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace morvane {

namespace {

constexpr char kMagic[4] = { 'M', 'V', 'P', 'M' };
// decode refuses any other number, so a change to the layout written by encode needs a new one
// here, or old entries would be misread.
constexpr quint32 kFormat = 1;
const QString kSuffix = QStringLiteral(".pages");
// What an entry holds besides its page sizes: magic, format, key, count, checksum.
constexpr qint64 kFrameBytes = 4 + 4 + ContentDigest::kSize + 4 + ContentDigest::kSize;
// A leftover of a write that was interrupted is older than any write still under way.
constexpr qint64 kLeftoverAgeSecs = 3600;

QByteArray checksumOf(QByteArrayView bytes)
{
    return ContentDigest().add(bytes).result();
}

QByteArray encode(const QByteArray &key, const QList<int> &pageSizes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(kMagic, sizeof kMagic);
    out << kFormat;
    out.writeRawData(key.constData(), int(key.size()));
    out << quint32(pageSizes.size());
    for (const int size : pageSizes)
        out << quint32(size);
    // The digest covers everything before it, which is why it is added last and outside the
    // stream. Writing to the stream after this would overwrite it.
    bytes.append(checksumOf(bytes));
    return bytes;
}

std::optional<QList<int>> decode(const QByteArray &bytes, const QByteArray &key)
{
    // first() and last() below need at least a checksum's worth of bytes.
    if (bytes.size() < kFrameBytes)
        return std::nullopt;
    const QByteArrayView body = QByteArrayView(bytes).first(bytes.size() - ContentDigest::kSize);
    if (checksumOf(body) != QByteArrayView(bytes).last(ContentDigest::kSize))
        return std::nullopt;
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    char magic[sizeof kMagic];
    QByteArray storedKey(ContentDigest::kSize, Qt::Uninitialized);
    quint32 format = 0;
    quint32 count = 0;
    in.readRawData(magic, sizeof magic);
    in >> format;
    in.readRawData(storedKey.data(), int(storedKey.size()));
    in >> count;
    // An entry under another key's name (copied, renamed) is not this chapter's.
    if (!std::equal(magic, magic + sizeof magic, kMagic) || format != kFormat || storedKey != key
        || qint64(count) * 4 + kFrameBytes != bytes.size())
        return std::nullopt;
    // The count has been matched against the file's length, so this reserves no more than the file
    // can fill: 3 pages mean exactly 12 bytes beyond the frame. The comparison is done in 64 bits
    // because a large count times 4 would wrap in 32.
    QList<int> sizes;
    sizes.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        quint32 size = 0;
        in >> size;
        // encode casts to unsigned, so a negative size would come back above this bound and is
        // refused.
        if (size > quint32(std::numeric_limits<int>::max()))
            return std::nullopt;
        sizes.append(int(size));
    }
    if (in.status() != QDataStream::Ok || sizes.isEmpty())
        return std::nullopt;
    return sizes;
}

// What a file takes of the disk, in whole blocks.
qint64 footprint(const QFileInfo &file)
{
    // Rounds up to whole blocks, with one as the least: 4097 bytes count as 8192, an empty file as
    // 4096.
    const qint64 block = PageMeasureCache::kBlockBytes;
    return std::max<qint64>(1, (file.size() + block - 1) / block) * block;
}

} // namespace

PageMeasureCache::PageMeasureCache(QString folder, qint64 limitBytes)
    : m_folder(std::move(folder))
    , m_limitBytes(limitBytes)
{ }

PageMeasureCache PageMeasureCache::standard()
{
    return PageMeasureCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/page-measurements"));
}

QString PageMeasureCache::pathOf(const QByteArray &key) const
{
    // The name is the key's hexadecimal digits only: nothing from outside picks the path.
    return m_folder + u'/' + QString::fromLatin1(key.toHex()) + kSuffix;
}

std::optional<QList<int>> PageMeasureCache::find(const QByteArray &key) const
{
    if (key.size() != ContentDigest::kSize || m_folder.isEmpty())
        return std::nullopt;
    const QString path = pathOf(key);
    QFile file(path);
    // The length is checked before readAll, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kFrameBytes + kMostPages * 4)
        return std::nullopt;
    std::optional<QList<int>> sizes = decode(file.readAll(), key);
    if (sizes) {
        // Used now: trimming goes by the time an entry was last used, not written.
        utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
    }
    return sizes;
}

bool PageMeasureCache::store(const QByteArray &key, const QList<int> &pageSizes) const
{
    // Turns away what find could not give back: a key of the wrong length, an empty list or too
    // many pages.
    if (key.size() != ContentDigest::kSize || m_folder.isEmpty() || pageSizes.isEmpty()
        || pageSizes.size() > kMostPages)
        return false;
    // Exceptions end here as false, so a caller can carry on without the entry.
    try {
        if (!QDir().mkpath(m_folder))
            return false;
        // No sync: an entry lost to a power cut is measured again, and a torn one is refused.
        replaceFileWithoutSync(pathOf(key), encode(key, pageSizes));
        return true;
    } catch (...) {
        return false;
    }
}

void PageMeasureCache::trim() const
{
    const QDir folder(m_folder);
    if (m_folder.isEmpty() || !folder.exists())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFileInfoList entries;
    qint64 total = 0;
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        // Leftovers are not counted in the total, and a young one stays because another process
        // may still be writing it.
        if (isAtomicWriteLeftover(file.fileName())) {
            if (file.lastModified().secsTo(now) > kLeftoverAgeSecs)
                QFile::remove(file.absoluteFilePath());
            continue;
        }
        // Files with another ending are neither counted nor deleted.
        if (!file.fileName().endsWith(kSuffix))
            continue;
        entries.append(file);
        total += footprint(file);
    }
    if (total <= m_limitBytes)
        return;
    std::sort(entries.begin(), entries.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    // Going below the limit leaves room for new entries before the next trim has to delete again:
    // a limit of 64 MiB is cut to 48.
    const qint64 goal = m_limitBytes / 4 * 3;
    for (const QFileInfo &file : std::as_const(entries)) {
        if (total <= goal)
            break;
        // Only a file really removed lowers the total; if one cannot be deleted, the loop goes on
        // to the next oldest.
        if (QFile::remove(file.absoluteFilePath()))
            total -= footprint(file);
    }
}

} // namespace morvane
