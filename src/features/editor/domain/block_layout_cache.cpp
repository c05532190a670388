#include "features/editor/domain/block_layout_cache.h"

#include "core/text/shared_ends.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane {

namespace {

// How many characters of `now` a layout of `was` holds as they are: those before an edit and
// those after it.
qsizetype sharedText(const QString &was, const QString &now)
{
    const SharedEnds ends = sharedEnds(was, now);
    return ends.prefix + ends.suffix;
}

// Takes a block out of a list of layouts used, and its characters out of their count.
template <typename List> void dropFrom(List &used, qsizetype &characters, const QString &blockId)
{
    // From the one used last: a frame drawing the same blocks again finds them first.
    for (qsizetype i = used.size() - 1; i >= 0; --i) {
        if (used.at(i).blockId == blockId) {
            characters -= used.at(i).characters;
            used.removeAt(i);
            return;
        }
    }
}

} // namespace

void BlockLayoutCache::setTypesetting(const ManuscriptTypography &typography, double width)
{
    if (typography == m_typography && width == m_width)
        return;
    m_typography = typography;
    m_width = width;
    clear();
}

void BlockLayoutCache::clear()
{
    m_entries.clear();
    m_looks.clear();
    m_layouts.clear();
    m_steps.reset();
    m_rest.reset();
    m_offered.clear();
    m_held.clear();
    m_heldCharacters = 0;
    m_used.clear();
    m_usedCharacters = 0;
}

void BlockLayoutCache::offerForBlocksPutIn(QList<std::shared_ptr<const BlockLayout>> layouts)
{
    layouts.removeAll(nullptr);
    // A layout holding a block's first lines alone would lend none of the rest.
    if (m_rest) {
        const QString restId = m_rest->block().id();
        for (std::shared_ptr<const BlockLayout> &layout : layouts) {
            if (layout->block().id() == restId) {
                finishRest();
                layout = held(restId);
            }
        }
        layouts.removeAll(nullptr);
    }
    m_offered = std::move(layouts);
}

bool BlockLayoutCache::layOutRestBy(const QDeadlineTimer &deadline)
{
    if (!m_rest)
        return true;
    if (!m_rest->advance(deadline))
        return false;
    keep(std::exchange(m_rest, {})->layout());
    return true;
}

void BlockLayoutCache::finishRest()
{
    if (m_rest)
        layOutRestBy(QDeadlineTimer::Forever);
}

void BlockLayoutCache::keepShown(const std::shared_ptr<const BlockLayout> &shown) const
{
    const MorvaneBlock &block = shown->block();
    m_entries.insert(block.id(), entryOf(block, shown->lines()));
    m_layouts.insert(block.id(), shown);
    use(block.id(), block.length());
}

std::shared_ptr<const BlockLayout> BlockLayoutCache::layoutOf(const MorvaneBlock &block)
{
    // Another value of a block whose rest is being laid out is made from its whole layout.
    if (m_rest && m_rest->block().id() == block.id() && !m_rest->block().isSameAs(block))
        finishRest();
    const auto it = m_entries.constFind(block.id());
    if (it != m_entries.cend() && it->block.isSameAs(block))
        return cached(block.id());
    // An edit of a block whose layout is held lays out only the lines it can have changed. A
    // block that holds little of its own layout's text (a paragraph Enter cut off, or one joined
    // onto a short one) takes its lines from an offered layout holding most of it.
    const std::shared_ptr<const BlockLayout> before
        = it != m_entries.cend() ? m_layouts.value(block.id()) : nullptr;
    const BlockLayout *from = before.get();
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
    if (from && shared > 0 && m_shownHeight > 0 && !m_rest) {
        const int shown = int(std::ceil(m_shownHeight / from->lineHeight())) + 3;
        auto steps = std::make_shared<BlockLayout::Steps>(*from, block, m_typography, shown);
        if (const std::shared_ptr<const BlockLayout> layout = steps->layout()) {
            keep(layout);
            return layout;
        }
        if (const std::shared_ptr<const BlockLayout> lines = steps->shown()) {
            m_rest = std::move(steps);
            keepShown(lines);
            return lines;
        }
        steps->advance(QDeadlineTimer::Forever);
        keep(steps->layout());
        return steps->layout();
    }
    auto layout = from && shared > 0 ? BlockLayout::rebuild(*from, block, m_typography)
                                     : BlockLayout::build(block, m_typography, m_width);
    keep(layout);
    return layout;
}

BlockLines BlockLayoutCache::linesOf(const MorvaneBlock &block)
{
    const auto it = m_entries.constFind(block.id());
    if (it != m_entries.cend() && it->block.isSameAs(block))
        return linesOf(*it);
    return layoutOf(block)->lines();
}

bool BlockLayoutCache::layOutBy(const MorvaneBlock &block, const QDeadlineTimer &deadline)
{
    // A block laid out before, in this value or another, is made at once: an edit lays out only
    // the lines it can have changed.
    if (m_entries.contains(block.id())) {
        m_steps.reset();
        linesOf(block);
        return true;
    }
    if (!m_steps || !m_steps->block().isSameAs(block))
        m_steps = std::make_shared<BlockLayout::Steps>(block, m_typography, m_width);
    if (!m_steps->advance(deadline))
        return false;
    keep(std::exchange(m_steps, {})->layout());
    return true;
}

