// The editing model of one open chapter and the only way chapter text changes: the live block
// list, the selection across blocks, undo and redo, marks and block formatting. Every change goes
// through one commit that replaces a range of whole blocks, records a history step and announces
// itself; listeners (page editor, spelling, autosave, workspace) run synchronously.
#pragma once

#include "core/model/document_editor_controller.h"
#include "core/model/morvane_block.h"
#include "core/model/morvane_document.h"
#include "core/text/ids.h"
#include "features/editor/domain/editor_block_list.h"
#include "features/editor/domain/editor_history.h"
#include "features/editor/domain/morvane_editor_selection.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {

class MorvaneEditorController : public DocumentEditorController
{
    Q_OBJECT

public:
    // `idSources` pins the clock of new block ids in tests.
    explicit MorvaneEditorController(
        const MorvaneDocument &document, IdSources idSources = {}, QObject *parent = nullptr);

    // Reading.
    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    // The live list, proposal blocks included.
    const QList<MorvaneBlock> &blocks() const { return m_blocks.blocks(); }
    qsizetype blockCount() const { return m_blocks.size(); }
    // The chapter without proposal blocks; the same value until the next change.
    MorvaneDocument document() const override;
    qint64 documentRevision() const { return m_documentRevision; }
    int structureRevision() const { return m_structureRevision; }
    // The block of the last change inside one block; empty when none.
    const QString &lastChangedBlockId() const { return m_lastChangedBlockId; }
    const std::optional<MorvaneEditorSelection> &selection() const { return m_selection; }
    int focusRequests() const { return m_focusRequests; }
    // The texts of the saved blocks joined with blank lines.
    QString plainText() const;
    qsizetype indexOfBlock(const QString &blockId) const { return m_blocks.indexOf(blockId); }
    // `index` must be valid.
    const MorvaneBlock &blockAt(qsizetype index) const { return m_blocks.at(index); }
    // The selected text, blocks joined with blank lines; none without a non-collapsed selection.
    std::optional<QString> selectedText() const;
    // Whether a non-collapsed selection covers the block and goes on into a later one.
    bool selectionContinuesAfter(const QString &blockId) const;

    // Selection (never recorded in the history).
    void updateSelection(const std::optional<MorvaneEditorSelection> &selection);
    bool selectTextRange(const QString &blockId, int start, int end) override;
    void selectAll();
    void requestFocus() override;

    // Text changes.
    // The block's whole new text (typing, deleting, composing) with the selection after it.
    void replaceText(
        const QString &blockId, const QString &newText, int baseOffset, int extentOffset);
    bool replaceTextRange(const QString &blockId, int start, int end, const QString &replacement);
    // Typing or deleting over a selection that spans blocks; the replacement is unstyled.
    bool replaceAcrossBlocks(const QString &replacement = QString());

    // Block changes; each is its own undo step.
    std::optional<QString> splitBlock(const QString &blockId, int offset);
    std::optional<QString> mergeWithPrevious(const QString &blockId);
    // At the top when `afterBlockId` is none.
    std::optional<QString> insertBlockAfter(
        const std::optional<QString> &afterBlockId, const QString &text);
    bool removeBlock(const QString &blockId);
    bool restoreBlockAt(const MorvaneBlock &block, qsizetype index);
    bool replaceBlock(const QString &blockId, const MorvaneBlock &block);

    // Undo and redo.
    void undo();
    void redo();
    qsizetype undoCount() const { return m_history.undoCount(); }
    qsizetype redoCount() const { return m_history.redoCount(); }

    // Marks over the selection and the type or alignment of the block at the caret.
    void toggleBold() override;
    void toggleItalics() override;
    void toggleStrikethrough() override;
    void toggleHeading() override;
    void toggleBlockquote() override;
    void toggleUnorderedList() override;
    void toggleOrderedList() override;
    void setTextAlignment(DocumentTextAlignment alignment) override;

    // Silences every listener and refuses further changes; the owner deletes the controller
    // once the next chapter is attached.
    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    // Emitted before the revision of the change that moved the selection.
    void selectionChanged();
    void structureRevisionChanged(int revision);
    // Emitted with an empty id first, so that a repeated id is heard again.
    void lastChangedBlockIdChanged(const QString &blockId);
    void focusRequestsChanged(int requests);

protected:
    // Blocks that are shown but never saved and never undone (proposal blocks): they enter and
    // leave the list without a history step or a document revision; history steps find their
    // own blocks by id, so these may sit anywhere.
    void insertOutsideHistory(qsizetype index, const QList<MorvaneBlock> &blocks);
    void removeOutsideHistory(qsizetype start, qsizetype count);

private:
    // A selection in reading order, offsets clamped to their blocks.
    struct OrderedSelection
    {
        qsizetype startIndex;
        int startOffset;
        qsizetype endIndex;
        int endOffset;
    };
    std::optional<OrderedSelection> orderedSelection(bool clampOffsets) const;

    // The one commit path: replaces `count` blocks from `start`, sets the selection, records the
    // history step (merged under `coalesceBlockId` when it continues the last one) and announces
    // the change. False only after dispose.
    bool commit(qsizetype start, qsizetype count, const QList<MorvaneBlock> &replacement,
        const std::optional<MorvaneEditorSelection> &selectionAfter, bool structural,
        const QString &coalesceBlockId = QString());
    void applyHistory(EditorHistoryEntry::Direction direction);
    void setSelection(const std::optional<MorvaneEditorSelection> &selection);
    void announceChange(bool structural, const QString &changedBlockId);
    void announceChangedBlocks(const QList<MorvaneBlock> &blocks);
    void setLastChangedBlockId(const QString &blockId);
    void announceOutsideHistoryChange();
    QString newBlockId(QStringView prefix) { return m_ids.next(prefix); }

    void toggleMark(const QString &mark);
    void toggleBlockType(MorvaneBlockType type);
    // Rewrites the block at the caret end of the selection as one step under the block's id.
    void rewriteCaretBlock(const std::function<MorvaneBlock(const MorvaneBlock &)> &rewrite);

    QString m_id;
    QString m_title;
    EditorBlockList m_blocks;
    mutable std::optional<MorvaneDocument> m_document;
    qint64 m_documentRevision = 0;
    int m_structureRevision = 0;
    QString m_lastChangedBlockId;
    std::optional<MorvaneEditorSelection> m_selection;
    int m_focusRequests = 0;
    EditorHistory m_history;
    CountedIdGenerator m_ids;
    bool m_disposed = false;
};

} // namespace morvane
