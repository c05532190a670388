#include "features/editor/domain/page_breaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

// Far more pages than any book; keeps a wild height from overflowing the page number.
constexpr double kMaxAdvance = 1073741824.0;

} // namespace

void PageBreaks::Cursor::place(
    double height, bool pageBreakBefore, double contentHeight, double pitch)
{
    const bool breaks = used > 0 && (pageBreakBefore || used + height > contentHeight);
    if (!breaks) {
        used += height;
        return;
    }
    page += pagesTaken(pitch);
    used = height;
}

qint64 PageBreaks::Cursor::pagesTaken(double pitch) const
{
    // After a block taller than a page `used` spans several pitches: the pages that block is
    // drawn on.
    return qint64(std::clamp(std::ceil(used / pitch), 1.0, kMaxAdvance));
}

PageLayoutPlan PageBreaks::plan(const QList<BlockExtent> &extents, const PageGeometry &geometry)
{
    const double contentHeight = geometry.contentHeight();
    if (extents.isEmpty() || !(contentHeight > 0))
        return PageLayoutPlan();
    // From one page's top to the next one's in the stacked view.
    const double pitch = geometry.height() + geometry.pageGap();

    QHash<QString, double> spacers;
    QHash<QString, int> pages;
    QStringList order;
    QSet<QString> oversized;
    pages.reserve(extents.size());
    order.reserve(extents.size());
    Cursor cursor;
    for (const BlockExtent &extent : extents) {
        if (extent.height() > contentHeight)
            oversized.insert(extent.id());
        const Cursor before = cursor;
        cursor.place(extent.height(), extent.pageBreakBefore(), contentHeight, pitch);
        if (cursor.page != before.page) {
            const double spacer = double(cursor.page - before.page) * pitch - before.used;
            if (std::isfinite(spacer) && spacer > 0)
                spacers.insert(extent.id(), spacer);
        }
        const qsizetype known = pages.size();
        pages.insert(
            extent.id(), int(std::min<qint64>(cursor.page, std::numeric_limits<int>::max())));
        if (pages.size() > known)
            order.append(extent.id());
    }
    const int pageCount = int(
        std::min<qint64>(cursor.page + cursor.pagesTaken(pitch), std::numeric_limits<int>::max()));
    return PageLayoutPlan(pageCount, spacers, order, pages, oversized);
}

} // namespace morvane
