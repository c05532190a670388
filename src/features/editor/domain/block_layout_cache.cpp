#include "features/editor/domain/block_layout_cache.h"

namespace morvane {

void BlockLayoutCache::setTypesetting(const ManuscriptTypography &typography, double width)
{
    if (typography == m_typography && width == m_width)
        return;
    m_typography = typography;
    m_width = width;
    m_layouts.clear();
}

std::shared_ptr<const BlockLayout> BlockLayoutCache::layoutOf(const MorvaneBlock &block)
{
    auto it = m_layouts.find(block.id());
    if (it != m_layouts.end() && it.value()->block().isSameAs(block))
        return it.value();
    // An edit of a block laid out before lays out only the lines it can have changed.
    auto layout = it != m_layouts.end() ? BlockLayout::rebuild(*it.value(), block, m_typography)
                                        : BlockLayout::build(block, m_typography, m_width);
    ++m_builds;
    m_linesLaidOut += layout->laidOutLines();
    m_layouts.insert(block.id(), layout);
    return layout;
}

void BlockLayoutCache::retainOnly(const QSet<QString> &blockIds)
{
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (blockIds.contains(it.key()))
            ++it;
        else
            it = m_layouts.erase(it);
    }
}

} // namespace morvane
