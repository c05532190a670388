#include "features/editor/domain/page_layout_plan.h"

namespace morvane {

PageLayoutPlan::PageLayoutPlan(int pageCount, QHash<QString, double> spacerBefore,
    QStringList blockOrder, QHash<QString, int> pageOfBlock, QSet<QString> oversized)
    : m_pageCount(pageCount)
    , m_spacerBefore(std::move(spacerBefore))
    , m_blockOrder(std::move(blockOrder))
    , m_pageOfBlock(std::move(pageOfBlock))
    , m_oversized(std::move(oversized))
{ }

QList<QStringList> PageLayoutPlan::blockIdsByPage() const
{
    QList<QStringList> pages(m_pageCount);
    for (const QString &id : m_blockOrder) {
        const int page = m_pageOfBlock.value(id, -1);
        if (page >= 0 && page < m_pageCount)
            pages[page].append(id);
    }
    return pages;
}

bool operator==(const PageLayoutPlan &a, const PageLayoutPlan &b)
{
    // The order follows from the pages of a plan made by the planner; comparing it as well keeps
    // two plans of differently ordered chapters apart.
    return a.m_pageCount == b.m_pageCount && a.m_spacerBefore == b.m_spacerBefore
        && a.m_pageOfBlock == b.m_pageOfBlock && a.m_oversized == b.m_oversized
        && a.m_blockOrder == b.m_blockOrder;
}

size_t qHash(const PageLayoutPlan &plan, size_t seed) noexcept
{
    // Order-independent parts only, so that equal plans hash alike.
    return qHashMulti(seed, plan.pageCount(), plan.spacerBefore().size(),
        plan.pageOfBlock().size(), plan.oversized().size());
}

} // namespace morvane
