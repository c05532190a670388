// The two curves the interface moves along: ease-out-cubic (0.215, 0.61, 0.355, 1) for scrolls and
// sheets, ease-out (0, 0, 0.58, 1) for short nudges and fades.
#pragma once

#include <QEasingCurve>

namespace morvane {

QEasingCurve easeOutCubic();
QEasingCurve easeOut();

} // namespace morvane
