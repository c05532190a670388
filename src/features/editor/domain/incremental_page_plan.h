// The page plan of the open chapter, kept from one edit to the next. A change places again only
// the blocks from the first one that is not the very same value as before, and stops as soon as
// the placing is back in step with the previous plan (the same room used on a page before the
// same block): from there on every block keeps its place, on a page shifted by as many pages as
// the change added or removed. Enter, a join or a typed letter so costs about a page, however
// long the chapter. The pages are always those PageBreaks::plan gives for the whole chapter.
#pragma once

#include "core/model/morvane_block.h"
#include "core/model/page_geometry.h"
#include "features/editor/domain/block_extent.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane {

class IncrementalPagePlan
{
public:
    // The height and page break of a block, as the planner is to take them.
    using Measure = std::function<BlockExtent(const MorvaneBlock &block)>;

    // Plans `blocks` for `geometry` (already adapted to the canvas). Blocks kept from the last
    // call as the very same values keep the heights measured then, so whatever changes the
    // measuring of an unchanged block (type, column width) must reset() first; another geometry
    // plans everything again by itself.
    void update(
        const QList<MorvaneBlock> &blocks, const PageGeometry &geometry, const Measure &measure);
    // The next update plans every block.
    void reset() { m_valid = false; }
    // The next update measures the block at `index` again, as if its value had changed: its
    // layout, first made of its first lines alone, is whole now.
    void remeasure(qsizetype index)
    {
        if (index >= 0 && index < m_placed.size())
            m_placed[index].identity = nullptr;
    }

    // The block ids of each page; a page no block starts on is empty. Never an empty list.
    const QList<QStringList> &pages() const { return m_pages; }
    // The 0-based page block `index` starts on; -1 when it is not placed.
    int pageOf(qsizetype index) const;
    // The indices of the blocks taller than a page, in order.
    QList<qsizetype> oversized() const;
    // How many blocks the last update placed (measured or moved): the cost of that update.
    qsizetype lastPlaced() const { return m_lastPlaced; }
    // Where the last update began to place anew: what lies on the pages before `page`, and on
    // `page` itself above `above` (a height of its content area), stayed where it was. None when
    // nothing changed.
    struct Remade
    {
        qint64 page = 0;
        double above = 0;
        // The last page whose content changed; -1 when every page after `page` moved (the pages
        // after the change came back in step on other page numbers, or never did).
        qint64 through = -1;
    };
    const std::optional<Remade> &lastRemade() const { return m_lastRemade; }

private:
    // One for every block of a chapter, tens of thousands at the length limit: 32 bytes.
    struct Placed
    {
        const void *identity = nullptr;
        double height = 0;
        // The cursor after the block: the page it starts on, and what is used of the page.
        double used = 0;
        qint32 page = 0;
        bool pageBreakBefore = false;
    };

    QList<Placed> m_placed;
    QList<QStringList> m_pages { QStringList() };
    PageGeometry m_geometry;
    bool m_valid = false;
    qsizetype m_lastPlaced = 0;
    std::optional<Remade> m_lastRemade;
};

} // namespace morvane
