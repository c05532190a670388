#include "features/editor/domain/page_measure_key.h"

#include "core/base/content_digest.h"
#include "core/model/morvane_block_type.h"
#include "features/editor/domain/block_text_style.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRawFont>

#include <nlohmann/json.hpp>

namespace morvane {

namespace {

// Raised when the way pages are planned changes in a way the program's identity would not show.
constexpr qint64 kPlanningRule = 2;

void addMetadata(ContentDigest &digest, const MorvaneMetadata &metadata)
{
    if (metadata.isEmpty()) {
        digest.add(qint64(0));
        return;
    }
    digest.add(QByteArrayView(metadata.toJson().dump()));
}

// The font a style is set in as the font database resolves it: another version of a typeface,
// or another typeface standing in for a missing one, names itself differently here.
void addResolvedFont(ContentDigest &digest, QFont font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    digest.add(raw.familyName()).add(raw.styleName()).add(raw.fontTable("head"));
}

QByteArray workOutIdentity()
{
    ContentDigest digest;
    digest.add(kPlanningRule).add(QByteArrayView(qVersion()));
    // A program rebuilt is another program, whatever version it calls itself.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    digest.add(program.absoluteFilePath())
        .add(program.size())
        .add(program.lastModified().toMSecsSinceEpoch());
    // The bundled typefaces, byte for byte.
    QStringList fonts;
    QDirIterator files(QStringLiteral(":/fonts"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        fonts.append(files.next());
    fonts.sort();
    for (const QString &path : std::as_const(fonts)) {
        QFile file(path);
        digest.add(path).add(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    for (const MorvaneBlockType type : { MorvaneBlockType::paragraph, MorvaneBlockType::heading }) {
        const QFont font = BlockTextStyle::forBlock(type, ManuscriptTypography()).font();
        for (const bool bold : { false, true }) {
            for (const bool italic : { false, true }) {
                QFont variant = font;
                if (bold)
                    variant.setWeight(QFont::Bold);
                variant.setItalic(italic);
                addResolvedFont(digest, variant);
            }
        }
    }
    return digest.result();
}

} // namespace

const QByteArray &measurementIdentity()
{
    static const QByteArray identity = workOutIdentity();
    return identity;
}

namespace {

// What every key of one page look starts with. `kind` keeps a key made of a chapter's blocks and
// one made of its file apart.
void addLook(ContentDigest &digest, qint64 kind, const DocumentAppearance &appearance,
    const PageGeometry &geometry)
{
    digest.add(QByteArrayView(measurementIdentity())).add(kind);
    const PageGeometry canvas = geometryForCanvas(geometry, appearance);
    for (const double value : { canvas.width(), canvas.height(), canvas.marginLeft(),
             canvas.marginTop(), canvas.marginRight(), canvas.marginBottom(), canvas.pageGap() })
        digest.add(value);
    digest.add(QByteArrayView(appearance.toJson().dump()));
}

constexpr qint64 kOfBlocks = 0;
constexpr qint64 kOfFile = 1;

} // namespace

QByteArray pageMeasureKey(const MorvaneDocument &document, const DocumentAppearance &appearance,
    const PageGeometry &geometry)
{
    ContentDigest digest;
    addLook(digest, kOfBlocks, appearance, geometry);
    const QList<MorvaneBlock> &blocks = document.blocks();
    digest.add(qint64(blocks.size()));
    for (const MorvaneBlock &block : blocks) {
        digest.add(block.id()).add(qint64(block.type()));
        addMetadata(digest, block.metadata());
        digest.add(qint64(block.runs().size()));
        for (const MorvaneTextRun &run : block.runs()) {
            digest.add(run.text()).add(qint64(run.marks().size()));
            for (const QString &mark : run.marks())
                digest.add(mark);
            addMetadata(digest, run.metadata());
        }
    }
    return digest.result();
}

QByteArray pageMeasureKeyOfFile(
    QByteArrayView chapterFile, const DocumentAppearance &appearance, const PageGeometry &geometry)
{
    ContentDigest digest;
    addLook(digest, kOfFile, appearance, geometry);
    digest.add(chapterFile);
    return digest.result();
}

} // namespace morvane
