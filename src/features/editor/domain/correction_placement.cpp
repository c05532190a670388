/*
 * Folds a block's top into an offset within its own page, then sizes the card from the text area
 * left below it.
 */
#include "features/editor/domain/correction_placement.h"

#include <cmath>

namespace morvane {

std::optional<CorrectionBounds> CorrectionPlacement::forBlock(const PageGeometry &geometry,
    double blockTop, double blockHeight, double minimumHeight)
{
    const double contentHeight = geometry.contentHeight();
    const double pitch = geometry.height() + geometry.pageGap();
    if (!(contentHeight > 0) || !(pitch > 0))
        return std::nullopt;
    // With a pitch of 1000 a top of 2300 gives 300; fmod keeps the sign, so -100 stays -100 and
    // becomes 900.
    double offset = std::fmod(blockTop, pitch);
    if (offset < 0)
        offset += pitch;
    if (offset < 0 || offset > contentHeight)
        return std::nullopt;
    const double available = contentHeight - offset;
    if (available < minimumHeight)
        return std::nullopt;
    return CorrectionBounds(blockHeight < available ? blockHeight : available, available);
}

} // namespace morvane
