/*
 * Turns a block into the measures it is set with, and gives the fixed styles of the title, the
 * author and the running text. A block starts as body text with its own alignment, and its type
 * then changes what differs. Besides the type, only two metadata values matter, alignment and
 * indent, and unusable ones fall back to left and to level 0. The functions keep no state.
 */
#include "features/pdf_export/domain/pdf_block_style.h"

#include "core/model/morvane_block_keys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace morvane::PdfStyles {

namespace {

constexpr double kBodySizePt = 11.5;
constexpr double kBodyLineSpacingPt = 3.2;
constexpr double kListLevelPt = 14.0;
constexpr int kDeepestListLevel = 8;
constexpr double kMarkerCellPt = 18.0;
constexpr double kQuoteIndentPt = 18.0;
constexpr double kQuoteGapPt = 12.0;

// A missing value, one that is not a string and an unknown name all end as left.
DocumentTextAlignment alignmentOf(const MorvaneBlock &block)
{
    const Json &value = block.metadata().value(MorvaneBlockKeys::kTextAlign);
    if (!value.is_string())
        return DocumentTextAlignment::left;
    const std::string name = value.get<std::string>();
    // Word documents call justified text "both".
    if (name == "both")
        return DocumentTextAlignment::justify;
    return documentTextAlignmentFromName(name).value_or(DocumentTextAlignment::left);
}

// Keeps the level within 0 and kDeepestListLevel, so that deep nesting cannot push the text off
// the page: 12 gives 8, -3 gives 0, and a fraction or a string gives 0.
int listLevel(const MorvaneBlock &block)
{
    const Json &value = block.metadata().value(MorvaneBlockKeys::kIndent);
    // Unsigned numbers also count as integers in nlohmann::json, so they are taken first: read as
    // signed, a huge one could turn negative and be clamped to 0 instead of 8.
    if (value.is_number_unsigned())
        return int(std::min<std::uint64_t>(value.get<std::uint64_t>(), kDeepestListLevel));
    if (!value.is_number_integer())
        return 0;
    return int(std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, kDeepestListLevel));
}

PdfTextStyle body()
{
    PdfTextStyle style;
    style.sizePt = kBodySizePt;
    style.lineSpacingPt = kBodyLineSpacingPt;
    return style;
}

} // namespace

PdfBlockStyle forBlock(const MorvaneBlock &block)
{
    PdfBlockStyle style;
    style.text = body();
    // Set before the switch, so that a case can override it: a chapter label is centred whatever
    // its metadata says.
    style.alignment = alignmentOf(block);
    // There is no default case; a type without one would keep plain body text with no space below.
    switch (block.type()) {
    case MorvaneBlockType::chapterLabel:
        style.text.typeface = PdfTypeface::sans;
        style.text.sizePt = 10.5;
        style.text.bold = true;
        style.text.letterSpacingPt = 1.3;
        style.text.lineSpacingPt = 0;
        style.alignment = DocumentTextAlignment::center;
        style.spaceBelowPt = 12;
        break;
    case MorvaneBlockType::heading:
        style.text.sizePt = 22;
        style.text.bold = true;
        style.text.lineSpacingPt = 3;
        style.spaceBelowPt = 18;
        break;
    case MorvaneBlockType::paragraph:
        style.spaceBelowPt = 9;
        break;
    case MorvaneBlockType::blockquote:
        style.text.italic = true;
        style.spaceBelowPt = 11;
        style.hasRule = true;
        style.ruleIndentPt = kQuoteIndentPt;
        // The text clears the rule and the gap after it: 18 + 1 + 12 = 31 pt from the left edge.
        style.textIndentPt = kQuoteIndentPt + kRuleWidthPt + kQuoteGapPt;
        break;
    case MorvaneBlockType::unorderedListItem:
    case MorvaneBlockType::orderedListItem:
        style.spaceBelowPt = 7;
        // At level 2 the marker stands at 28 pt and the text at 46 pt, so the wrapped lines can
        // align past the marker.
        style.markerIndentPt = kListLevelPt * listLevel(block);
        style.textIndentPt = style.markerIndentPt + kMarkerCellPt;
        // Items are not numbered: a numbered list is set with dashes.
        style.marker = block.type() == MorvaneBlockType::unorderedListItem ? QStringLiteral("•")
                                                                           : QStringLiteral("–");
        break;
    }
    return style;
}

PdfTextStyle title()
{
    PdfTextStyle style;
    style.sizePt = 28;
    style.bold = true;
    style.lineSpacingPt = 4;
    return style;
}

PdfTextStyle author()
{
    PdfTextStyle style;
    style.sizePt = 13;
    style.colour = kAuthorColour;
    return style;
}

// Line spacing stays at the default 0, unlike in body text.
PdfTextStyle runningText()
{
    PdfTextStyle style;
    style.typeface = PdfTypeface::sans;
    style.sizePt = kRunningTextSizePt;
    style.colour = kRunningTextColour;
    return style;
}

} // namespace morvane::PdfStyles
