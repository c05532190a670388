// What putting one block back as it was at the last fixation means, when editing split it (Enter
// in the middle) or merged neighbours into it (Delete at its end): the text it gets back, the
// parts split off it that go away, and the merged neighbours that come back. Computed without
// changing anything; the workspace applies it to the open chapter.
#pragma once

#include "core/model/morvane_block.h"
#include "features/project/domain/block_change_mark.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

class BlockRevertPlan
{
public:
    BlockRevertPlan() = default;
    BlockRevertPlan(std::optional<QString> replacement, QStringList removeBlockIds,
                    QList<RemovedBlockText> restoreBlocks, bool deletesBlock = false)
        : m_replacement(std::move(replacement))
        , m_removeBlockIds(std::move(removeBlockIds))
        , m_restoreBlocks(std::move(restoreBlocks))
        , m_deletesBlock(deletesBlock)
    { }

    // The block is new since the fixation: reverting deletes it.
    static BlockRevertPlan deletion() { return BlockRevertPlan({}, {}, {}, true); }

    // The block's text at the fixation.
    const std::optional<QString> &replacement() const { return m_replacement; }
    // Blocks after it that were split off it, to delete.
    const QStringList &removeBlockIds() const { return m_removeBlockIds; }
    // Blocks that followed it at the fixation and were merged into it, to insert after it again,
    // in this order, with these ids and texts.
    const QList<RemovedBlockText> &restoreBlocks() const { return m_restoreBlocks; }
    bool deletesBlock() const { return m_deletesBlock; }
    bool isEmpty() const
    {
        return !m_replacement && m_removeBlockIds.isEmpty() && m_restoreBlocks.isEmpty()
            && !m_deletesBlock;
    }

    bool operator==(const BlockRevertPlan &) const = default;

private:
    std::optional<QString> m_replacement;
    QStringList m_removeBlockIds;
    QList<RemovedBlockText> m_restoreBlocks;
    bool m_deletesBlock = false;
};

// `fixationOrder`: the chapter's block ids at the fixation (empty without a working change);
// `fixationTexts`: their texts by id; `currentBlocks`: the open chapter now; `marks`: the block
// marks now. Empty for a block that is not in the chapter or has nothing to go back to.
BlockRevertPlan planBlockRevert(const QStringList &fixationOrder,
                                const QHash<QString, QString> &fixationTexts,
                                const QString &blockId, const QList<MorvaneBlock> &currentBlocks,
                                const QHash<QString, BlockChangeMark> &marks);

} // namespace morvane
