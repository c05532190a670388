#include "features/editor/domain/incremental_page_plan.h"

#include "features/editor/domain/page_breaks.h"

#include <algorithm>
#include <limits>

namespace morvane {

void IncrementalPagePlan::update(
    const QList<MorvaneBlock> &blocks, const PageGeometry &geometry, const Measure &measure)
{
    const double contentHeight = geometry.contentHeight();
    const double pitch = geometry.height() + geometry.pageGap();
    const qsizetype count = blocks.size();
    if (blocks.isEmpty() || !(contentHeight > 0)) {
        // Nothing placed: one empty page, as the whole-chapter plan gives. The blocks are still
        // measured, so that what they are measured with is at hand as after any plan.
        for (const MorvaneBlock &block : blocks)
            measure(block);
        m_lastPlaced = 0;
        m_lastRemade = Remade {};
        m_placed.clear();
        m_pages = { QStringList() };
        m_valid = false;
        return;
    }
    if (!m_valid || !(geometry == m_geometry)) {
        m_placed.clear();
        m_geometry = geometry;
        m_valid = true;
    }

    // The blocks before `first` and the last `kept` ones are the very values planned last time.
    const qsizetype before = m_placed.size();
    qsizetype first = 0;
    while (first < count && first < before
        && blocks.at(first).identity() == m_placed.at(first).identity)
        ++first;
    if (first == count && first == before) {
        m_lastPlaced = 0;
        m_lastRemade.reset();
        return;
    }
    qsizetype kept = 0;
    while (kept < count - first && kept < before - first
        && blocks.at(count - 1 - kept).identity() == m_placed.at(before - 1 - kept).identity)
        ++kept;
    const qsizetype shift = count - before;

    const auto cursorBefore = [this](qsizetype index) {
        return index == 0
            ? PageBreaks::Cursor {}
            : PageBreaks::Cursor { m_placed.at(index - 1).page, m_placed.at(index - 1).used };
    };
    PageBreaks::Cursor cursor = cursorBefore(first);
    // Behind a block taller than a page the cursor's height spans pages: its first page is
    // counted as remade whole.
    m_lastRemade = cursor.used <= contentHeight ? Remade { cursor.page, cursor.used }
                                                : Remade { cursor.page, 0 };
    QList<Placed> placed;
    qsizetype index = first;
    for (; index < count - kept; ++index) {
        const BlockExtent extent = measure(blocks.at(index));
        cursor.place(extent.height(), extent.pageBreakBefore(), contentHeight, pitch);
        placed.append({ blocks.at(index).identity(), extent.height(), cursor.used,
            qint32(cursor.page), extent.pageBreakBefore() });
    }
    // The blocks after the change were placed before; once the cursor reaches one of them with
    // the page used as it was then, the rest follows as it did, only on other page numbers.
    qint64 pageShift = 0;
    bool inStep = false;
    for (; index < count; ++index) {
        const PageBreaks::Cursor was = cursorBefore(index - shift);
        if (cursor.used == was.used) {
            pageShift = cursor.page - was.page;
            inStep = true;
            break;
        }
        const Placed &old = m_placed.at(index - shift);
        cursor.place(old.height, old.pageBreakBefore, contentHeight, pitch);
        placed.append(
            { old.identity, old.height, cursor.used, qint32(cursor.page), old.pageBreakBefore });
    }
    m_lastPlaced = placed.size();

    // The pages from the one the first changed block follows on to the one the first block in
    // step starts on are made anew; those before stay, and those after are the old ones.
    const qint64 firstPage = first == 0 ? 0 : m_placed.at(first - 1).page;
    const qint64 oldStepPage = inStep ? m_placed.at(index - shift).page : 0;
    // The places after the change move once, by the difference, not out and back in.
    const qsizetype replaced = index - shift - first;
    // Grown by a sixteenth, not to the next power of two: the places of a chapter at the length
    // limit take a megabyte, which a doubling would make two. Blocks added one at a time still
    // reallocate only once in many.
    if (m_placed.capacity() < count)
        m_placed.reserve(count + count / 16);
    if (placed.size() > replaced)
        m_placed.insert(first + replaced, placed.size() - replaced, Placed {});
    else if (placed.size() < replaced)
        m_placed.remove(first + placed.size(), replaced - placed.size());
    std::copy(placed.cbegin(), placed.cend(), m_placed.begin() + first);
    if (pageShift != 0) {
        for (qsizetype i = index; i < count; ++i)
            m_placed[i].page += pageShift;
    }
    // Out of step to the end, the pages are made anew through the last ones the last block takes.
    const PageBreaks::Cursor end { m_placed.constLast().page, m_placed.constLast().used };
    const qint64 lastRemade
        = inStep ? m_placed.at(index).page : end.page + end.pagesTaken(pitch) - 1;
    if (inStep && pageShift == 0)
        m_lastRemade->through = lastRemade;

    QList<QStringList> pages;
    pages.reserve(qsizetype(firstPage) + qsizetype(lastRemade - firstPage + 1)
        + (inStep ? m_pages.size() - qsizetype(oldStepPage) - 1 : 0));
    pages.append(m_pages.mid(0, qsizetype(firstPage)));
    const qsizetype remadeFrom = pages.size();
    pages.resize(remadeFrom + qsizetype(lastRemade - firstPage + 1));
    qsizetype from = first;
    while (from > 0 && m_placed.at(from - 1).page == firstPage)
        --from;
    for (qsizetype i = from; i < count && m_placed.at(i).page <= lastRemade; ++i)
        pages[remadeFrom + qsizetype(m_placed.at(i).page - firstPage)].append(blocks.at(i).id());
    if (inStep)
        pages.append(m_pages.mid(qsizetype(oldStepPage) + 1));
    m_pages = std::move(pages);
}

int IncrementalPagePlan::pageOf(qsizetype index) const
{
    if (index < 0 || index >= m_placed.size())
        return -1;
    return int(std::min<qint64>(m_placed.at(index).page, std::numeric_limits<int>::max()));
}

QList<qsizetype> IncrementalPagePlan::oversized() const
{
    QList<qsizetype> indices;
    const double contentHeight = m_geometry.contentHeight();
    for (qsizetype i = 0; i < m_placed.size(); ++i) {
        if (m_placed.at(i).height > contentHeight)
            indices.append(i);
    }
    return indices;
}

} // namespace morvane
