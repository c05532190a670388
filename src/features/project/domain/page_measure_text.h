// Page measures as the author reads and types them: stored in millimetres, shown and entered in
// the page setup's display unit.
#pragma once

#include "core/model/page_setup.h"
#include "core/model/page_units.h"

#include <QString>

#include <optional>

namespace morvane {

// One decimal from 10 units up, two below, trailing zeros dropped: 210 mm in millimetres is
// "210", 25 mm in inches "0.98", 20 mm in centimetres "2".
QString formatPageMeasure(double millimeters, PageUnits units);

// The typed text in millimetres; a comma counts as the decimal point. Nothing for text that is
// not a number above zero, or that makes a side longer than any stored page may be: such a page
// would not scroll, and the book would forget it when opened again.
std::optional<double> parsePageMeasure(const QString &text, PageUnits units);

// False when the margins leave 10 mm or less for text in either direction.
bool pageLeavesRoomForText(const PageSetup &setup);

} // namespace morvane
