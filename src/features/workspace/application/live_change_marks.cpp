/*
 * Keeps two maps by block id, the marks and the open chapter's fixed blocks, and compares the
 * controller's blocks against them. setWorkingChanges and attach rebuild the fixed copies; after
 * that the controller's signals lead to followBlock, which lays or lifts single marks. revertBlock
 * and restoreRemoved edit the controller while m_puttingBack holds back onBlocksPutIn, and settle
 * then drops the marks of what was put back. The marks must describe the blocks as they stand at a
 * rebuild, since a block without one is taken as its own fixed state.
 */
#include "features/workspace/application/live_change_marks.h"

#include "core/model/morvane_block_keys.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/domain/block_marks.h"
#include "features/workspace/domain/block_revert_plan.h"
#include "features/workspace/domain/block_signature.h"

#include <QScopedValueRollback>

namespace morvane {

LiveChangeMarks::LiveChangeMarks(QObject *parent)
    : QObject(parent)
{ }

// With a save outstanding, held marks {a, b} and incoming {b, c} give {a, b, c}, b being the
// incoming one; otherwise only {b, c} is left. The rebuild comes last because it reads both
// m_changes and m_marks.
void LiveChangeMarks::setWorkingChanges(const QList<WorkingChange> &changes, bool saveOutstanding)
{
    m_changes = changes;
    QHash<QString, BlockChangeMark> marks = blockMarks(changes);
    if (saveOutstanding) {
        QHash<QString, BlockChangeMark> merged = m_marks;
        merged.insert(marks);
        marks = std::move(merged);
    }
    if (marks != m_marks) {
        m_marks = std::move(marks);
        emit marksChanged();
    }
    rebuildFixedBlocks();
}

void LiveChangeMarks::attach(MorvaneEditorController *controller, const QString &chapterId)
{
    // The owner attaches again on every change of the book session, a save's status among them:
    // the same chapter under the same controller keeps the fixed copies it has, which every edit
    // since kept in step, and the chapter is not read whole again.
    if (controller && controller == m_controller && chapterId == m_chapterId)
        return;
    // A null controller gets here even when it was null before, so that the rebuild empties the
    // fixed copies. The marks are left alone: they are replaced by setWorkingChanges, not by a
    // switch of chapter.
    m_chapterId = chapterId;
    if (controller != m_controller) {
        disconnect(m_edits);
        disconnect(m_structuralEdits);
        m_controller = controller;
        if (controller) {
            m_edits = connect(controller, &MorvaneEditorController::lastChangedBlockIdChanged,
                              this, &LiveChangeMarks::onBlockEdited);
            // A split, a join, a replaced block and the undo of any of them name no last changed
            // block; they name the blocks they put in, and only those are looked at.
            m_structuralEdits = connect(controller, &MorvaneEditorController::blocksPutIn, this,
                                        &LiveChangeMarks::onBlocksPutIn);
        }
    }
    rebuildFixedBlocks();
}

// Points into m_changes, so the result holds only until setWorkingChanges assigns the next list.
// Null when the open chapter has no change.
const WorkingChange *LiveChangeMarks::openChange() const
{
    for (const WorkingChange &change : m_changes) {
        if (change.documentId() == m_chapterId)
            return &change;
    }
    return nullptr;
}

// An unmarked block is copied as it stands. A marked one is decoded from the change's earlier JSON
// or, when that is absent or unreadable, made from its earlier text as a plain block of its
// present type. With neither it gets no entry, and followBlock and fixedBlock have to manage
// without one.
void LiveChangeMarks::rebuildFixedBlocks()
{
    m_fixed.clear();
    if (!m_controller)
        return;
    const WorkingChange *change = openChange();
    m_fixedBlocksRead += m_controller->blockCount();
    for (const MorvaneBlock &block : m_controller->blocks()) {
        if (!m_marks.contains(block.id())) {
            m_fixed.insert(block.id(), block);
            continue;
        }
        if (!change)
            continue;
        const auto json = change->beforeBlockJson().constFind(block.id());
        if (json != change->beforeBlockJson().constEnd()) {
            if (std::optional<MorvaneBlock> decoded = decodeBlockJson(*json)) {
                m_fixed.insert(block.id(), *decoded);
                continue;
            }
        }
        const auto text = change->beforeBlockTexts().constFind(block.id());
        if (text != change->beforeBlockTexts().constEnd())
            m_fixed.insert(block.id(), MorvaneBlock::plain(block.id(), block.type(), *text));
    }
}

void LiveChangeMarks::onBlockEdited(const QString &blockId)
{
    if (followBlock(blockId))
        emit marksChanged();
}

void LiveChangeMarks::onBlocksPutIn(const QStringList &blockIds)
{
    // What a revert or a restore puts back is settled by it, with the repository's view to come.
    if (!m_controller || m_puttingBack)
        return;
    bool changed = false;
    for (const QString &blockId : blockIds) {
        // A correction shown in place is no text of the chapter yet.
        const qsizetype index = m_controller->indexOfBlock(blockId);
        if (index >= 0 && MorvaneBlockKeys::isProposal(m_controller->blocks().at(index)))
            continue;
        // followBlock stands on the left so that it runs for every block; the other way round, the
        // first change would skip the rest.
        changed = followBlock(blockId) || changed;
    }
    if (changed)
        emit marksChanged();
}

bool LiveChangeMarks::followBlock(const QString &blockId)
{
    if (blockId.isEmpty() || !m_controller)
        return false;
    const qsizetype index = m_controller->indexOfBlock(blockId);
    const auto fixed = m_fixed.constFind(blockId);
    const bool hasFixed = fixed != m_fixed.constEnd();
    if (const auto mark = m_marks.constFind(blockId); mark != m_marks.constEnd()) {
        const std::optional<QString> before
            = mark->beforeText() ? mark->beforeText()
                                 : (hasFixed ? std::optional(fixed->text()) : std::nullopt);
        // A marked block that has left the controller keeps its mark, as there is nothing to
        // compare.
        if (index < 0)
            return false;
        const MorvaneBlock &block = m_controller->blocks().at(index);
        // With a fixed copy the signatures decide; the earlier text is compared only when there is
        // none. With neither, the block cannot count as restored and the mark stays.
        if (hasFixed ? blockSignature(block) != blockSignature(*fixed)
                     : (!before || block.text() != *before)) {
            return false;
        }
        // Back as it was: a plain change needs no bar any more; an added block or one with
        // removed neighbours keeps its bar until the repository says otherwise.
        if (mark->kind() == WorkingChangeKind::modified && !mark->hasRemovals()) {
            m_marks.remove(blockId);
            return true;
        }
        return false;
    }
    // Only an unmarked block gets here. One without a fixed copy, such as a new block made by a
    // split, cannot match and is marked modified with no earlier state.
    if (hasFixed && index >= 0
        && blockSignature(m_controller->blocks().at(index)) == blockSignature(*fixed)) {
        return false;
    }
    m_marks.insert(blockId,
                   BlockChangeMark(hasFixed ? std::optional(encodeBlockJson(*fixed)) : std::nullopt,
                                   WorkingChangeKind::modified,
                                   hasFixed ? std::optional(fixed->text()) : std::nullopt));
    return true;
}

std::optional<MorvaneBlock> LiveChangeMarks::fixedBlock(const QString &blockId) const
{
    if (const auto fixed = m_fixed.constFind(blockId); fixed != m_fixed.constEnd())
        return *fixed;
    // The mark helps where m_fixed has no entry, as for a block of a chapter that is not attached.
    const auto mark = m_marks.constFind(blockId);
    if (mark != m_marks.constEnd() && mark->beforeJson())
        return decodeBlockJson(*mark->beforeJson());
    return std::nullopt;
}

std::optional<BlockChangeChoice> LiveChangeMarks::choiceFor(const QString &blockId) const
{
    const auto mark = m_marks.constFind(blockId);
    if (mark == m_marks.constEnd())
        return std::nullopt;
    const qsizetype index = m_controller ? m_controller->indexOfBlock(blockId) : -1;
    BlockChangeChoice choice{*mark, std::nullopt, {}, false, false};
    if (index >= 0)
        choice.block = m_controller->blocks().at(index);
    const bool added = mark->kind() == WorkingChangeKind::added;
    choice.revertLabel = added ? QStringLiteral("Убрать добавленное")
                               : QStringLiteral("Вернуть как было");
    // Reverting an added block removes it, so it needs no earlier state; any other block must have
    // one to go back to. Without a controller the index is -1 and both offers are off.
    choice.canRevert = index >= 0 && mark->kind() != WorkingChangeKind::deleted
        && (added || fixedBlock(blockId).has_value());
    choice.canRestoreRemoved = mark->hasRemovals() && index >= 0;
    return choice;
}

void LiveChangeMarks::revertBlock(const QString &blockId)
{
    const auto mark = m_marks.constFind(blockId);
    if (!m_controller || mark == m_marks.constEnd())
        return;
    const WorkingChange *change = openChange();
    QHash<QString, QString> beforeTexts;
    // The fixed copies go in first and the open change writes over them, so where both know a
    // block the change's text wins.
    for (auto fixed = m_fixed.constBegin(); fixed != m_fixed.constEnd(); ++fixed)
        beforeTexts.insert(fixed.key(), fixed->text());
    QStringList beforeOrder;
    if (change) {
        for (auto text = change->beforeBlockTexts().constBegin();
             text != change->beforeBlockTexts().constEnd(); ++text) {
            beforeTexts.insert(text.key(), text.value());
        }
        beforeOrder = change->beforeBlockOrder();
    }
    const BlockRevertPlan plan
        = planBlockRevert(beforeOrder, beforeTexts, blockId, m_controller->blocks(), m_marks);
    if (plan.isEmpty())
        return;
    // Raised before the first edit, or the blocks put in below would be followed and marked again.
    // The rollback lowers it on every way out, early returns included.
    const QScopedValueRollback puttingBack(m_puttingBack, true);
    if (plan.deletesBlock()) {
        m_controller->deletePage({blockId});
        return;
    }
    if (!plan.removeBlockIds().isEmpty())
        m_controller->deletePage(plan.removeBlockIds());
    if (plan.replacement()) {
        const std::optional<MorvaneBlock> fixed = fixedBlock(blockId);
        // The whole fixed block is tried first; only when it is unknown or refused is the planned
        // text put in, with the caret at its end.
        if (!fixed || !m_controller->replaceBlock(blockId, *fixed)) {
            const int end = int(plan.replacement()->size());
            m_controller->replaceText(blockId, *plan.replacement(), end, end);
        }
    }
    // With the block at index 4 the restored ones go to 5, 6 and so on; a refused one does not use
    // up its place. A block that is gone gives -1 + 1 = 0, which ends the loop.
    qsizetype at = m_controller->indexOfBlock(blockId) + 1;
    for (const RemovedBlockText &restored : plan.restoreBlocks()) {
        if (at <= 0)
            break;
        if (m_controller->restoreBlockAt(
                MorvaneBlock::plain(restored.id, MorvaneBlockType::paragraph, restored.text), at)) {
            ++at;
        }
    }
    settle(QStringList{blockId} + plan.removeBlockIds());
}

void LiveChangeMarks::restoreRemoved(const QString &blockId)
{
    const auto found = m_marks.constFind(blockId);
    if (!m_controller || found == m_marks.constEnd())
        return;
    // A copy, because the edits below can lead to onBlockEdited, which may remove this mark and
    // leave the iterator dangling.
    const BlockChangeMark mark = *found;
    const QScopedValueRollback puttingBack(m_puttingBack, true);
    const auto paragraph = [](const RemovedBlockText &removed) {
        return MorvaneBlock::plain(removed.id, MorvaneBlockType::paragraph, removed.text);
    };
    // Those removed before it go right before it, in order; those after it right after it.
    for (const RemovedBlockText &removed : mark.removedBefore()) {
        // Looked up anew each time, since every insertion pushes the block down: with the block at
        // 3, the first goes to 3 and the second to 4, which keeps their order.
        const qsizetype at = m_controller->indexOfBlock(blockId);
        if (at < 0)
            break;
        m_controller->restoreBlockAt(paragraph(removed), at);
    }
    qsizetype at = m_controller->indexOfBlock(blockId) + 1;
    for (const RemovedBlockText &removed : mark.removedAfter()) {
        if (at <= 0)
            break;
        if (m_controller->restoreBlockAt(paragraph(removed), at))
            ++at;
    }
    settle({blockId});
}

void LiveChangeMarks::settle(const QStringList &blockIds)
{
    bool dropped = false;
    for (const QString &id : blockIds)
        dropped = m_marks.remove(id) || dropped;
    if (dropped)
        emit marksChanged();
    // Emitted even when no mark was dropped, so the owner hears of every put-back that gets here.
    emit settled(blockIds);
}

} // namespace morvane
