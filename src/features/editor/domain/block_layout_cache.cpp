#include "features/editor/domain/block_layout_cache.h"

#include <algorithm>
#include <utility>

namespace morvane {

namespace {

// How many characters of `now` a layout of `was` holds as they are: those before an edit and
// those after it.
qsizetype sharedText(const QString &was, const QString &now)
{
    const qsizetype shorter = std::min(was.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < shorter && was.at(prefix) == now.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && was.at(was.size() - 1 - suffix) == now.at(now.size() - 1 - suffix))
        ++suffix;
    return prefix + suffix;
}

} // namespace

void BlockLayoutCache::setTypesetting(const ManuscriptTypography &typography, double width)
{
    if (typography == m_typography && width == m_width)
        return;
    m_typography = typography;
    m_width = width;
    m_layouts.clear();
    m_steps.reset();
    m_offered.clear();
}

void BlockLayoutCache::offerForBlocksPutIn(QList<std::shared_ptr<const BlockLayout>> layouts)
{
    layouts.removeAll(nullptr);
    m_offered = std::move(layouts);
}

std::shared_ptr<const BlockLayout> BlockLayoutCache::layoutOf(const MorvaneBlock &block)
{
    auto it = m_layouts.find(block.id());
    if (it != m_layouts.end() && it.value()->block().isSameAs(block))
        return it.value();
    // An edit of a block laid out before lays out only the lines it can have changed. A block
    // that holds little of its own layout's text (a paragraph Enter cut off, or one joined onto
    // a short one) takes its lines from an offered layout holding most of it.
    const BlockLayout *from = it != m_layouts.end() ? it.value().get() : nullptr;
    const QString &text = block.text();
    qsizetype shared = from ? sharedText(from->block().text(), text) : 0;
    if (2 * shared < text.size()) {
        for (const std::shared_ptr<const BlockLayout> &offered : std::as_const(m_offered)) {
            const qsizetype holds = sharedText(offered->block().text(), text);
            if (holds > shared && 2 * holds >= text.size()) {
                from = offered.get();
                shared = holds;
            }
        }
    }
    auto layout = from && shared > 0 ? BlockLayout::rebuild(*from, block, m_typography)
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
