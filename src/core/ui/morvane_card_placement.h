// Where a pop-up card of a given size goes for a point inside an area: beside the point when it
// fits, flipped to the other side when it would cross the far edge, and never closer than 8 px
// to any edge.
#pragma once

#include <QPoint>
#include <QSize>

namespace morvane {

inline constexpr int kCardEdgeMargin = 8;

// The top-left corner of a `card` opened at `point` inside an area of `area`.
QPoint placeMorvaneCard(QSize card, QPoint point, QSize area);

} // namespace morvane
