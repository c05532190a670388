// Tooltips that open beside their widget on a chosen side (above a toolbar button, towards the
// inside of the window from a rail), on hover and on a long press, and flip to the other side
// when they would leave the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace morvane {

inline constexpr int kTooltipSpacing = 4;
inline constexpr int kTooltipDelayMs = 450;
inline constexpr int kLongPressMs = 500;

// Where a tooltip of `size` goes so that its `tooltipAnchor` point lies `spacing` px away from the
// `targetAnchor` point of `target` (both global), away from the target's centre; mirrored along
// an axis when it would not fit inside `bounds`.
QRect placeMorvaneTooltip(const QRect &target, Qt::Alignment targetAnchor,
    Qt::Alignment tooltipAnchor, QSize size, int spacing, const QRect &bounds);

// Gives `target` the label as its tooltip, shown our way. The label stays readable as the
// widget's toolTip(); Qt's own tooltip is never shown for it.
void attachMorvaneTooltip(QWidget *target, const QString &label, Qt::Alignment targetAnchor,
    Qt::Alignment tooltipAnchor, int spacing = kTooltipSpacing);

} // namespace morvane
