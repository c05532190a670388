#include "features/editor/domain/page_breaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

PageLayoutPlan PageBreaks::plan(const QList<BlockExtent> &extents, const PageGeometry &geometry)
{
    const double contentHeight = geometry.contentHeight();
    if (extents.isEmpty() || !(contentHeight > 0))
        return PageLayoutPlan();
    // From one page's top to the next one's in the stacked view.
    const double pitch = geometry.height() + geometry.pageGap();
    // Far more pages than any book; keeps a wild height from overflowing the page number.
    constexpr double kMaxAdvance = 1073741824.0;

    QHash<QString, double> spacers;
    QHash<QString, int> pages;
    QStringList order;
    QSet<QString> oversized;
    pages.reserve(extents.size());
    order.reserve(extents.size());
    qint64 page = 0;
    double used = 0;
    for (const BlockExtent &extent : extents) {
        if (extent.height() > contentHeight)
            oversized.insert(extent.id());
        const bool breaks = used > 0
            && (extent.pageBreakBefore() || used + extent.height() > contentHeight);
        if (breaks) {
            // After a block taller than a page `used` spans several pitches, and the break skips
            // the pages that block covered.
            const double advance = std::clamp(std::ceil(used / pitch), 1.0, kMaxAdvance);
            page += qint64(advance);
            const double spacer = advance * pitch - used;
            if (std::isfinite(spacer) && spacer > 0)
                spacers.insert(extent.id(), spacer);
            used = extent.height();
        } else {
            used += extent.height();
        }
        const qsizetype known = pages.size();
        pages.insert(extent.id(), int(std::min<qint64>(page, std::numeric_limits<int>::max())));
        if (pages.size() > known)
            order.append(extent.id());
    }
    const int pageCount = int(std::min<qint64>(page + 1, std::numeric_limits<int>::max()));
    return PageLayoutPlan(pageCount, spacers, order, pages, oversized);
}

} // namespace morvane
