/*
 * Works out how to put one block back, without touching the chapter. It finds the block and
 * settles whether it is new, in which case the plan is a deletion, or which old text it gets. Two
 * scans follow: through the current blocks after it for parts split off it, and through the
 * fixation's order after it for neighbours merged into it.
 */
#include "features/workspace/domain/block_revert_plan.h"

#include <QSet>

namespace morvane {
namespace {

const BlockChangeMark *markOf(const QHash<QString, BlockChangeMark> &marks, const QString &id)
{
    const auto found = marks.constFind(id);
    return found == marks.constEnd() ? nullptr : &found.value();
}

// How many of the new blocks right after the reverted one were split off it: the most that,
// joined, complete its old text after what it holds now, or end its old text; otherwise the
// empty ones in front (Enter pressed with nothing after the caret).
qsizetype splitOffCount(const QString &current, const QString &replacement,
                        const QList<MorvaneBlock> &run)
{
    // Longest run first, so that all the parts are taken: for the old text "abc", a block now "a"
    // and new blocks "b" and "c", k = 2 joins them to "bc" and matches.
    for (qsizetype k = run.size(); k >= 1; --k) {
        QString joined;
        for (qsizetype i = 0; i < k; ++i)
            joined += run.at(i).text();
        // The second test covers a block edited after the split: "Hallo " followed by "world"
        // still matches the old "Hello world" by its end.
        if (current + joined == replacement || (!joined.isEmpty() && replacement.endsWith(joined)))
            return k;
    }
    qsizetype empty = 0;
    while (empty < run.size() && run.at(empty).text().isEmpty())
        ++empty;
    return empty;
}

} // namespace

BlockRevertPlan planBlockRevert(const QStringList &fixationOrder,
                                const QHash<QString, QString> &fixationTexts,
                                const QString &blockId, const QList<MorvaneBlock> &currentBlocks,
                                const QHash<QString, BlockChangeMark> &marks)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < currentBlocks.size() && index < 0; ++i) {
        if (currentBlocks.at(i).id() == blockId)
            index = i;
    }
    if (index < 0)
        return {};
    const MorvaneBlock &block = currentBlocks.at(index);
    const auto existedAtFixation = [&](const QString &id) {
        return fixationTexts.contains(id) || fixationOrder.contains(id);
    };

    const BlockChangeMark *mark = markOf(marks, blockId);
    if (mark && mark->kind() == WorkingChangeKind::added)
        return BlockRevertPlan::deletion();
    // Survivors that carry only a deletion mark have no before text either; having existed at the
    // fixation keeps them from being deleted here.
    if (mark && !mark->beforeText() && !fixationOrder.isEmpty() && !existedAtFixation(blockId))
        return BlockRevertPlan::deletion();

    std::optional<QString> replacement;
    if (mark && mark->beforeText())
        replacement = mark->beforeText();
    else if (fixationTexts.contains(blockId))
        replacement = fixationTexts.value(blockId);
    if (!replacement)
        return {};

    QList<MorvaneBlock> addedRun;
    for (qsizetype i = index + 1; i < currentBlocks.size(); ++i) {
        const MorvaneBlock &next = currentBlocks.at(i);
        const BlockChangeMark *nextMark = markOf(marks, next.id());
        // Split-off parts are sought only in the unbroken run of new blocks, so the first block
        // that is unmarked, has a before text or existed at the fixation ends it.
        if (!nextMark || nextMark->beforeText() || existedAtFixation(next.id()))
            break;
        addedRun.append(next);
    }
    QStringList removeBlockIds;
    const qsizetype splitOff = splitOffCount(block.text(), *replacement, addedRun);
    for (qsizetype i = 0; i < splitOff; ++i)
        removeBlockIds.append(addedRun.at(i).id());

    QList<RemovedBlockText> restoreBlocks;
    const qsizetype atFixation = fixationOrder.indexOf(blockId);
    if (atFixation >= 0) {
        QSet<QString> present;
        for (const MorvaneBlock &current : currentBlocks)
            present.insert(current.id());
        for (qsizetype i = atFixation + 1; i < fixationOrder.size(); ++i) {
            const QString &id = fixationOrder.at(i);
            if (present.contains(id) || !fixationTexts.contains(id))
                break;
            const QString text = fixationTexts.value(id);
            // A merged neighbour is recognised by its old text being found inside the block. The
            // first one not found stops the scan, so the restored blocks are consecutive in the
            // fixation's order. An empty neighbour leaves no text to look for and is accepted.
            if (!text.isEmpty() && !block.text().contains(text))
                break;
            restoreBlocks.append({id, text});
        }
    }
    return BlockRevertPlan(replacement, removeBlockIds, restoreBlocks);
}

} // namespace morvane
