#include "core/ui/morvane_card_placement.h"

#include <algorithm>

namespace morvane {
namespace {

int placeOnAxis(int position, int extent, int available)
{
    if (position + extent > available - kCardEdgeMargin)
        position -= extent;
    // A card larger than the area goes to the margin; std::clamp would need low <= high.
    const int highest = std::max(kCardEdgeMargin, available - extent - kCardEdgeMargin);
    return std::clamp(position, kCardEdgeMargin, highest);
}

} // namespace

QPoint placeMorvaneCard(QSize card, QPoint point, QSize area)
{
    return { placeOnAxis(point.x(), card.width(), area.width()),
        placeOnAxis(point.y(), card.height(), area.height()) };
}

} // namespace morvane
