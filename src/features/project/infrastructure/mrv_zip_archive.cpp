#include "features/project/infrastructure/mrv_zip_archive.h"

#include "core/base/log.h"
#include "core/io/safe_path.h"
#include "core/io/system_error_text.h"
#include "core/io/zip_library.h"
#include "core/io/zip_reader.h"
#include "core/text/after_colon.h"
#include "features/project/domain/project_messages.h"
#include "features/project/infrastructure/mrv_errors.h"
#include "features/project/infrastructure/mrv_zip_support.h"
#include "features/project/infrastructure/mrv_zip_update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace morvane {
namespace {

// A ZIP without entries: just the end-of-central-directory record (libzip writes nothing at all
// for an empty archive, and an empty buffer is not a ZIP).
QByteArray emptyArchive()
{
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

using zip_support::fail;

// Read-only over `bytes`, which must outlive the archive.
std::unique_ptr<zip_t, zip_support::ArchiveDiscarder> openArchive(const QByteArray &bytes)
{
    readyZipLibrary();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        fail(&error, true);
    zip_t *opened = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!opened) {
        zip_source_free(source);
        fail(&error, true);
    }
    return std::unique_ptr<zip_t, zip_support::ArchiveDiscarder>(opened);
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
    return build(entries, Built {}).archive;
}

namespace {

// Copied from `earlier` (open, or null), which holds the names `repeated` more than once: the
// index of the entry to copy for `entry`, or -1 to deflate its bytes.
using CopiedIndex = std::function<zip_int64_t(
    zip_t *earlier, const QSet<QString> &repeated, const MorvaneProjectBundle::Entry &)>;

QByteArray buildArchive(const QList<MorvaneProjectBundle::Entry> &entries,
    const QByteArray &earlierBytes, const CopiedIndex &copiedIndex,
    const MrvZipArchive::Deflating &deflating = {})
{
    if (entries.isEmpty())
        return emptyArchive();
    readyZipLibrary();
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_t, zip_support::ArchiveDiscarder> earlier;
    QSet<QString> repeated;
    if (!earlierBytes.isEmpty()) {
        earlier = openArchive(earlierBytes);
        repeated = MrvZipArchive::repeatedNames(zip_support::entryNames(earlier.get()));
    }

    std::unique_ptr<zip_source_t, zip_support::SourceFreer> target(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        fail(&error, true);
    // Outlives the archive, whose sources add to it.
    zip_support::DeflatedCount deflated { deflating };
    zip_t *archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    if (!archive)
        fail(&error, true);
    std::unique_ptr<zip_t, zip_support::ArchiveDiscarder> guard(archive);
    // The archive owns the target from here on; keep it alive past zip_close to read it back.
    zip_source_keep(target.get());

    for (const MorvaneProjectBundle::Entry &entry : entries) {
        const QByteArray name = entry.path.toUtf8();
        const zip_int64_t copied = earlier ? copiedIndex(earlier.get(), repeated, entry) : -1;
        if (copied >= 0) {
            zip_support::addEntry(archive, name,
                zip_support::compressedCopyOf(archive, earlier.get(), zip_uint64_t(copied)));
            continue;
        }
        deflated.whole += entry.bytes.size();
        zip_source_t *data = zip_support::bufferSource(archive, entry.bytes, &deflated);
        zip_support::setDeflate(
            archive, zip_support::addEntry(archive, name, data), MrvZipArchive::kDeflateLevel);
    }
    if (zip_close(archive) != 0)
        fail(zip_get_error(archive));
    guard.release();
    return zip_support::readSource(target.get());
}

zip_int64_t locate(zip_t *archive, const QString &path)
{
    return zip_name_locate(archive, path.toUtf8().constData(), ZIP_FL_ENC_RAW);
}

// The shared reader holds the unpacking limit: every entry's declared size counts against it
// before anything is unpacked, and an entry that unpacks past its declared size is refused as
// damaged.
constexpr ZipReadLimits kReadLimits { std::numeric_limits<qint64>::max(),
    MrvZipArchive::kMaxUnpackedBytes, MrvZipArchive::kMaxUnpackedBytes, false };

// The reader's refusal in the project file's words: a size past the limits is too large, anything
// else is damage, with libzip's own description or the reader's.
[[noreturn]] void failRead(const ZipReadException &error)
{
    if (error.refusal() == ZipRefusal::tooLarge || error.refusal() == ZipRefusal::tooManyEntries)
        throw MrvFormatException(mrv_messages::tooLarge());
    fail(error.detail().toUtf8().constData());
}

// The archive's files (folders left out), each path allowed by the format and by `requirePath`
// (when given), and their declared sizes together within the unpacking limit.
QList<ZipReader::Entry> listFiles(
    const ZipReader &archive, const std::function<void(const QString &path)> &requirePath = {})
{
    return archive.files([&requirePath](const ZipReader::Entry &entry) {
        MrvZipArchive::requireAllowedPath(entry.name);
        if (requirePath)
            requirePath(entry.name);
    });
}

} // namespace

namespace {

// Bytes taken over from the last build share its buffer: no need to compare them.
bool unchanged(const MrvZipArchive::Built &previous, const MorvaneProjectBundle::Entry &entry)
{
    const std::optional<QByteArray> earlier = previous.sources.bytesAt(entry.path);
    return earlier && (earlier->isSharedWith(entry.bytes) || *earlier == entry.bytes);
}

// An entry as the central directory of a plain archive lists it.
struct Listed
{
    QString name;
    // Where its local header begins, and where the next entry or the central directory does: the
    // entry moves as the bytes between the two.
    qsizetype at = 0;
    qsizetype end = 0;
    // Its record in the central directory.
    qsizetype record = 0;
    qsizetype recordSize = 0;
    qsizetype compressedSize = 0;
    quint16 flags = 0;
};

constexpr qsizetype kEndRecord = 22;
constexpr qsizetype kDirectoryEntry = 46;

constexpr qsizetype kLocalHeader = 30;
// The entry's sizes follow its data instead of leading it.
constexpr quint16 kDataDescriptorFlag = 0x08;

// The entries of `archive` in their order, and where its central directory begins; nothing when
// the directory is not a plain one (ZIP64, a comment, entries out of their order or not from the
// start, an entry whose local header and data do not end before the next one begins, sizes after
// the data). libzip tells no entry's place in the archive; the central directory does.
std::optional<std::pair<QList<Listed>, qsizetype>> plainListing(const QByteArray &archive)
{
    const auto *bytes = reinterpret_cast<const uchar *>(archive.constData());
    const qsizetype end = archive.size() - kEndRecord;
    if (end < 0 || std::memcmp(bytes + end, "PK\x05\x06", 4) != 0)
        return std::nullopt;
    const qsizetype count = qFromLittleEndian<quint16>(bytes + end + 10);
    const qsizetype directorySize = qFromLittleEndian<quint32>(bytes + end + 12);
    const qsizetype directory = qFromLittleEndian<quint32>(bytes + end + 16);
    if (qFromLittleEndian<quint16>(bytes + end + 20) != 0 || directory > end
        || directorySize != end - directory
        || qFromLittleEndian<quint16>(bytes + end + 8) != count)
        return std::nullopt;

    QList<Listed> listed;
    listed.reserve(count);
    qsizetype at = directory;
    for (qsizetype index = 0; index < count; ++index) {
        if (at + kDirectoryEntry > end || std::memcmp(bytes + at, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const qsizetype nameSize = qFromLittleEndian<quint16>(bytes + at + 28);
        const qsizetype following = nameSize + qFromLittleEndian<quint16>(bytes + at + 30)
            + qFromLittleEndian<quint16>(bytes + at + 32);
        const qsizetype localHeader = qFromLittleEndian<quint32>(bytes + at + 42);
        if (at + kDirectoryEntry + following > end || localHeader >= directory
            || (index == 0 ? localHeader != 0 : localHeader <= listed.last().at))
            return std::nullopt;
        listed.append({ QString::fromUtf8(
                            reinterpret_cast<const char *>(bytes + at + kDirectoryEntry), nameSize),
            localHeader, 0, at, kDirectoryEntry + following, qFromLittleEndian<quint32>(bytes + at + 20),
            qFromLittleEndian<quint16>(bytes + at + 8) });
        at += kDirectoryEntry + following;
    }
    if (at != end)
        return std::nullopt;
    // Each entry is moved as the bytes from its local header to the next one's: its header and
    // data must lie within them.
    for (qsizetype index = 0; index < listed.size(); ++index) {
        Listed &entry = listed[index];
        entry.end = index + 1 < listed.size() ? listed.at(index + 1).at : directory;
        if (entry.at + kLocalHeader > entry.end || std::memcmp(bytes + entry.at, "PK\x03\x04", 4) != 0
            || (entry.flags & kDataDescriptorFlag) || entry.compressedSize == 0xffffffff)
            return std::nullopt;
        const qsizetype headerEnd = entry.at + kLocalHeader
            + qFromLittleEndian<quint16>(bytes + entry.at + 26)
            + qFromLittleEndian<quint16>(bytes + entry.at + 28);
        if (headerEnd + entry.compressedSize > entry.end)
            return std::nullopt;
    }
    return std::pair(std::move(listed), directory);
}

// The parts of the archive that hold the entries `removed` (indexes into `listed`, in order)
// does not name, each run of neighbours as one part.
MrvZipArchive::Spans keptParts(const QList<Listed> &listed, const QList<qsizetype> &removed)
{
    MrvZipArchive::Spans kept;
    qsizetype next = 0;
    for (qsizetype index = 0; index < listed.size(); ++index) {
        if (next < removed.size() && removed.at(next) == index) {
            ++next;
            continue;
        }
        const Listed &entry = listed.at(index);
        if (!kept.isEmpty() && kept.last().first + kept.last().second == entry.at)
            kept.last().second += entry.end - entry.at;
        else
            kept.append({ entry.at, entry.end - entry.at });
    }
    return kept;
}

// The first `length` bytes of the parts `spans`, one after another.
MrvZipArchive::Spans firstOf(MrvZipArchive::Spans spans, qsizetype length)
{
    qsizetype total = 0;
    for (qsizetype index = 0; index < spans.size(); ++index) {
        if (total + spans.at(index).second >= length) {
            spans[index].second = length - total;
            spans.resize(spans.at(index).second > 0 ? index + 1 : index);
            return spans;
        }
        total += spans.at(index).second;
    }
    return spans;
}

// `archive` without the entries at `removed` (indexes into `listed`, in order): the entries after
// them moved up byte for byte, and a central directory that says where they now are. `room`
// bytes are kept free behind it, for what is put after the entries.
QByteArray movedUp(const QByteArray &archive, const QList<Listed> &listed, qsizetype directory,
    const QList<qsizetype> &removed, qsizetype room)
{
    QByteArray moved;
    moved.reserve(archive.size() + room);
    QByteArray records;
    records.reserve(archive.size() - directory);
    qsizetype next = 0;
    for (qsizetype index = 0; index < listed.size(); ++index) {
        const Listed &entry = listed.at(index);
        if (next < removed.size() && removed.at(next) == index) {
            ++next;
            continue;
        }
        const qsizetype recordAt = records.size();
        records.append(archive.constData() + entry.record, entry.recordSize);
        qToLittleEndian<quint32>(quint32(moved.size()), records.data() + recordAt + 42);
        moved.append(archive.constData() + entry.at, entry.end - entry.at);
    }
    const qsizetype count = listed.size() - removed.size();
    char endRecord[kEndRecord] = { 'P', 'K', 5, 6 };
    qToLittleEndian<quint16>(quint16(count), endRecord + 8);
    qToLittleEndian<quint16>(quint16(count), endRecord + 10);
    qToLittleEndian<quint32>(quint32(records.size()), endRecord + 12);
    qToLittleEndian<quint32>(quint32(moved.size()), endRecord + 16);
    moved.append(records);
    moved.append(endRecord, kEndRecord);
    return moved;
}

// The previous archive changed where it lies: the entries of the files that changed or went are
// removed, and the new bytes put after the others. Only what follows the first entry removed is
// written again; a chapter saved over and over is the last entry from its second save on, so a
// save then writes that entry alone.
MrvZipArchive::Built updateArchive(const QList<MorvaneProjectBundle::Entry> &entries,
    const MrvZipArchive::Built &previous, const MrvZipArchive::Deflating &deflating)
{
    // A plain archive has its entries moved up here, in one piece each: libzip would copy every
    // entry after the first one removed through a buffer of a few kilobytes, twice.
    const auto plain = plainListing(previous.archive);
    std::optional<MrvZipUpdate> opened;
    QStringList names;
    if (plain) {
        names.reserve(plain->first.size());
        for (const Listed &entry : plain->first)
            names.append(entry.name);
    } else {
        opened.emplace(previous.archive);
        names = opened->names();
    }

    QHash<QString, const MorvaneProjectBundle::Entry *> wanted;
    wanted.reserve(entries.size());
    for (const MorvaneProjectBundle::Entry &entry : entries)
        wanted.insert(entry.path, &entry);
    QList<MorvaneProjectBundle::Entry> sources;
    sources.reserve(entries.size());
    const QSet<QString> repeated = MrvZipArchive::repeatedNames(names);
    QSet<QString> kept;
    QList<qsizetype> removed;
    for (qsizetype index = 0; index < names.size(); ++index) {
        const MorvaneProjectBundle::Entry *entry = wanted.value(names.at(index));
        if (entry && !repeated.contains(entry->path) && unchanged(previous, *entry)) {
            kept.insert(entry->path);
            sources.append(*entry);
        } else {
            removed.append(index);
        }
    }
    QList<const MorvaneProjectBundle::Entry *> added;
    qsizetype addedSize = 0;
    for (const MorvaneProjectBundle::Entry &entry : entries) {
        if (kept.contains(entry.path))
            continue;
        added.append(&entry);
        sources.append(entry);
        addedSize += entry.bytes.size();
    }

    // The parts of the previous archive the new one begins with, up to where libzip began to
    // write.
    MrvZipArchive::Spans known;
    if (!opened && !removed.isEmpty()) {
        known = keptParts(plain->first, removed);
        // Room for the new entries even if deflate cannot shrink them, and for their records.
        const qsizetype room = addedSize + addedSize / 64 + added.size() * 1024 + 64 * 1024;
        opened.emplace(movedUp(previous.archive, plain->first, plain->second, removed, room),
            MrvZipUpdate::Earlier::handedOver);
    } else {
        known = { { 0, previous.archive.size() } };
        if (!opened)
            opened.emplace(previous.archive);
        for (qsizetype index : std::as_const(removed))
            opened->remove(index);
    }
    for (const MorvaneProjectBundle::Entry *entry : std::as_const(added))
        opened->add(entry->path, entry->bytes);
    MrvZipUpdate::Changed changed = opened->finish(0, 0, deflating);
    return { std::move(changed.bytes), MorvaneProjectBundle(sources),
        firstOf(known, changed.unchanged) };
}

} // namespace

MrvZipArchive::Spans MrvZipArchive::keptWhenChanging(
    const QByteArray &archive, const QSet<QString> &changed)
{
    const auto plain = plainListing(archive);
    if (!plain)
        return {};
    QStringList names;
    names.reserve(plain->first.size());
    for (const Listed &entry : plain->first)
        names.append(entry.name);
    const QSet<QString> repeated = repeatedNames(names);
    QList<qsizetype> removed;
    for (qsizetype index = 0; index < names.size(); ++index) {
        if (changed.contains(names.at(index)) || repeated.contains(names.at(index)))
            removed.append(index);
    }
    return keptParts(plain->first, removed);
}

MrvZipArchive::Built MrvZipArchive::build(const QList<MorvaneProjectBundle::Entry> &entries,
    const Built &previous, const Deflating &deflating)
{
    if (!previous.sources.isEmpty() && !entries.isEmpty()) {
        try {
            return updateArchive(entries, previous, deflating);
        } catch (const MrvFormatException &error) {
            // Not an archive libzip can change in place: it is built anew below. Said in the log,
            // so that a rebuild that fails as well shows which of the two failed first.
            qCWarning(lcProject).noquote()
                << "Архив не изменён на месте, собираем его заново:" << error.message();
        }
    }
    const QByteArray earlier = previous.sources.isEmpty() ? QByteArray() : previous.archive;
    QByteArray archive = buildArchive(
        entries, earlier,
        [&previous](
            zip_t *from, const QSet<QString> &repeated, const MorvaneProjectBundle::Entry &entry) {
            return !repeated.contains(entry.path) && unchanged(previous, entry)
                ? locate(from, entry.path)
                : zip_int64_t(-1);
        },
        deflating);
    return { std::move(archive), MorvaneProjectBundle(entries), {} };
}

QByteArray MrvZipArchive::build(const QList<MorvaneProjectBundle::Entry> &entries,
    const QByteArray &earlier, const QSet<QString> &copied)
{
    return buildArchive(entries, copied.isEmpty() ? QByteArray() : earlier,
        [&copied](zip_t *from, const QSet<QString> &repeated,
            const MorvaneProjectBundle::Entry &entry) -> zip_int64_t {
            if (!copied.contains(entry.path))
                return -1;
            if (repeated.contains(entry.path))
                fail("a path to copy is held more than once");
            const zip_int64_t index = locate(from, entry.path);
            if (index < 0)
                fail(zip_get_error(from));
            return index;
        });
}

QSet<QString> MrvZipArchive::fileNames(const QByteArray &archiveBytes)
{
    const std::unique_ptr<zip_t, zip_support::ArchiveDiscarder> archive = openArchive(archiveBytes);
    const QStringList all = zip_support::entryNames(archive.get());
    const QSet<QString> repeated = repeatedNames(all);
    QSet<QString> names;
    for (const QString &path : all) {
        if (!path.endsWith(u'/') && !repeated.contains(path))
            names.insert(path);
    }
    return names;
}

QSet<QString> MrvZipArchive::repeatedNames(const QStringList &names)
{
    QSet<QString> seen;
    QSet<QString> repeated;
    seen.reserve(names.size());
    for (const QString &name : names) {
        if (seen.contains(name))
            repeated.insert(name);
        else
            seen.insert(name);
    }
    return repeated;
}

bool MrvZipArchive::isAllDeflated(const QByteArray &archiveBytes)
{
    const std::unique_ptr<zip_t, zip_support::ArchiveDiscarder> archive = openArchive(archiveBytes);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0
            || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_COMP_METHOD)
            || QByteArrayView(stat.name).endsWith('/') || stat.comp_method != ZIP_CM_DEFLATE)
            return false;
    }
    return true;
}

MorvaneProjectBundle MrvZipArchive::read(const QByteArray &archiveBytes)
{
    QList<MorvaneProjectBundle::Entry> entries;
    try {
        ZipReader archive = ZipReader::fromBytes(archiveBytes, kReadLimits);
        for (const ZipReader::Entry &file : listFiles(archive))
            entries.append({ file.name, archive.read(file) });
    } catch (const ZipReadException &error) {
        failRead(error);
    }
    return MorvaneProjectBundle(entries);
}

QList<MorvaneProjectBundle::Entry> MrvZipArchive::readPart(const QByteArray &archiveBytes,
    int part, int parts, const std::function<void(const QString &path)> &requirePath)
{
    QList<MorvaneProjectBundle::Entry> entries;
    try {
        ZipReader archive = ZipReader::fromBytes(archiveBytes, kReadLimits);
        const QList<ZipReader::Entry> files = listFiles(archive, requirePath);
        for (qsizetype i = part; i < files.size(); i += parts)
            entries.append({ files.at(i).name, archive.read(files.at(i)) });
    } catch (const ZipReadException &error) {
        failRead(error);
    }
    return entries;
}

QList<MorvaneProjectBundle::Entry> MrvZipArchive::joinParts(
    const QList<QList<MorvaneProjectBundle::Entry>> &parts)
{
    QList<MorvaneProjectBundle::Entry> joined;
    qsizetype total = 0;
    for (const QList<MorvaneProjectBundle::Entry> &part : parts)
        total += part.size();
    joined.reserve(total);
    for (qsizetype at = 0; joined.size() < total; ++at) {
        for (const QList<MorvaneProjectBundle::Entry> &part : parts) {
            if (at < part.size())
                joined.append(part.at(at));
        }
    }
    return joined;
}

void MrvZipArchive::extract(const QString &archiveFile, const QString &folder,
    const std::function<void(const QString &path)> &requirePath)
{
    try {
        ZipReader archive = ZipReader::fromFile(archiveFile, kReadLimits);
        const QList<ZipReader::Entry> files = listFiles(archive, requirePath);
        for (const ZipReader::Entry &entry : files) {
            const QString target = requirePathInsideRoot(folder, entry.name);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile to(target);
            const auto writeFailure = [&] {
                const QString why = continuedAfterColon(russianFileError(to));
                qCWarning(lcProject).noquote()
                    << QStringLiteral("Не записан «%1» в рабочую папку: %2").arg(entry.name, why);
                return FileWriteException(bookNotUnpacked(why), why);
            };
            if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw writeFailure();
            archive.read(entry, [&](const char *bytes, qsizetype size) {
                if (to.write(bytes, size) != size)
                    throw writeFailure();
            });
        }
    } catch (const ZipReadException &error) {
        failRead(error);
    }
}

} // namespace morvane
