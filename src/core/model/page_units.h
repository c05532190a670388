// The unit in which the author sees and types page measures; stored sizes stay in millimetres.
#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace morvane {

// The order is the index.
enum class PageUnits { millimeters, centimeters, inches, points };

inline constexpr int kPageUnitsCount = 4;

const char *pageUnitsName(PageUnits units);
std::optional<PageUnits> pageUnitsFromName(std::string_view name);
// "мм", "см", "дюйм", "пт".
QString pageUnitsLabel(PageUnits units);
// A value typed in this unit times this number is millimetres.
double millimetersPerUnit(PageUnits units);

} // namespace morvane
