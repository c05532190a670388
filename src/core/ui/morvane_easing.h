// The two curves the interface moves along: ease-out-cubic (0.215, 0.61, 0.355, 1) for scrolls and
// sheets, ease-out (0, 0, 0.58, 1) for short nudges and fades; and the fade a sheet comes in with.
#pragma once

#include <QEasingCurve>

class QWidget;

namespace morvane {

QEasingCurve easeOutCubic();
QEasingCurve easeOut();

// Shows `widget` at `opacity` (0 … 1) through an opacity effect while it moves; at 1 the effect is
// dropped, so that the widget at rest paints directly, without the cost of an effect.
void setMotionOpacity(QWidget &widget, double opacity);

} // namespace morvane
