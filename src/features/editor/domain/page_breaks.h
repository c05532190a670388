// Page planning: from the height of every block and the page geometry, the page each block starts
// on and the space to insert before it. A pure function, run by the page editor over estimated
// heights and by the paginated canvas over measured ones.
#pragma once

#include "core/model/page_geometry.h"
#include "features/editor/domain/block_extent.h"
#include "features/editor/domain/page_layout_plan.h"

#include <QList>

namespace morvane {

class PageBreaks
{
public:
    // The placing of one block after another: where the next block starts and how much of its
    // page is used after it. plan() is this over every block; a plan kept between edits runs it
    // over the changed blocks only.
    struct Cursor
    {
        qint64 page = 0;
        double used = 0;

        // Places a block; afterwards `page` is the page it starts on.
        void place(double height, bool pageBreakBefore, double contentHeight, double pitch);
        // The pages from `page` on that what is placed there takes: one, or every page a block
        // taller than a page is drawn on. The next break goes past them, and after the last
        // block they end the chapter.
        qint64 pagesTaken(double pitch) const;
        bool operator==(const Cursor &) const = default;
    };

    // A block starts a new page when it does not fit into what is left of the page, or when it
    // carries a page break and something is already on the page. The chapter ends after the
    // pages its last block takes, all of them when it is taller than a page. An empty chapter,
    // or a page without room for text, gives the one-page plan.
    static PageLayoutPlan plan(const QList<BlockExtent> &extents, const PageGeometry &geometry);
};

} // namespace morvane
