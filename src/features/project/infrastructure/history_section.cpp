/*
 * Seals the ".git" folder into an encrypted section by one of two routes, both reusing what the
 * previous section holds. Given a file list and a previous section under the same key, the old
 * archive is decrypted and updated in one buffer, then encrypted there. Without them, or when that
 * update throws, the folder is bundled afresh and only entries named by their hash are copied from
 * the old archive. An old section that fails to open or to be read costs only this reuse.
 */
#include "features/project/infrastructure/history_section.h"

#include "core/base/log.h"
#include "core/io/system_error_text.h"
#include "core/text/after_colon.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_errors.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/mrv_zip_update.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace morvane {
namespace {

// Opening must supply the same bytes as sealing did, so an old section is opened with the header
// it was stored under; an empty header stands for the current one.
QByteArray associatedData(const QByteArray &fileHeader)
{
    return (fileHeader.isEmpty() ? MrvContainerCodec::header() : fileHeader)
        + char(MrvContainerCodec::Section::history);
}

bool opensWith(const SealedHistory &previous, const ProjectKey &key)
{
    // Comparing digests rules out a section sealed under another key before any decryption is
    // tried.
    return !previous.isEmpty() && previous.keyDigest == SealedHistory::digestOf(key);
}

// The plain archive of `previous`, or empty when there is none this key opens.
QByteArray previousArchive(const SealedHistory &previous, const ProjectKey &key)
{
    if (!opensWith(previous, key))
        return {};
    try {
        return MrvSectionCipher::open(previous.section, key, associatedData(previous.fileHeader));
    } catch (const std::exception &e) {
        qCWarning(lcProject).noquote()
            << "Прежняя история не открылась, она упаковывается заново: "
                + QString::fromUtf8(e.what());
        return {};
    }
}

// Null when the file went away after it was listed (git removed it meanwhile).
std::optional<QByteArray> readHistoryFile(const ProjectWorkspace &workspace, const QString &path)
{
    MrvZipArchive::requireAllowedPath(path);
    QFile file(workspace.absolutePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened is an error, since skipping it would leave a
        // hole in the history.
        if (!file.exists())
            return std::nullopt;
        throw MorvaneException(QStringLiteral("Не удалось прочитать «%1»: %2")
                                   .arg(path, continuedAfterColon(russianFileError(file))));
    }
    return file.readAll();
}

// The previous section's archive changed where it lies: its objects that are still there stay
// in place, and what follows them (git's own small files, then the new objects) is written anew.
// Git's small files are always written again, which keeps them at the end of the archive, so
// only the end changes from one commit to the next.
QByteArray sealByUpdate(const ProjectWorkspace &workspace, const ProjectKey &key,
    const SealedHistory &previous, const QStringList &files)
{
    // Checked before the subtraction below, which would otherwise give a negative buffer size.
    if (previous.section.size() < MrvSectionCipher::kMinimumSectionSize)
        throw MrvFormatException(mrv_messages::damagedSection());
    QByteArray plain(previous.section.size() - MrvSectionCipher::kMinimumSectionSize,
        Qt::Uninitialized);
    MrvSectionCipher::openInto(
        previous.section, key, associatedData(previous.fileHeader), plain.data());
    MrvZipUpdate update(plain);

    const QSet<QString> present(files.cbegin(), files.cend());
    QSet<QString> kept;
    const QStringList names = update.names();
    const QSet<QString> repeated = MrvZipArchive::repeatedNames(names);
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString &name = names.at(index);
        // A name held twice is not kept at all: both entries are removed, and the loop below adds
        // the file once from disk.
        if (HistorySection::isContentAddressed(name) && present.contains(name)
            && !repeated.contains(name))
            kept.insert(name);
        else
            update.remove(index);
    }
    // With one held object and ".git/HEAD" in the list, the object is skipped, while HEAD, removed
    // above, is read and added again.
    for (const QString &path : files) {
        if (kept.contains(path))
            continue;
        if (std::optional<QByteArray> bytes = readHistoryFile(workspace, path))
            update.add(path, *bytes);
    }
    // Room for the nonce and the tag is reserved here, so that the encryption below needs no
    // second buffer.
    QByteArray section
        = update.finish(MrvSectionCipher::kNonceSize, MrvSectionCipher::kTagSize).bytes;
    // Sealed under the current header, even if the previous section was opened with a different
    // one.
    MrvSectionCipher::sealInPlace(section, key, associatedData({}));
    return section;
}

} // namespace

bool HistorySection::isContentAddressed(const QString &path)
{
    // Names come to 40 hex digits (2 + 38 for a loose object) or 64 with the optional 24. Other
    // names, such as the index or references, do not match, as their content can change under the
    // same name.
    static const QRegularExpression named(QStringLiteral(
        "^\\.git/objects/(?:[0-9a-f]{2}/[0-9a-f]{38}(?:[0-9a-f]{24})?"
        "|pack/pack-[0-9a-f]{40}(?:[0-9a-f]{24})?\\.(?:pack|idx|rev))$"));
    return named.match(path).hasMatch();
}

QByteArray HistorySection::seal(const ProjectWorkspace &workspace, const ProjectKey &key,
    const SealedHistory &previous, const std::optional<QStringList> &files)
{
    if (files && opensWith(previous, key)) {
        try {
            return sealByUpdate(workspace, key, previous, *files);
        } catch (const std::exception &e) {
            qCWarning(lcProject).noquote()
                << "Историю не удалось дополнить, она упаковывается целиком: "
                    + QString::fromUtf8(e.what());
        }
    }
    const QByteArray earlier = previousArchive(previous, key);
    QSet<QString> held;
    if (!earlier.isEmpty()) {
        try {
            // If this throws, `held` stays empty and every file is packed from the folder.
            held = MrvZipArchive::fileNames(earlier);
        } catch (const std::exception &e) {
            qCWarning(lcProject).noquote()
                << "Прежняя история не прочиталась, она упаковывается заново: "
                    + QString::fromUtf8(e.what());
        }
    }
    QSet<QString> copied;
    const MorvaneProjectBundle bundle
        = workspace.toHistoryBundle([&held, &copied](const QString &path) {
              // Being held is not enough: ".git/index" may be in the old archive with outdated
              // bytes.
              if (!held.contains(path) || !isContentAddressed(path))
                  return false;
              copied.insert(path);
              return true;
          });
    // `copied` was filled while the bundle was built, so this call has to come after it; `earlier`
    // supplies those entries and the bundle the others.
    return MrvContainerCodec().sealSection(
        bundle.entries(), MrvContainerCodec::Section::history, key, earlier, copied);
}

} // namespace morvane
