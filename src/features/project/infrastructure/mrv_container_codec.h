// The ".mrv" project file: a 12-byte header, the content section's length, the content section
// and the history section (everything under ".git"), each a ZIP archive sealed with AES-256-GCM.
// Pure: it turns bundles into bytes and back; reading and writing files is the caller's.
#pragma once

#include "features/project/domain/morvane_project_bundle.h"
#include "features/project/domain/project_key.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class MrvContainerCodec
{
public:
    static constexpr quint16 kFormatVersion = 2;
    static constexpr quint8 kAlgorithmAesGcm = 1;
    static constexpr qsizetype kHeaderSize = 12;
    static constexpr qsizetype kSectionTableEnd = kHeaderSize + 8;
    // A header and one empty section.
    static constexpr qsizetype kMinimumFileSize = kHeaderSize + 28;

    enum class Section : char { content = 0, history = 1 };

    // Reports each stage of opening a section: "decrypt", then "unzip", with the time it took.
    using TimingCallback = std::function<void(const QString &stage, std::chrono::microseconds)>;

    // ".git" and everything under it is history; every other path is content.
    static bool isHistoryPath(const QString &path);

    // With `isolateZip` the file is built in a "morvane-mrv-encode" worker; callers that already
    // run in a worker pass false and get the bytes in place (a finished future).
    QFuture<QByteArray> encode(
        const MorvaneProjectBundle &bundle, const ProjectKey &key, bool isolateZip = true) const;
    QByteArray encodeInPlace(const MorvaneProjectBundle &bundle, const ProjectKey &key) const;

    MorvaneProjectBundle decode(const QByteArray &file, const ProjectKey &key) const;
    // Opens the content section alone, so that it costs the same however large the history is.
    // A version 1 file has no separate content: the whole bundle comes back. `opened`, when
    // given, receives a version 2 file's content archive and the files read from it, if a save
    // can change that archive where it lies (MrvZipArchive::isAllDeflated).
    MorvaneProjectBundle decodeContent(const QByteArray &file, const ProjectKey &key,
        const TimingCallback &timing = {}, MrvZipArchive::Built *opened = nullptr) const;
    // decodeContent in two halves, for a caller that unpacks the files side by side. The first
    // checks the header and the section table and decrypts the content section where it lies in
    // `file` (which it takes: a book's file is tens of megabytes, and every fresh megabyte costs
    // the system its pages): the archive, or none for a version 1 file, which decodeContent
    // opens whole. Its files are then read with
    // MrvZipArchive::readPart and `requireContentPath`, and the second half, given every part in
    // its order, gives the same bundle (and `opened`) as decodeContent, with its checks.
    std::optional<QByteArray> openContentArchive(
        QByteArray file, const ProjectKey &key, const TimingCallback &timing = {}) const;
    static void requireContentPath(const QString &path);
    MorvaneProjectBundle contentOfParts(const QByteArray &archive,
        const QList<QList<MorvaneProjectBundle::Entry>> &parts,
        MrvZipArchive::Built *opened = nullptr) const;
    // How many bytes from the start of a file of `fileSize` bytes decodeContent needs, given the
    // first kSectionTableEnd of them (or all, if fewer): a version 2 file's content section ends
    // there, and the history after it is not read. Runs the header and section table checks, in
    // their order, against the whole length, so the beginning then decodes exactly as the whole
    // file would.
    static qint64 contentExtent(const QByteArray &head, qint64 fileSize);
    // Where the history section of a file of `fileSize` bytes begins, given its first
    // kSectionTableEnd bytes; none for a version 1 file. Runs the same checks as contentExtent.
    static std::optional<qint64> historyOffset(const QByteArray &head, qint64 fileSize);
    // Opens a history section read on its own (see historyOffset) under the file's own header.
    MorvaneProjectBundle openHistorySection(
        const QByteArray &fileHeader, const QByteArray &section, const ProjectKey &key) const;
    // The same, unpacked into `folder` without ever holding the plain archive: it is decrypted
    // into a private file in the folder, and nothing is unpacked before the whole section has
    // verified and every entry has been checked.
    void restoreHistorySection(const QByteArray &fileHeader, const QByteArray &section,
        const ProjectKey &key, const QString &folder) const;
    // None for a version 1 file, whose history is inside its one section.
    std::optional<MorvaneProjectBundle> decodeHistory(
        const QByteArray &file, const ProjectKey &key) const;
    // The stored version after checking only the length (12) and the magic.
    int formatVersionOf(const QByteArray &file) const;

    // Building blocks for a packing that keeps a sealed history section: a section is bound to the
    // header and its index, so a history section sealed under this codec's header and a key can
    // be carried into any later file with the same key byte for byte.
    static QByteArray header();
    // Checks the paths (each must belong to `section`), builds the ZIP in place and seals it,
    // bound to `fileHeader` (empty: this codec's header).
    QByteArray sealSection(const QList<MorvaneProjectBundle::Entry> &entries, Section section,
        const ProjectKey &key, const QByteArray &fileHeader = {}) const;
    // The same, copying from `previous` the compressed entries whose bytes did not change;
    // `built` receives the new archive, for the next sealing. `ahead`, when it seals under the
    // same header and section, is the encryption of `previous.archive` begun earlier (sealAhead).
    // The building of the archive is told to `deflating` as it goes.
    QByteArray sealSection(const QList<MorvaneProjectBundle::Entry> &entries, Section section,
        const ProjectKey &key, const QByteArray &fileHeader, const MrvZipArchive::Built &previous,
        MrvZipArchive::Built &built, MrvSectionCipher::Ahead *ahead = nullptr,
        const MrvZipArchive::Deflating &deflating = {}) const;
    // Begins encrypting what a section about to be sealed very likely begins with, as soon as
    // the caller knows it: the archive `previous` changes where it lies, so its entries stay
    // where they are except those of the files at `changing`, which go to its end.
    static std::unique_ptr<MrvSectionCipher::Ahead> sealAhead(const QByteArray &previous,
        const QSet<QString> &changing, Section section, const ProjectKey &key,
        const QByteArray &fileHeader = {});
    // The same under this codec's header, copying from the archive `earlier` the compressed
    // entries of the paths in `copied` (their bytes in `entries` are not used).
    QByteArray sealSection(const QList<MorvaneProjectBundle::Entry> &entries, Section section,
        const ProjectKey &key, const QByteArray &earlier, const QSet<QString> &copied) const;
    // The header (empty: this codec's) and the content section's length: what comes before the
    // content section. A file keeps another header only to carry a history section bound to it.
    static QByteArray sectionTable(qsizetype contentSectionSize, const QByteArray &fileHeader = {});
    static QByteArray assemble(const QByteArray &contentSection, const QByteArray &historySection);
    // Whether a history section stored under `fileHeader` can be carried into a file this codec
    // writes: only under the very same header bytes.
    static bool canCarryHistoryFrom(const QByteArray &fileHeader);
    // Throws MrvFormatException when the content lacks "manifest.json" or a path is not allowed.
    static void validateForWriting(const MorvaneProjectBundle &bundle);
};

} // namespace morvane
