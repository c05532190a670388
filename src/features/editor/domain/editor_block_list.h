// The live block list of an open chapter: the blocks in reading order (proposal blocks included)
// with a lookup by id that stays O(1) while typing, and a count of proposal blocks so that the
// saved chapter can share the list whenever none are shown.
#pragma once

#include "core/model/morvane_block.h"
#include "features/editor/domain/id_index.h"

#include <QList>
#include <QString>

namespace morvane {

class EditorBlockList
{
public:
    EditorBlockList() = default;
    explicit EditorBlockList(const QList<MorvaneBlock> &blocks);

    const QList<MorvaneBlock> &blocks() const { return m_blocks; }
    qsizetype size() const { return m_blocks.size(); }
    bool isEmpty() const { return m_blocks.isEmpty(); }
    const MorvaneBlock &at(qsizetype index) const { return m_blocks.at(index); }
    // -1 when no block has that id.
    qsizetype indexOf(const QString &id) const;
    bool contains(const QString &id) const { return indexOf(id) >= 0; }
    qsizetype proposalCount() const { return m_proposalCount; }

    // Replaces `count` blocks from `start` with `replacement` (the list may grow or shrink).
    void replace(qsizetype start, qsizetype count, const QList<MorvaneBlock> &replacement);
    // The id of the block just before `index`, and of the nearest block before it that is not a
    // proposal (empty when there is none): where a range is put back when its own blocks are gone.
    QString idBefore(qsizetype index) const;
    QString savedIdBefore(qsizetype index) const;

private:
    void rebuildPlaces() const;
    // The index of the block holding `slot`, its place brought up to date; -1 when the places,
    // written anew, still do not find it.
    qsizetype placeOf(int slot) const;
    // A free slot for `id` at `index`, and the slot of a block that leaves the list given back.
    void takeSlot(const QString &id, qsizetype index);
    void releaseSlot(qsizetype index);

    // Where a block was, and how many shifts there had been when it was written down. A chapter
    // holds fewer blocks than characters, and the shifts kept are a few times the blocks.
    struct Place
    {
        qint32 index;
        qint32 shifts;
    };
    // The blocks from `from` (their index before the shift) on moved by `by`.
    struct Shift
    {
        qsizetype from;
        qsizetype by;
    };

    QList<MorvaneBlock> m_blocks;
    qsizetype m_proposalCount = 0;
    // Each block holds a slot for as long as it is in the list: the id finds the slot, the slot
    // its place. A place written before blocks were inserted or removed ahead of it is brought
    // up to date through the shifts since; a lookup that finds too many since, or a list that
    // has gathered too many, writes every place anew from the slots beside the blocks, a pass
    // over integers that hashes no id: Enter in a long chapter then costs no more than in a short
    // one. A place is trusted only when the block there holds the slot.
    IdIndex m_slotOf;
    QList<int> m_slots; // beside m_blocks
    mutable QList<Place> m_places; // by slot
    QList<int> m_freeSlots;
    mutable QList<Shift> m_shifts;
};

} // namespace morvane
