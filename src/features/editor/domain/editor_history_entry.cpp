/*
 * Applies a recorded change to the live list in either direction, and folds successive rewrites of
 * one block into one entry. Applying picks the side to take out and the side to put in. With
 * nothing to take out, the place comes from the ids of the blocks before; otherwise each block to
 * take out is found and checked before the list is touched.
 */
#include "features/editor/domain/editor_history_entry.h"

#include "features/editor/domain/editor_block_list.h"

#include <algorithm>

namespace morvane {
namespace {

bool sameBlocks(const QList<MorvaneBlock> &a, const QList<MorvaneBlock> &b)
{
    // The sizes are compared first because std::equal reads as many blocks from `b` as `a` has.
    return a.size() == b.size()
        && std::equal(a.cbegin(), a.cend(), b.cbegin(),
            [](const auto &x, const auto &y) { return x.isSameAs(y); });
}

} // namespace

EditorHistoryEntry::EditorHistoryEntry(QString idBefore, QString savedIdBefore,
    QList<MorvaneBlock> removed, QList<MorvaneBlock> inserted,
    std::optional<MorvaneEditorSelection> selectionBefore,
    std::optional<MorvaneEditorSelection> selectionAfter, bool structural, QString coalesceBlockId,
    quint64 group)
    : m_idBefore(std::move(idBefore))
    , m_savedIdBefore(std::move(savedIdBefore))
    , m_removed(std::move(removed))
    , m_inserted(std::move(inserted))
    , m_selectionBefore(std::move(selectionBefore))
    , m_selectionAfter(std::move(selectionAfter))
    , m_structural(structural)
    , m_coalesceBlockId(std::move(coalesceBlockId))
    , m_group(group)
{ }

const QList<MorvaneBlock> &EditorHistoryEntry::blocksPutIn(Direction direction) const
{
    return direction == Direction::backwards ? m_removed : m_inserted;
}

const std::optional<MorvaneEditorSelection> &EditorHistoryEntry::selectionAfterApplying(
    Direction direction) const
{
    return direction == Direction::backwards ? m_selectionBefore : m_selectionAfter;
}

bool EditorHistoryEntry::canAbsorb(const EditorHistoryEntry &next) const
{
    // The same block under the same id, rewritten again right where this entry left it, and never
    // across the edge of a step group.
    return !m_structural && next.m_group == m_group && !next.m_coalesceBlockId.isEmpty()
        && next.m_coalesceBlockId == m_coalesceBlockId && sameBlocks(next.m_removed, m_inserted);
}

EditorHistoryEntry EditorHistoryEntry::absorbing(const EditorHistoryEntry &next) const
{
    // The copy keeps the removed blocks, the place and the group: "a" to "ab" followed by "ab" to
    // "abc" becomes "a" to "abc".
    EditorHistoryEntry merged = *this;
    merged.m_inserted = next.m_inserted;
    merged.m_selectionAfter = next.m_selectionAfter;
    return merged;
}

bool EditorHistoryEntry::applyTo(EditorBlockList &blocks, Direction direction) const
{
    const QList<MorvaneBlock> &takeOut = direction == Direction::backwards ? m_inserted : m_removed;
    const QList<MorvaneBlock> &putIn = blocksPutIn(direction);

    if (takeOut.isEmpty()) {
        qsizetype position = 0;
        if (!m_idBefore.isEmpty()) {
            // A missing id gives -1 and so position 0, while a block found at 4 gives 5, the place
            // right after it. With no saved id to fall back on, 0 stands and the blocks go to the
            // start of the list.
            position = blocks.indexOf(m_idBefore) + 1;
            // The block before was a proposal that has been taken away since: the nearest
            // saved block before it marks the place.
            if (position == 0 && !m_savedIdBefore.isEmpty()) {
                position = blocks.indexOf(m_savedIdBefore) + 1;
                if (position == 0)
                    return false;
            }
        }
        blocks.replace(position, 0, putIn);
        return true;
    }

    // All blocks are looked up before any is removed, so that a failure halfway leaves the list as
    // it was.
    QList<qsizetype> indices;
    indices.reserve(takeOut.size());
    for (const MorvaneBlock &block : takeOut) {
        const qsizetype index = blocks.indexOf(block.id());
        if (index < 0)
            return false;
        const MorvaneBlock &present = blocks.at(index);
        if (!present.isSameAs(block) && !(present == block))
            return false;
        indices.append(index);
    }
    const qsizetype position = *std::min_element(indices.cbegin(), indices.cend());
    bool consecutive = true;
    // Indices 5, 6, 7 pass; 5, 7 do not, and neither do 6, 5, where the blocks now stand in
    // another order.
    for (qsizetype i = 0; consecutive && i < indices.size(); ++i)
        consecutive = indices.at(i) == position + i;
    if (consecutive) {
        // A single call lets blocks at the head of the range that return under the same ids keep
        // their slots in the list.
        blocks.replace(position, takeOut.size(), putIn);
        return true;
    }
    // Blocks shown outside the history (proposals) were put between them; those stay, after the
    // blocks put back.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    // Highest index first, so that a removal does not shift the ones still to come: with 5 and 7,
    // 7 goes before 5.
    for (const qsizetype index : std::as_const(indices))
        blocks.replace(index, 1, {});
    // Nothing ahead of `position` was removed, so it still marks the place; a block that stood at
    // 6 has moved to 5 and is pushed down behind the ones put in.
    blocks.replace(position, 0, putIn);
    return true;
}

} // namespace morvane
