// The editing model of one open chapter and the only way chapter text changes: the live block
// list, the selection across blocks, undo and redo, marks and block formatting. Every change goes
// through one commit that replaces a range of whole blocks, records a history step and announces
// itself; listeners (page editor, spelling, autosave, workspace) run synchronously.
#pragma once

#include "core/model/document_anchored_edit_kind.h"
#include "core/model/document_editor_controller.h"
#include "core/model/document_text_anchor.h"
#include "core/model/document_text_highlight.h"
#include "core/model/morvane_block.h"
#include "core/model/morvane_document.h"
#include "core/text/ids.h"
#include "features/editor/domain/editor_block_list.h"
#include "features/editor/domain/editor_history.h"
#include "features/editor/domain/morvane_editor_selection.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
    qint64 documentRevision() const override { return m_documentRevision; }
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
    void replaceText(const QString &blockId, const QString &newText, int baseOffset,
        int extentOffset) override;
    // Whether a replacement takes the keyboard to the text: the author's own do (search and
    // replace, the spelling card); the agent's never, since the author may be typing elsewhere.
    enum class Keyboard { take, leave };
    bool replaceTextRange(const QString &blockId, int start, int end, const QString &replacement,
        Keyboard keyboard = Keyboard::take);
    // Typing or deleting over a selection that spans blocks; the replacement is unstyled.
    bool replaceAcrossBlocks(const QString &replacement = QString());
    // A paste: the selection becomes `paragraphs`, the first joining the text before it, the
    // last the text after it and each one between a block of its own, as Enter would make it;
    // one step and one announcement however many paragraphs come. Inside one block the text
    // takes the style before the selection, as typing does; over blocks it is unstyled. False,
    // with nothing changed, without a selection, without paragraphs or over a proposal.
    bool insertParagraphs(const QStringList &paragraphs);

    // Block changes; each is its own undo step.
    std::optional<QString> splitBlock(const QString &blockId, int offset);
    std::optional<QString> mergeWithPrevious(const QString &blockId);
    // At the top when `afterBlockId` is none.
    std::optional<QString> insertBlockAfter(
        const std::optional<QString> &afterBlockId, const QString &text);
    std::optional<QString> insertBlockCopyAfter(
        const std::optional<QString> &afterBlockId, const MorvaneBlock &block) override;
    bool removeBlock(const QString &blockId) override;
    bool restoreBlockAt(const MorvaneBlock &block, qsizetype index);
    bool replaceBlock(const QString &blockId, const MorvaneBlock &block);

    // Undo and redo.
    // Nested calls join the outermost one.
    void runAsOneUndoStep(const std::function<void()> &changes) override;
    // The changes join the newest undo step, so that a change finished later (an edit anchored
    // first and applied once its record is stored) is undone with the step that began it. The
    // caller makes sure the newest step is its own (the revision has not moved since).
    void runInNewestUndoStep(const std::function<void()> &changes);
    // One undo step, as runAsOneUndoStep, that carries `tag`: undoing or redoing it announces the
    // tag (stepUndone, stepRedone), so that what the step changed beside the text (a note deleted
    // with its mark) can be put back or taken away again with it.
    void runAsTaggedUndoStep(const QString &tag, const std::function<void()> &changes);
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

    // Anchors: a note or edit mark ("note:…", "edit:…") over a stretch of text. Each placing or
    // removal is one undo step; a missing anchor or block answers none, false or no change.
    // The trimmed (or, with `trim` false, the unchanged) quote at its `occurrence`, counted over
    // the whole chapter without overlaps; the anchored text, or none when there is no such hit.
    std::optional<QString> addAnchorAtQuote(
        const QString &mark, const QString &quote, int occurrence = 0, bool trim = true);
    // Over the selection, or the word around a collapsed caret; the anchored text, or none.
    std::optional<QString> addAnchorToSelection(const QString &mark);
    // The first stretch carrying the mark in the first block that has it.
    std::optional<DocumentTextAnchor> findAnchor(const QString &mark) const;
    // The ids after `prefix` of every mark beginning with it, in first-seen order, no repeats.
    QStringList allAnchorIds(QStringView prefix) const;
    void removeAnchor(const QString &mark);
    // Inserts after, replaces or deletes the anchored text and drops the mark from its block;
    // new text is unstyled.
    bool applyAnchoredEdit(
        const QString &mark, DocumentAnchoredEditKind kind, const QString &replacement);

    // Proposal blocks: paragraphs of an edit proposal shown in place before the author decides.
    // They are never saved and never undone; accepting one turns them into text (one step).
    // The new block ids; empty when the text has no paragraph or the block is unknown. At the
    // end of the chapter when `afterBlockId` is none.
    QStringList insertProposal(
        const std::optional<QString> &afterBlockId, const QString &text, const QString &editId);
    bool removeProposal(const QString &editId);
    bool acceptProposal(const QString &editId);
    std::optional<QString> proposalOf(const QString &blockId) const;
    // Edit ids with proposal blocks, in block order.
    QStringList proposalIds() const;
    std::optional<QString> firstProposalBlockId(const QString &editId) const;

    // Transient highlights: ranges laid over the text, never part of the chapter, kept per kind
    // and per block. A publisher replaces only its own kind, one block at a time while the author
    // types, so that a keystroke costs the block it changed and never the whole chapter.
    // Announced (highlightedBlockIdsChanged) only when the block's highlights differ.
    void setBlockHighlights(const QString &kind, const QString &blockId,
        const QList<DocumentTextHighlight> &highlights);
    // The whole of one kind at once (a fresh index of mentions, a chapter checked anew, a kind
    // taken back with an empty map); the announcement names the blocks whose highlights differ.
    void setKindHighlights(
        const QString &kind, const QHash<QString, QList<DocumentTextHighlight>> &byBlock);
    // Every kind at once; always announced, with every block that had or has highlights.
    void setTransientHighlights(const QList<DocumentTextHighlight> &highlights);
    // One block's highlights, kind by kind in the order the kinds were first published.
    QList<DocumentTextHighlight> highlightsOf(const QString &blockId) const;
    // All highlights, kind by kind and block by block in chapter order; built when asked for.
    const QList<DocumentTextHighlight> &transientHighlights() const;
    // The blocks whose highlights changed with the last publication (old and new ones).
    const QSet<QString> &highlightedBlockIds() const { return m_highlightedBlockIds; }

    // Pages, each given as the ids of its blocks from the current page plan; one structural
    // undo step each.
    // An empty paragraph that starts a page of its own after the page; its id, or none.
    std::optional<QString> createPageAfter(const QStringList &pageBlockIds);
    // Removes exactly the named blocks; false (and nothing removed) when an id is unknown or the
    // page is the whole chapter, since a stale page list must never take other text with it.
    bool deletePage(const QStringList &pageBlockIds);
    // Moves page `from` to index `to`; nothing happens unless the pages cover the chapter.
    void movePage(const QList<QStringList> &pages, int from, int to);

    // Silences every listener and refuses further changes; the owner deletes the controller
    // once the next chapter is attached.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // While false every change of the text (typing, block, mark and page changes, anchors,
    // accepting proposals, undo and redo) is refused as after dispose; the selection still
    // moves. The book session holds it false while it reads or writes the project, so that no
    // keystroke lands in a chapter that is being saved, replaced or left.
    void setAcceptsEdits(bool accepts);
    bool acceptsEdits() const { return m_acceptsEdits; }

