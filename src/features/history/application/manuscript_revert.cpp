#include "features/history/application/manuscript_revert.h"

#include "core/model/document_editor_controller.h"
#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_marks.h"
#include "features/editor/domain/run_arithmetic.h"

namespace morvane {
namespace {

// The block's current text; none when the chapter no longer has it.
std::optional<QString> textOf(const MorvaneDocument &document, const QString &blockId)
{
    const qsizetype index = document.indexOfBlock(blockId);
    if (index < 0)
        return std::nullopt;
    return document.blocks().at(index).text();
}

bool addedBlockRewritten(const MorvaneDocument &document, const ManuscriptEdit &edit)
{
    const auto text = textOf(document, edit.blockId());
    return text && *text != edit.afterText();
}

// The block a removed edit brings back: the older block without anchors of notes and proposals,
// which belong to records that may be gone, or a plain paragraph of its text.
MorvaneBlock restoredBlock(const ManuscriptEdit &edit)
{
    if (!edit.beforeBlock())
        return MorvaneBlock::plain(QString(), MorvaneBlockType::paragraph, edit.beforeText());
    const MorvaneBlock &before = *edit.beforeBlock();
    QList<MorvaneTextRun> runs;
    runs.reserve(before.runs().size());
    for (const MorvaneTextRun &run : before.runs()) {
        QStringList marks = run.marks();
        marks.removeIf([](const QString &mark) { return MorvaneMarks::isAnchor(mark); });
        runs.append(run.withMarks(marks));
    }
    return MorvaneBlock(before.id(), before.type(), RunArithmetic::merge(runs),
                        before.metadata().without(MorvaneBlockKeys::kProposedByEdit));
}

// The saved block right before `blockId`; none when it is the first (or gone).
std::optional<QString> blockBefore(const MorvaneDocument &document, const QString &blockId)
{
    const qsizetype index = document.indexOfBlock(blockId);
    if (index <= 0)
        return std::nullopt;
    return document.blocks().at(index - 1).id();
}

} // namespace

bool ManuscriptRevert::apply(DocumentEditorController &editor, const ManuscriptEditGroup &group)
{
    bool changed = false;
    editor.runAsOneUndoStep([&] {
        for (const ManuscriptEdit &edit : group.edits()) {
            if (edit.kind() != ManuscriptEditKind::added
                || addedBlockRewritten(editor.document(), edit))
                continue;
            changed = editor.removeBlock(edit.blockId()) || changed;
        }

        for (const ManuscriptEdit &edit : group.edits()) {
            if (edit.kind() != ManuscriptEditKind::rewritten
                || !textOf(editor.document(), edit.blockId()))
                continue;
            const int caret = int(edit.beforeText().size());
            editor.replaceText(edit.blockId(), edit.beforeText(), caret, caret);
            changed = true;
        }

        // Leading blocks go back in front of the block they are shown at: all of them after the
        // one block before it, taken before any goes in, so that they keep their older order.
        std::optional<QString> leadingAfter;
        bool leadingPlaced = false;
        const QList<ManuscriptEdit> &edits = group.edits();
        for (qsizetype i = edits.size(); i-- > 0;) {
            const ManuscriptEdit &edit = edits.at(i);
            if (edit.kind() != ManuscriptEditKind::removed)
                continue;
            const MorvaneDocument document = editor.document();
            std::optional<QString> after;
            if (edit.isLeading()) {
                if (!leadingPlaced) {
                    leadingAfter = blockBefore(document, edit.blockId());
                    leadingPlaced = true;
                }
                after = leadingAfter;
            } else if (document.indexOfBlock(edit.blockId()) >= 0) {
                after = edit.blockId();
            }
            changed = editor.insertBlockCopyAfter(after, restoredBlock(edit)).has_value()
                || changed;
        }
    });
    return changed;
}

bool ManuscriptRevert::isSuperseded(const DocumentEditorController &editor,
                                    const ManuscriptEditGroup &group)
{
    const MorvaneDocument document = editor.document();
    for (const ManuscriptEdit &edit : group.edits()) {
        if (edit.kind() == ManuscriptEditKind::rewritten
            && textOf(document, edit.blockId()) != edit.afterText())
            return true;
        if (edit.kind() == ManuscriptEditKind::added && addedBlockRewritten(document, edit))
            return true;
    }
    return false;
}

} // namespace morvane
