/*
 * Turns the book's typography into the type of one block, and that type into a QFont. forBlock
 * converts point sizes to pixels, fills a style with body-text values and then lets the block's
 * type override some of them; font() goes back from pixels to points when a QFont is needed.
 * blockAlignment stands apart from both and reads the block's own metadata.
 */
#include "features/editor/domain/block_text_style.h"

#include "core/model/morvane_block_keys.h"

#include <nlohmann/json.hpp>

namespace morvane {

namespace {

const QString kManuscriptFamily = QStringLiteral("Literata");
const QString kLabelFamily = QStringLiteral("Inter");

double pointsToPixels(double points)
{
    return points * 96.0 / 72.0;
}

} // namespace

QFont BlockTextStyle::font() const
{
    QFont font(family);
    // QFont takes whole pixels only; a point size keeps the fraction (a heading is 30.96 px), and
    // the layouts are made for a 96-dpi device, where a point is exactly 4/3 px.
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

BlockTextStyle BlockTextStyle::forBlock(
    MorvaneBlockType type, const ManuscriptTypography &typography)
{
    const double f = pointsToPixels(typography.fontSizePt());
    BlockTextStyle style;
    style.family = kManuscriptFamily;
    style.pixelSize = f;
    style.weight = 500;
    style.colour = QColor(0x27, 0x27, 0x25);
    style.lineHeight = typography.lineHeight();
    // The em is the body size: 0.02 em at 18 px gives 0.36 px. A heading keeps this value, since
    // its larger size is set only afterwards.
    style.letterSpacing = typography.letterSpacingEm() * f;
    style.bottomPadding = pointsToPixels(typography.paragraphSpacingPt());
    switch (type) {
    case MorvaneBlockType::chapterLabel:
        style.family = kLabelFamily;
        style.pixelSize = f * 0.78;
        style.weight = 700;
        // Spacing and padding are fixed pixels here, so unlike the label's text they do not grow
        // with the book's font size.
        style.letterSpacing = 1.8;
        style.bottomPadding = 18;
        break;
    case MorvaneBlockType::heading:
        style.pixelSize = f * 1.72;
        style.weight = 700;
        style.lineHeight = 1.2;
        style.bottomPadding = 26;
        break;
    case MorvaneBlockType::blockquote:
        style.colour = QColor(0x5F, 0x5F, 0x5B);
        style.italic = true;
        break;
    case MorvaneBlockType::paragraph:
    case MorvaneBlockType::unorderedListItem:
    case MorvaneBlockType::orderedListItem:
        break;
    }
    return style;
}

DocumentTextAlignment blockAlignment(const MorvaneBlock &block)
{
    const Json &value = block.metadata().value(MorvaneBlockKeys::kTextAlign);
    if (!value.is_string())
        return DocumentTextAlignment::left;
    // get<std::string>() needs a JSON string, hence the type check before it.
    const auto alignment = documentTextAlignmentFromName(value.get<std::string>());
    return alignment.value_or(DocumentTextAlignment::left);
}

} // namespace morvane
