#include "features/editor/domain/block_layout_cache.h"

#include <utility>

namespace morvane {

void BlockLayoutCache::setTypesetting(const ManuscriptTypography &typography, double width)
{
    if (typography == m_typography && width == m_width)
        return;
    m_typography = typography;
    m_width = width;
    m_layouts.clear();
    m_steps.reset();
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

bool BlockLayoutCache::layOutBy(const MorvaneBlock &block, const QDeadlineTimer &deadline)
{
    // A block laid out before, in this value or another, is made at once: an edit lays out only
    // the lines it can have changed.
    if (m_layouts.contains(block.id())) {
        m_steps.reset();
        layoutOf(block);
        return true;
    }
    if (!m_steps || !m_steps->block().isSameAs(block))
        m_steps = std::make_shared<BlockLayout::Steps>(block, m_typography, m_width);
    if (!m_steps->advance(deadline))
        return false;
    const std::shared_ptr<const BlockLayout> layout = std::exchange(m_steps, {})->layout();
    ++m_builds;
    m_linesLaidOut += layout->laidOutLines();
    m_layouts.insert(block.id(), layout);
    return true;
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