std::shared_ptr<const BlockLayout> BlockLayoutCache::cached(const QString &blockId) const
{
    const auto it = m_entries.constFind(blockId);
    if (it == m_entries.cend())
        return nullptr;
    std::shared_ptr<const BlockLayout> layout = m_layouts.value(blockId);
    if (!layout) {
        // Let go of: made again whole, which gives the lines it had whichever way it was made.
        layout = BlockLayout::build(it->block, m_typography, m_width);
        counted(*layout);
        m_layouts.insert(blockId, layout);
    }
    use(blockId, layout->block().length());
    return layout;
}

std::shared_ptr<const BlockLayout> BlockLayoutCache::held(const QString &blockId) const
{
    return m_layouts.value(blockId);
}

std::optional<BlockLines> BlockLayoutCache::linesOfBlock(const QString &blockId) const
{
    const auto it = m_entries.constFind(blockId);
    if (it == m_entries.cend())
        return std::nullopt;
    return linesOf(*it);
}

void BlockLayoutCache::forget(const QString &blockId)
{
    if (m_rest && m_rest->block().id() == blockId)
        m_rest.reset();
    m_entries.remove(blockId);
    m_layouts.remove(blockId);
    dropHeld(blockId);
}

void BlockLayoutCache::retainOnly(const QSet<QString> &blockIds)
{
    if (m_rest && !blockIds.contains(m_rest->block().id()))
        m_rest.reset();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (blockIds.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
    m_layouts.removeIf([&](const auto &entry) { return !blockIds.contains(entry.key()); });
    for (QList<Held> *used : { &m_held, &m_used }) {
        qsizetype &characters = used == &m_held ? m_heldCharacters : m_usedCharacters;
        for (qsizetype i = used->size() - 1; i >= 0; --i) {
            if (!blockIds.contains(used->at(i).blockId)) {
                characters -= used->at(i).characters;
                used->removeAt(i);
            }
        }
    }
}

QStringList BlockLayoutCache::heldBlocks() const
{
    QStringList ids;
    for (const Held &held : m_held)
        ids.append(held.blockId);
    return ids;
}

QStringList BlockLayoutCache::usedBlocks() const
{
    QStringList ids;
    for (const Held &used : m_used)
        ids.append(used.blockId);
    return ids;
}

void BlockLayoutCache::keep(const std::shared_ptr<const BlockLayout> &layout) const
{
    counted(*layout);
    const MorvaneBlock &block = layout->block();
    m_entries.insert(block.id(), entryOf(block, layout->lines()));
    m_layouts.insert(block.id(), layout);
    use(block.id(), block.length());
}

BlockLayoutCache::Entry BlockLayoutCache::entryOf(
    const MorvaneBlock &block, const BlockLines &lines) const
{
    const std::pair<double, double> look { lines.lineHeight, lines.bottomPadding };
    qsizetype index = m_looks.indexOf(look);
    if (index < 0) {
        index = m_looks.size();
        m_looks.append(look);
    }
    return Entry { block, lines.count, int(index) };
}

BlockLines BlockLayoutCache::linesOf(const Entry &entry) const
{
    const std::pair<double, double> &look = m_looks.at(entry.look);
    return BlockLines { entry.count, look.first, look.second };
}

void BlockLayoutCache::counted(const BlockLayout &layout) const
{
    ++m_builds;
    m_linesLaidOut += layout.laidOutLines();
}

void BlockLayoutCache::use(const QString &blockId, qsizetype characters) const
{
    if (m_budget != kHoldAll) {
        dropFrom(m_held, m_heldCharacters, blockId);
        m_held.append({ blockId, characters });
        m_heldCharacters += characters;
        while (m_heldCharacters > m_budget && m_held.size() > 1) {
            const Held oldest = m_held.takeFirst();
            m_heldCharacters -= oldest.characters;
            m_layouts.remove(oldest.blockId);
            dropFrom(m_used, m_usedCharacters, oldest.blockId);
        }
    }
    if (!holdsUsedApart())
        return;
    dropFrom(m_used, m_usedCharacters, blockId);
    m_used.append({ blockId, characters, m_frame });
    m_usedCharacters += characters;
}

void BlockLayoutCache::frameDrawn()
{
    // A layout is let go whole, never its glyphs alone: Qt, shaping again the glyphs of a layout
    // it let go, places a caret after some lines' last space otherwise than in the layout as it
    // was made. Those the frame used stay whatever their length: a long paragraph Enter cut in two
    // draws both halves, and neither is laid out again for the next key.
    while (m_usedCharacters > m_usedBudget && !m_used.isEmpty()
        && m_used.constFirst().frame != m_frame) {
        const Held oldest = m_used.takeFirst();
        m_usedCharacters -= oldest.characters;
        m_layouts.remove(oldest.blockId);
        dropFrom(m_held, m_heldCharacters, oldest.blockId);
    }
    ++m_frame;
}

void BlockLayoutCache::dropHeld(const QString &blockId) const
{
    dropFrom(m_held, m_heldCharacters, blockId);
    dropFrom(m_used, m_usedCharacters, blockId);
}

} // namespace morvane
