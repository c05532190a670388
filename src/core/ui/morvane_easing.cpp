/*
 * Builds the two Bézier easing curves and fades a widget through an opacity effect that is
 * installed only while the opacity is below 1. The fade state lives in the widget's own graphics
 * effect, so setMotionOpacity can be called on every animation step.
 */
#include "core/ui/morvane_easing.h"

#include <QGraphicsOpacityEffect>
#include <QPointF>
#include <QWidget>

namespace morvane {

namespace {

QEasingCurve cubicBezier(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) by default; ending at (1, 1) makes progress 1 land exactly on
    // the end value.
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve easeOutCubic()
{
    return cubicBezier(QPointF(0.215, 0.61), QPointF(0.355, 1.0));
}

QEasingCurve easeOut()
{
    return cubicBezier(QPointF(0, 0), QPointF(0.58, 1));
}

void setMotionOpacity(QWidget &widget, double opacity)
{
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(widget.graphicsEffect());
    if (opacity >= 1.0) {
        if (fade)
            widget.setGraphicsEffect(nullptr);
        return;
    }
    // An effect of another kind also arrives here as null, and installing the new one makes Qt
    // delete it.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(fade);
    }
    fade->setOpacity(opacity);
}

} // namespace morvane
