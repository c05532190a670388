/*
 * Keeps the paper sizes in a table indexed by PageFormat and searches it backwards to name a given
 * size.
 */
#include "core/model/page_format.h"

#include <array>
#include <cmath>

namespace morvane {
namespace {

struct FormatSize
{
    double width;
    double height;
};

// Rows follow the PageFormat order, as the lookups index without a check. A row left out would be
// filled with zeros, not reported.
constexpr std::array<FormatSize, kPageFormatCount> kSizes = { {
    { 210.0, 297.0 },
    { 215.9, 279.4 },
    { 215.9, 355.6 },
    { 152.4, 228.6 },
    { 0.0, 0.0 },
} };

constexpr double kMatchTolerance = 0.5;

} // namespace

QString pageFormatLabel(PageFormat format)
{
    switch (format) {
    case PageFormat::a4:
        return QStringLiteral("A4");
    case PageFormat::letter:
        return QStringLiteral("Letter (ANSI A)");
    case PageFormat::legal:
        return QStringLiteral("Legal");
    case PageFormat::sixByNine:
        return QStringLiteral("6″ × 9″");
    case PageFormat::custom:
        return QStringLiteral("Свой размер");
    }
    return {};
}

double pageFormatWidthMm(PageFormat format)
{
    return kSizes[std::size_t(format)].width;
}

double pageFormatHeightMm(PageFormat format)
{
    return kSizes[std::size_t(format)].height;
}

// Both differences must be strictly under 0.5: 210.3 x 297 is A4, 210.5 x 297 is custom. Letter
// and Legal share a width, so the height decides between them.
PageFormat pageFormatMatching(double widthMm, double heightMm)
{
    for (int i = 0; i < kPageFormatCount; ++i) {
        const auto format = PageFormat(i);
        if (format == PageFormat::custom)
            break;
        if (std::abs(pageFormatWidthMm(format) - widthMm) < kMatchTolerance
            && std::abs(pageFormatHeightMm(format) - heightMm) < kMatchTolerance)
            return format;
    }
    return PageFormat::custom;
}

} // namespace morvane
