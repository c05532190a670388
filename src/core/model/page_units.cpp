/*
 * Gives each page unit its stored name, its label on screen and its length in millimetres.
 */
#include "core/model/page_units.h"

#include "core/model/enum_names.h"

namespace morvane {
namespace {

// In PageUnits order. These names are written to the project by PageSetup::toJson(), so a renamed
// entry would make files saved earlier read as millimetres.
constexpr std::array<const char *, kPageUnitsCount> kNames
    = { "millimeters", "centimeters", "inches", "points" };

} // namespace

const char *pageUnitsName(PageUnits units)
{
    return enumName(kNames, units);
}

std::optional<PageUnits> pageUnitsFromName(std::string_view name)
{
    return enumFromName<PageUnits>(kNames, name);
}

QString pageUnitsLabel(PageUnits units)
{
    switch (units) {
    case PageUnits::millimeters:
        return QStringLiteral("мм");
    case PageUnits::centimeters:
        return QStringLiteral("см");
    case PageUnits::inches:
        return QStringLiteral("дюйм");
    case PageUnits::points:
        return QStringLiteral("пт");
    }
    return {};
}

// 36 points are 36 * 25.4 / 72 = 12.7 mm. The result is never zero, so it can also be divided by
// to convert back.
double millimetersPerUnit(PageUnits units)
{
    switch (units) {
    case PageUnits::millimeters:
        return 1.0;
    case PageUnits::centimeters:
        return 10.0;
    case PageUnits::inches:
        return 25.4;
    case PageUnits::points:
        return 25.4 / 72.0;
    }
    return 1.0;
}

} // namespace morvane