signals:
    // Emitted before the revision of the change that moved the selection.
    void selectionChanged();
    void structureRevisionChanged(int revision);
    // Before blocksPutIn: the blocks a structural change took out of the list for good (a
    // block put back rewritten is not among them), so that listeners need not look for them.
    void blocksTakenOut(const QStringList &blockIds);
    // Before structureRevisionChanged: the blocks a structural change put into the list (new
    // blocks and rewritten ones, in order), so that listeners need not compare every block.
    void blocksPutIn(const QStringList &blockIds);
    // Emitted with an empty id first, so that a repeated id is heard again.
    void lastChangedBlockIdChanged(const QString &blockId);
    void focusRequestsChanged(int requests);
    // After a publication that changed the highlights of the blocks named (setTransientHighlights
    // announces every one of its publications).
    void highlightedBlockIdsChanged(const QSet<QString> &blockIds);
    void acceptsEditsChanged(bool accepts);
    // After the change of an undo or redo of a step made with runAsTaggedUndoStep.
    void stepUndone(const QString &tag);
    void stepRedone(const QString &tag);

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
    // The part of each block of the range that the selection covers, offsets as they are.
    struct Segment
    {
        qsizetype start;
        qsizetype end;
    };
    QList<Segment> segmentsOf(const OrderedSelection &range) const;

    // The one commit path: replaces `count` blocks from `start`, sets the selection, records the
    // history step (merged under `coalesceBlockId` when it continues the last one) and announces
    // the change. False only after dispose.
    bool commit(qsizetype start, qsizetype count, const QList<MorvaneBlock> &replacement,
        const std::optional<MorvaneEditorSelection> &selectionAfter, bool structural,
        const QString &coalesceBlockId = QString());
    void applyHistory(EditorHistoryEntry::Direction direction);
    void runInStepGroup(quint64 group, const std::function<void()> &changes);
    void setSelection(const std::optional<MorvaneEditorSelection> &selection);
    void announceChange(bool structural, const QString &changedBlockId,
        const QList<MorvaneBlock> &putIn, const QList<MorvaneBlock> &takenOut);
    void announceChangedBlocks(const QList<MorvaneBlock> &blocks);
    void setLastChangedBlockId(const QString &blockId);
    void announceOutsideHistoryChange(
        const QList<MorvaneBlock> &putIn, const QList<MorvaneBlock> &takenOut);
    // Announces those of `takenOut` that are no longer in the list.
    void announceTakenOut(const QList<MorvaneBlock> &takenOut);
    bool refusesEdits() const { return m_disposed || !m_acceptsEdits; }
    QString newBlockId(QStringView prefix) { return m_ids.next(prefix); }
    // Indices of the edit's proposal blocks, in order.
    QList<qsizetype> proposalIndices(const QString &editId) const;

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
    // The step group that commits join while runAsOneUndoStep runs; 0 outside it.
    quint64 m_stepGroup = 0;
    quint64 m_lastStepGroup = 0;
    // The tags of the step groups made with runAsTaggedUndoStep.
    QHash<quint64, QString> m_stepTags;
    CountedIdGenerator m_ids;
    void announceHighlights(QSet<QString> blockIds);

    // kind → block id → that block's highlights of the kind (never an empty list).
    QHash<QString, QHash<QString, QList<DocumentTextHighlight>>> m_highlights;
    QStringList m_highlightKinds;
    mutable std::optional<QList<DocumentTextHighlight>> m_allHighlights;
    QSet<QString> m_highlightedBlockIds;
    bool m_disposed = false;
    bool m_acceptsEdits = true;
};

} // namespace morvane
