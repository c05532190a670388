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
    m_entries = {};
    m_entryRows.clear();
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
    putEntry(block, shown->lines());
    m_layouts.insert(block.id(), shown);
    use(block.id(), block.length());
}

std::shared_ptr<const BlockLayout> BlockLayoutCache::layoutOf(const MorvaneBlock &block)
{
    // Another value of a block whose rest is being laid out is made from its whole layout.
    if (m_rest && m_rest->block().id() == block.id() && !m_rest->block().isSameAs(block))
        finishRest();
    const Entry *entry = findEntry(block.id());
    if (entry && entry->block.isSameAs(block))
        return cached(block.id());
    // An edit of a block whose layout is held lays out only the lines it can have changed. A
    // block that holds little of its own layout's text (a paragraph Enter cut off, or one joined
    // onto a short one) takes its lines from an offered layout holding most of it.
    const std::shared_ptr<const BlockLayout> before = entry ? m_layouts.value(block.id()) : nullptr;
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
    const Entry *entry = findEntry(block.id());
    if (entry && entry->block.isSameAs(block))
        return linesOf(*entry);
    return layoutOf(block)->lines();
}

bool BlockLayoutCache::layOutBy(const MorvaneBlock &block, const QDeadlineTimer &deadline)
{
    // A block laid out before, in this value or another, is made at once: an edit lays out only
    // the lines it can have changed.
    if (findEntry(block.id())) {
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
    const Entry *entry = findEntry(blockId);
    if (!entry)
        return nullptr;
    std::shared_ptr<const BlockLayout> layout = m_layouts.value(blockId);
    if (!layout) {
        // Let go of: made again whole, which gives the lines it had whichever way it was made.
        layout = BlockLayout::build(entry->block, m_typography, m_width);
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
    const Entry *entry = findEntry(blockId);
    if (!entry)
        return std::nullopt;
    return linesOf(*entry);
}

void BlockLayoutCache::forget(const QString &blockId)
{
    if (m_rest && m_rest->block().id() == blockId)
        m_rest.reset();
    removeEntry(blockId);
    m_layouts.remove(blockId);
    dropHeld(blockId);
}

void BlockLayoutCache::retainOnly(const QSet<QString> &blockIds)
{
    if (m_rest && !blockIds.contains(m_rest->block().id()))
        m_rest.reset();
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const Entry &entry) { return !blockIds.contains(entry.block.id()); });
    if (m_entries.size() != before) {
        m_entryRows.clear();
        m_entryRows.reserve(m_entries.size());
        for (qsizetype row = 0; row < m_entries.size(); ++row)
            m_entryRows.assign(m_entries.at(row).block.id(), int(row),
                [&](int held) { return QStringView(m_entries.at(held).block.id()); });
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
    putEntry(block, layout->lines());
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

const BlockLayoutCache::Entry *BlockLayoutCache::findEntry(const QString &blockId) const
{
    const int row = m_entryRows.find(
        blockId, [this](int held) { return QStringView(m_entries.at(held).block.id()); });
    return row >= 0 ? &m_entries.at(row) : nullptr;
}

void BlockLayoutCache::putEntry(const MorvaneBlock &block, const BlockLines &lines) const
{
    const auto idOf = [this](int held) { return QStringView(m_entries.at(held).block.id()); };
    const int row = m_entryRows.find(block.id(), idOf);
    if (row >= 0) {
        m_entries[row] = entryOf(block, lines);
        return;
    }
    // Grown by a sixteenth, not doubled: every block of a chapter is laid out once it opens, and
    // a chapter at the length limit has tens of thousands.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() + m_entries.size() / 16 + 16);
    m_entries.append(entryOf(block, lines));
    m_entryRows.assign(block.id(), int(m_entries.size() - 1), idOf);
}

void BlockLayoutCache::removeEntry(const QString &blockId)
{
    const auto idOf = [this](int held) { return QStringView(m_entries.at(held).block.id()); };
    const int row = m_entryRows.find(blockId, idOf);
    if (row < 0)
        return;
    m_entryRows.remove(blockId, row);
    // The last entry takes the place of the one let go.
    const int last = int(m_entries.size() - 1);
    if (row != last) {
        m_entryRows.move(m_entries.at(last).block.id(), last, row);
        m_entries[row] = m_entries.at(last);
    }
    m_entries.removeLast();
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
