/*
 * Writes a project bundle as a file of two separately sealed sections and reads it back, whole or
 * one section at a time. Writing splits the entries by path, zips and encrypts each group, and
 * joins the results behind the header and a length. Reading checks the header, uses that length to
 * find the sections, then decrypts, unzips and checks paths. A version 2 section is encrypted with
 * the file header and its own index as associated data, so it opens only behind the header bytes
 * it was sealed under. The codec has no fields: earlier archives and encryption already begun
 * travel as arguments.
 */
#include "features/project/infrastructure/mrv_container_codec.h"

#include "core/base/background.h"
#include "features/project/infrastructure/mrv_errors.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QPromise>
#include <QtEndian>

#include <algorithm>
#include <exception>

namespace morvane {
namespace {

// Functions rather than globals: the codec may run before main() has started (a test's child).
QByteArray magic()
{
    // The length is given because the fourth byte is zero: without it the constructor would stop
    // after three bytes.
    return QByteArray("MRV\x00\x0D\x0A\x1A\x0A", 8);
}

struct Parts
{
    QList<MorvaneProjectBundle::Entry> content;
    QList<MorvaneProjectBundle::Entry> history;
};

// Order is kept within each group but not between them: decode() puts the content entries before
// the history ones, so a bundle that mixed the two comes back regrouped.
Parts split(const MorvaneProjectBundle &bundle)
{
    Parts parts;
    for (const MorvaneProjectBundle::Entry &entry : bundle.entries())
        (MrvContainerCodec::isHistoryPath(entry.path) ? parts.history : parts.content)
            .append(entry);
    return parts;
}

// For a 12-byte header this gives 13 bytes, the last being 0 for content or 1 for history. A
// content section put in the history's place therefore fails to authenticate. Version 1 sections
// use the header alone, without this byte.
QByteArray associatedData(const QByteArray &header, MrvContainerCodec::Section section)
{
    return header + char(section);
}

// The header size as a qint64, because std::min needs both arguments of one type and qsizetype is
// not 64 bits wide on every platform.
constexpr qint64 kHeaderBytes = MrvContainerCodec::kHeaderSize;

// The header checks shared by every read, in their order; answers the version. `fileSize` is the
// whole file's length, of which `file` may hold only the beginning.
int openHeader(const QByteArray &file, qint64 fileSize, qsizetype minimumSize)
{
    // The minimum applies to the real file length, while the bytes in hand need only cover the
    // header. With 5 bytes in hand of a 100-byte file, 5 < min(100, 12) and the read fails here,
    // before the fixed offsets below are touched.
    if (fileSize < minimumSize || file.size() < std::min(fileSize, kHeaderBytes))
        throw MrvFormatException(mrv_messages::fileTooShort());
    if (!file.startsWith(magic()))
        throw MrvFormatException(mrv_messages::notAProject());
    // Little-endian at offset 8: the bytes 02 00 give 2.
    const int version = qFromLittleEndian<quint16>(file.constData() + 8);
    if (version != 1 && version != 2)
        throw MrvFormatException(mrv_messages::unsupportedVersion(version));
    if (quint8(file.at(10)) != MrvContainerCodec::kAlgorithmAesGcm)
        throw MrvFormatException(mrv_messages::unsupportedAlgorithm());
    return version;
}

// Views into the file, not copies: opening the content must not pay for the history's size.
// They are valid while `file` lives.
struct SectionSlices
{
    QByteArray content;
    QByteArray history;
};

// The content section's length L, checked against the whole file's length.
qint64 contentLengthOf(const QByteArray &file, qint64 fileSize)
{
    // Both lengths matter: the eight bytes read below must be in `file`, and the subtraction after
    // that must not go negative.
    if (fileSize < MrvContainerCodec::kSectionTableEnd
        || file.size() < MrvContainerCodec::kSectionTableEnd)
        throw MrvFormatException(mrv_messages::fileTooShort());
    const qint64 contentLength
        = qFromLittleEndian<qint64>(file.constData() + MrvContainerCodec::kHeaderSize);
    // The table's end is subtracted from the file size, not added to the stored length, since a
    // huge length could overflow the sum. A 1000-byte file accepts 0 to 980. A length with its top
    // bit set reads as negative and is refused too.
    if (contentLength < 0 || contentLength > fileSize - MrvContainerCodec::kSectionTableEnd)
        throw MrvFormatException(mrv_messages::damagedSectionTable());
    return contentLength;
}

// Needs the whole file, because the history is taken to be whatever follows the content up to the
// end of the buffer. With 1000 bytes and a content length of 300, the content is bytes 20 to 319
// and the history the 680 bytes from 320 on.
SectionSlices sliceSections(const QByteArray &file)
{
    const qint64 contentLength = contentLengthOf(file, file.size());
    const qint64 available = file.size() - MrvContainerCodec::kSectionTableEnd;
    const char *content = file.constData() + MrvContainerCodec::kSectionTableEnd;
    return { QByteArray::fromRawData(content, qsizetype(contentLength)),
        QByteArray::fromRawData(content + contentLength, qsizetype(available - contentLength)) };
}

MorvaneProjectBundle openSection(const QByteArray &section, const ProjectKey &key,
    const QByteArray &aad, const MrvContainerCodec::TimingCallback &timing,
    QByteArray *opened = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray archive = MrvSectionCipher::open(section, key, aad);
    // Handed over before unzipping, so it is already set if reading the ZIP then throws.
    if (opened)
        *opened = archive;
    if (timing)
        timing(QStringLiteral("decrypt"), std::chrono::microseconds(clock.nsecsElapsed() / 1000));
    clock.restart();
    MorvaneProjectBundle bundle = MrvZipArchive::read(archive);
    if (timing)
        timing(QStringLiteral("unzip"), std::chrono::microseconds(clock.nsecsElapsed() / 1000));
    return bundle;
}

// A section read back must hold only its own kind of paths: otherwise a history section could
// overwrite the book's text, or the content could smuggle in a repository.
void requireSectionPaths(const MorvaneProjectBundle &bundle, MrvContainerCodec::Section section)
{
    const bool history = section == MrvContainerCodec::Section::history;
    for (const MorvaneProjectBundle::Entry &entry : bundle.entries()) {
        // One comparison covers both directions: a history path in the content and a content path
        // in the history are both refused.
        if (MrvContainerCodec::isHistoryPath(entry.path) != history)
            throw MrvFormatException(mrv_messages::invalidPath(entry.path));
    }
}

// Every path written must be allowed and belong to its section.
void requireSectionPaths(
    const QList<MorvaneProjectBundle::Entry> &entries, MrvContainerCodec::Section section)
{
    for (const MorvaneProjectBundle::Entry &entry : entries) {
        MrvZipArchive::requireAllowedPath(entry.path);
        if (MrvContainerCodec::isHistoryPath(entry.path)
            != (section == MrvContainerCodec::Section::history))
            throw MrvFormatException(mrv_messages::invalidPath(entry.path));
    }
}

void requireManifest(const MorvaneProjectBundle &bundle)
{
    if (!bundle.contains(QStringLiteral("manifest.json")))
        throw MrvFormatException(mrv_messages::missingManifest());
}

// The file's own header is authenticated, reserved byte included.
MorvaneProjectBundle openPart(const QByteArray &file, const QByteArray &section,
    const ProjectKey &key, MrvContainerCodec::Section which,
    const MrvContainerCodec::TimingCallback &timing = {}, QByteArray *opened = nullptr)
{
    // Only the first 12 bytes of `file` are used here; the section comes separately. That lets
    // openHistorySection() pass a bare header instead of a file.
    const QByteArray header = file.left(MrvContainerCodec::kHeaderSize);
    MorvaneProjectBundle bundle
        = openSection(section, key, associatedData(header, which), timing, opened);
    requireSectionPaths(bundle, which);
    return bundle;
}

MorvaneProjectBundle decodeVersion1(
    const QByteArray &file, const ProjectKey &key, const MrvContainerCodec::TimingCallback &timing)
{
    // Version 1 has no length field, so its single section runs from byte 12 to the end.
    const QByteArray section
        = QByteArray::fromRawData(file.constData() + MrvContainerCodec::kHeaderSize,
            file.size() - MrvContainerCodec::kHeaderSize);
    // No section path check follows, since content and history share this one archive and both
    // kinds of path are expected.
    MorvaneProjectBundle bundle
        = openSection(section, key, file.left(MrvContainerCodec::kHeaderSize), timing);
    requireManifest(bundle);
    return bundle;
}

QByteArray sealArchive(const QByteArray &archive, MrvContainerCodec::Section section,
    const ProjectKey &key, const QByteArray &fileHeader = MrvContainerCodec::header())
{
    return MrvSectionCipher::seal(archive, key, associatedData(fileHeader, section));
}

} // namespace

bool MrvContainerCodec::isHistoryPath(const QString &path)
{
    // The slash matters: ".git/config" is history, but ".gitignore" is content. Writing and
    // reading both divide entries by this test, so changing it would make existing files fail
    // their path checks.
    return path == u".git" || path.startsWith(u".git/");
}

QByteArray MrvContainerCodec::header()
{
    QByteArray header = magic();
    // Low byte first, as openHeader() reads it. With the algorithm and the reserved zero byte the
    // header comes to 8 + 2 + 1 + 1 = 12 bytes, which must stay equal to kHeaderSize.
    header.append(char(kFormatVersion & 0xff)).append(char(kFormatVersion >> 8));
    header.append(char(kAlgorithmAesGcm)).append('\0');
    return header;
}

void MrvContainerCodec::validateForWriting(const MorvaneProjectBundle &bundle)
{
    requireManifest(bundle);
    for (const MorvaneProjectBundle::Entry &entry : bundle.entries())
        MrvZipArchive::requireAllowedPath(entry.path);
}

QByteArray MrvContainerCodec::sealSection(const QList<MorvaneProjectBundle::Entry> &entries,
    Section section, const ProjectKey &key, const QByteArray &fileHeader) const
{
    // Only paths are checked here. The manifest is not looked for, so a caller that seals sections
    // itself runs validateForWriting() for that.
    requireSectionPaths(entries, section);
    return sealArchive(MrvZipArchive::build(entries), section, key,
        fileHeader.isEmpty() ? header() : fileHeader);
}

// `previous` and `built` must be different objects: `built` is assigned before `previous.archive`
// is read for the last time, so sharing one would compare the new archive with itself.
QByteArray MrvContainerCodec::sealSection(const QList<MorvaneProjectBundle::Entry> &entries,
    Section section, const ProjectKey &key, const QByteArray &fileHeader,
    const MrvZipArchive::Built &previous, MrvZipArchive::Built &built,
    MrvSectionCipher::Ahead *ahead, const MrvZipArchive::Deflating &deflating) const
{
    requireSectionPaths(entries, section);
    const QByteArray aad = associatedData(fileHeader.isEmpty() ? header() : fileHeader, section);
    // Without sources there is nothing to carry over, so the archive is sealed in one go and
    // `ahead` is not used.
    if (previous.sources.isEmpty()) {
        built = MrvZipArchive::build(entries, previous, deflating);
        return MrvSectionCipher::seal(built.archive, key, aad);
    }
    // The new archive begins as the last one does, up to the first entry that changed: that much
    // is encrypted while the archive is being changed.
    std::unique_ptr<MrvSectionCipher::Ahead> own;
    // Encryption begun under another header or section cannot be continued, so a fresh one is
    // started over the whole previous archive. The key is not part of this test: the caller must
    // have begun `ahead` with the same key and the same previous archive.
    if (!ahead || !ahead->sealsUnder(aad)) {
        own = std::make_unique<MrvSectionCipher::Ahead>(previous.archive, key, aad);
        ahead = own.get();
    }
    built = MrvZipArchive::build(entries, previous, deflating);
    // What the new archive kept from the previous one tells the sealing which of the work done
    // ahead still applies.
    return ahead->seal(built.archive, previous.archive, built.keptFromPrevious);
}

std::unique_ptr<MrvSectionCipher::Ahead> MrvContainerCodec::sealAhead(const QByteArray &previous,
    const QSet<QString> &changing, Section section, const ProjectKey &key,
    const QByteArray &fileHeader)
{
    MrvSectionCipher::Ahead::Spans kept;
    if (!changing.isEmpty())
        kept = MrvZipArchive::keptWhenChanging(previous, changing);
    // With no changing files named, or no spans found for them, the guess is that the whole
    // archive stays: 5000 bytes give one span from 0 to 5000. A wrong guess is settled in
    // sealSection(), which passes on what was really kept.
    if (kept.isEmpty())
        kept = { { 0, previous.size() } };
    return std::make_unique<MrvSectionCipher::Ahead>(previous, kept, key,
        associatedData(fileHeader.isEmpty() ? header() : fileHeader, section));
}

QByteArray MrvContainerCodec::sealSection(const QList<MorvaneProjectBundle::Entry> &entries,
    Section section, const ProjectKey &key, const QByteArray &earlier,
    const QSet<QString> &copied) const
{
    requireSectionPaths(entries, section);
    return sealArchive(MrvZipArchive::build(entries, earlier, copied), section, key);
}

QByteArray MrvContainerCodec::sectionTable(
    qsizetype contentSectionSize, const QByteArray &fileHeader)
{
    // A header given here must be exactly 12 bytes long, because readers look for the length at
    // offset 12.
    QByteArray table = fileHeader.isEmpty() ? header() : fileHeader;
    char length[8];
    // A content section of 300 bytes is stored as 2C 01 followed by six zero bytes.
    qToLittleEndian<qint64>(contentSectionSize, length);
    table.append(length, 8);
    return table;
}

// Always writes this codec's own header, so both sections must have been sealed under it. Check a
// carried history section with canCarryHistoryFrom() first.
QByteArray MrvContainerCodec::assemble(
    const QByteArray &contentSection, const QByteArray &historySection)
{
    QByteArray file;
    file.reserve(kSectionTableEnd + contentSection.size() + historySection.size());
    file.append(sectionTable(contentSection.size()));
    file.append(contentSection);
    file.append(historySection);
    return file;
}

QByteArray MrvContainerCodec::encodeInPlace(
    const MorvaneProjectBundle &bundle, const ProjectKey &key) const
{
    // Checked before anything is compressed or encrypted, so a bundle that cannot be written fails
    // early.
    validateForWriting(bundle);
    const Parts parts = split(bundle);
    const QByteArray content = sealSection(parts.content, Section::content, key);
    return assemble(content, sealSection(parts.history, Section::history, key));
}

// The worker's task captures the codec, bundle and key by value, so it does not depend on the
// caller's objects outliving it.
QFuture<QByteArray> MrvContainerCodec::encode(
    const MorvaneProjectBundle &bundle, const ProjectKey &key, bool isolateZip) const
{
    if (!isolateZip) {
        QPromise<QByteArray> promise;
        promise.start();
        // A failure is stored in the future instead of leaving this call, so callers handle it
        // where they take the result. finish() must still follow, or anyone waiting on the future
        // would never wake.
        try {
            promise.addResult(encodeInPlace(bundle, key));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
        return promise.future();
    }
    // One task builds and seals both sections: a worker that went on with the other's archive
    // would have to wait for it.
    return runWorker(QStringLiteral("morvane-mrv-encode"),
        [codec = *this, bundle, key] { return codec.encodeInPlace(bundle, key); });
}

MorvaneProjectBundle MrvContainerCodec::decode(const QByteArray &file, const ProjectKey &key) const
{
    if (openHeader(file, file.size(), kMinimumFileSize) == 1)
        return decodeVersion1(file, key, {});
    const SectionSlices slices = sliceSections(file);
    const MorvaneProjectBundle content = openPart(file, slices.content, key, Section::content);
    const MorvaneProjectBundle history = openPart(file, slices.history, key, Section::history);
    MorvaneProjectBundle merged(content.entries() + history.entries());
    // The history part has already been limited to ".git" paths, so a manifest found here can only
    // come from the content.
    requireManifest(merged);
    return merged;
}

MorvaneProjectBundle MrvContainerCodec::decodeContent(const QByteArray &file,
    const ProjectKey &key, const TimingCallback &timing, MrvZipArchive::Built *opened) const
{
    if (openHeader(file, file.size(), kMinimumFileSize) == 1)
        return decodeVersion1(file, key, timing);
    QByteArray archive;
    MorvaneProjectBundle content
        = openPart(file, sliceSections(file).content, key, Section::content, timing, &archive);
    requireManifest(content);
    // Filled last, once every check has passed. For a version 1 file, or an archive that is not
    // all deflated, `opened` keeps whatever the caller had in it.
    if (opened && MrvZipArchive::isAllDeflated(archive))
        *opened = { archive, content, {} };
    return content;
}

// Move the bytes in to get the saving: if the caller still shares the buffer, file.data() detaches
// and the whole file is copied first.
std::optional<QByteArray> MrvContainerCodec::openContentArchive(
    QByteArray file, const ProjectKey &key, const TimingCallback &timing) const
{
    if (openHeader(file, file.size(), kMinimumFileSize) == 1)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    const QByteArray header = file.left(kHeaderSize);
    const QByteArray section = sliceSections(file).content;
    // Also keeps `length` below from going negative.
    if (section.size() < MrvSectionCipher::kMinimumSectionSize)
        throw MrvFormatException(mrv_messages::damagedSection());
    // The plain text takes the cipher text's place: the nonce and the tag are read first.
    const qsizetype start = kSectionTableEnd + MrvSectionCipher::kNonceSize;
    // The plain text is as long as the cipher text, that is, the section without its nonce and
    // tag, so it fits exactly where the cipher text was.
    const qsizetype length = section.size() - MrvSectionCipher::kMinimumSectionSize;
    MrvSectionCipher::openInto(
        section, key, associatedData(header, Section::content), file.data() + start);
    // Cut the end first: `start + length` counts from the beginning of the file, so it would be
    // wrong once the front is removed. This drops the tag and any history. `section` is a view
    // into the old bytes and must not be used from here on.
    file.truncate(start + length);
    file.remove(0, start);
    if (timing)
        timing(QStringLiteral("decrypt"), std::chrono::microseconds(clock.nsecsElapsed() / 1000));
    return file;
}

void MrvContainerCodec::requireContentPath(const QString &path)
{
    if (isHistoryPath(path))
        throw MrvFormatException(mrv_messages::invalidPath(path));
}

// The archive is not read again; it is only passed on through `opened`. The entries come from
// `parts`, so these must have been read from this same archive.
MorvaneProjectBundle MrvContainerCodec::contentOfParts(const QByteArray &archive,
    const QList<QList<MorvaneProjectBundle::Entry>> &parts, MrvZipArchive::Built *opened) const
{
    MorvaneProjectBundle content(MrvZipArchive::joinParts(parts));
    requireSectionPaths(content, Section::content);
    requireManifest(content);
    if (opened && MrvZipArchive::isAllDeflated(archive))
        *opened = { archive, content, {} };
    return content;
}

std::optional<MorvaneProjectBundle> MrvContainerCodec::decodeHistory(
    const QByteArray &file, const ProjectKey &key) const
{
    if (openHeader(file, file.size(), kMinimumFileSize) == 1)
        return std::nullopt;
    // Takes the history up to the end of the buffer, so `file` must be complete; a beginning cut
    // to contentExtent() is not enough.
    return openPart(file, sliceSections(file).history, key, Section::history);
}

std::optional<qint64> MrvContainerCodec::historyOffset(const QByteArray &head, qint64 fileSize)
{
    if (openHeader(head, fileSize, kMinimumFileSize) == 1)
        return std::nullopt;
    // A content length of 300 gives 320. The result equals the file size when nothing follows the
    // content.
    return kSectionTableEnd + contentLengthOf(head, fileSize);
}

MorvaneProjectBundle MrvContainerCodec::openHistorySection(
    const QByteArray &fileHeader, const QByteArray &section, const ProjectKey &key) const
{
    return openPart(fileHeader, section, key, Section::history);
}

// The order is decrypt, flush, extract: an exception from decryption leaves before anything is
// unpacked. The folder must already exist, as QTemporaryFile does not create it. The temporary
// file is removed when it goes out of scope, also after an exception.
void MrvContainerCodec::restoreHistorySection(const QByteArray &fileHeader,
    const QByteArray &section, const ProjectKey &key, const QString &folder) const
{
    // In the folder, which only its user can enter; no history path can name it, and nothing
    // reads the folder until the history is back.
    QTemporaryFile archive(QDir(folder).filePath(QStringLiteral(".history-restore-XXXXXX")));
    if (!archive.open()) {
        throw FileWriteException(
            QStringLiteral("Не удалось распаковать историю версий: %1").arg(archive.errorString()));
    }
    MrvSectionCipher::openTo(section, key,
        associatedData(fileHeader.left(kHeaderSize), Section::history), archive);
    // The archive is reopened by name below, so bytes still in this object's buffer would be
    // missing there. A late write error, such as a full disk, also shows up here.
    if (!archive.flush()) {
        throw FileWriteException(
            QStringLiteral("Не удалось распаковать историю версий: %1").arg(archive.errorString()));
    }
    MrvZipArchive::extract(archive.fileName(), folder, [](const QString &path) {
        if (!isHistoryPath(path))
            throw MrvFormatException(mrv_messages::invalidPath(path));
    });
}

bool MrvContainerCodec::canCarryHistoryFrom(const QByteArray &fileHeader)
{
    // Compares every byte, the reserved one included, so pass exactly the 12 header bytes and not
    // a longer beginning of the file.
    return fileHeader == header();
}

// A content length of 300 gives 320 bytes; a length of 5 gives 25, raised to the minimum of 40.
// The result never passes the end of the file, since shorter files have already been refused.
qint64 MrvContainerCodec::contentExtent(const QByteArray &head, qint64 fileSize)
{
    if (openHeader(head, fileSize, kMinimumFileSize) == 1)
        return fileSize;
    // Never less than the minimum length, so that the content read alone fails with the same
    // message as the whole file would (a short section, not a short file).
    return std::max(kSectionTableEnd + contentLengthOf(head, fileSize), qint64(kMinimumFileSize));
}

// The version is returned as stored, even one that decode() would refuse: a file marked 7 gives 7.
// This lets a caller tell a file of an unsupported version from one that is not a project.
int MrvContainerCodec::formatVersionOf(const QByteArray &file) const
{
    if (file.size() < kHeaderSize)
        throw MrvFormatException(mrv_messages::fileTooShort());
    if (!file.startsWith(magic()))
        throw MrvFormatException(mrv_messages::notAProject());
    return qFromLittleEndian<quint16>(file.constData() + 8);
}

} // namespace morvane
