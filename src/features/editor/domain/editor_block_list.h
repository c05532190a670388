// The live block list of an open chapter: the blocks in reading order (proposal blocks included)
// with a lookup by id that stays O(1) while typing, and a count of proposal blocks so that the
// saved chapter can share the list whenever none are shown.
#pragma once

#include "core/model/morvane_block.h"

#include <QHash>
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
    void rebuildIndex() const;

    QList<MorvaneBlock> m_blocks;
    qsizetype m_proposalCount = 0;
    // Id to index. Entries may point at an old place after blocks were inserted or removed
    // before them (m_indexShifted); a hit is trusted only when the block there has the id.
    mutable QHash<QString, qsizetype> m_index;
    mutable bool m_indexShifted = false;
};

} // namespace morvane
