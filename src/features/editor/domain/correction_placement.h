// Where a correction card beside a block fits: as tall as the block, cut at the bottom of the
// page's text area, and not drawn when less than the card's minimum would remain.
#pragma once

#include "core/model/page_geometry.h"
#include "features/editor/domain/correction_bounds.h"

#include <optional>

namespace morvane {

class CorrectionPlacement
{
public:
    // `blockTop` is in the stacked view of pages; none when the top lies in a margin or a gap,
    // or the room left is below `minimumHeight`.
    static std::optional<CorrectionBounds> forBlock(const PageGeometry &geometry,
        double blockTop, double blockHeight, double minimumHeight);
};

} // namespace morvane
