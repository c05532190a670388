/*
 * Translates between colour values and named highlights through one table. On the way out a colour
 * is first brought to six upper-case digits and then compared for equality, with no measure of
 * distance. The way back gives only a row's main colour, so FFD700 goes out as yellow and returns
 * as FFFF00.
 */
#include "features/word/domain/docx_highlight.h"

#include "core/model/morvane_marks.h"

#include <array>

namespace morvane {
namespace {

struct Highlight
{
    const char16_t *name;
    const char16_t *colour; // the colour a name reads back as
    const char16_t *alias; // a second colour written with the same name, or empty
};

// Digits are kept in upper case because the comparison is case-sensitive. No colour stands in two
// places, so the order of the rows does not affect the result.
constexpr std::array<Highlight, 16> kHighlights { {
    { u"yellow", u"FFFF00", u"FFD700" },
    { u"green", u"00FF00", u"90EE90" },
    { u"cyan", u"00FFFF", u"E0FFFF" },
    { u"magenta", u"FF00FF", u"FF69B4" },
    { u"blue", u"0000FF", u"4169E1" },
    { u"red", u"FF0000", u"DC143C" },
    { u"darkBlue", u"000080", u"" },
    { u"darkCyan", u"008080", u"" },
    { u"darkGreen", u"008000", u"" },
    { u"darkMagenta", u"800080", u"" },
    { u"darkRed", u"800000", u"" },
    { u"darkYellow", u"808000", u"" },
    { u"darkGray", u"808080", u"" },
    { u"lightGray", u"C0C0C0", u"D3D3D3" },
    { u"black", u"000000", u"" },
    { u"white", u"FFFFFF", u"" },
} };

} // namespace

std::optional<QString> docxColourDigits(QStringView colourValue)
{
    const std::optional<QColor> colour = MorvaneMarks::parseColour(colourValue);
    if (!colour)
        return std::nullopt;
    // Each channel is padded to two digits, so red 10 gives "0A" and the result is six characters
    // long.
    return QString::asprintf("%02X%02X%02X", colour->red(), colour->green(), colour->blue());
}

QString docxHighlightName(QStringView colourValue)
{
    // Text that does not parse as a colour is still compared, in upper case as it stands, and ends
    // as yellow if no row equals it.
    const QString digits = docxColourDigits(colourValue).value_or(colourValue.toString().toUpper());
    for (const Highlight &highlight : kHighlights) {
        // The check of the alias's first character skips the second comparison for rows with one
        // colour.
        if (digits == QStringView(highlight.colour)
            || (*highlight.alias && digits == QStringView(highlight.alias)))
            return QString::fromUtf16(highlight.name);
    }
    return QStringLiteral("yellow");
}

std::optional<QString> docxHighlightColour(QStringView name)
{
    for (const Highlight &highlight : kHighlights) {
        // The name must match in case too: "darkBlue" gives 000080, "darkblue" gives none.
        if (name == QStringView(highlight.name))
            return QString::fromUtf16(highlight.colour);
    }
    return std::nullopt;
}

} // namespace morvane
