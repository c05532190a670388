#include "features/project/infrastructure/history_section.h"

#include "core/base/log.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

#include <QRegularExpression>

namespace morvane {
namespace {

// The plain archive of `previous`, or empty when there is none this key opens.
QByteArray previousArchive(const SealedHistory &previous, const ProjectKey &key)
{
    if (previous.isEmpty() || previous.keyDigest != SealedHistory::digestOf(key))
        return {};
    const QByteArray header
        = previous.fileHeader.isEmpty() ? MrvContainerCodec::header() : previous.fileHeader;
    try {
        return MrvSectionCipher::open(
            previous.section, key, header + char(MrvContainerCodec::Section::history));
    } catch (const std::exception &e) {
        qCWarning(lcProject).noquote()
            << "Прежняя история не открылась, она упаковывается заново: "
                + QString::fromUtf8(e.what());
        return {};
    }
}

} // namespace

bool HistorySection::isContentAddressed(const QString &path)
{
    static const QRegularExpression named(QStringLiteral(
        "^\\.git/objects/(?:[0-9a-f]{2}/[0-9a-f]{38}(?:[0-9a-f]{24})?"
        "|pack/pack-[0-9a-f]{40}(?:[0-9a-f]{24})?\\.(?:pack|idx|rev))$"));
    return named.match(path).hasMatch();
}

QByteArray HistorySection::seal(
    const ProjectWorkspace &workspace, const ProjectKey &key, const SealedHistory &previous)
{
    const QByteArray earlier = previousArchive(previous, key);
    QSet<QString> held;
    if (!earlier.isEmpty()) {
        try {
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
              if (!held.contains(path) || !isContentAddressed(path))
                  return false;
              copied.insert(path);
              return true;
          });
    return MrvContainerCodec().sealSection(
        bundle.entries(), MrvContainerCodec::Section::history, key, earlier, copied);
}

} // namespace morvane
