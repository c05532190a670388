/*
 * Holds the blocks of an open document with its selection and undo history, and turns each editing
 * command into the replacement of a run of neighbouring blocks. A command works out the new blocks
 * and the selection after them and hands both to commit, which changes the list, records the step
 * and announces it. Undo and redo replay recorded entries through applyHistory, while
 * insertOutsideHistory and removeOutsideHistory change the list without a step. The document value
 * is cached, dropped before the list changes and built again on demand, without the blocks marked
 * as proposals.
 */
#include "features/editor/application/morvane_editor_controller.h"

#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_marks.h"
#include "features/editor/domain/run_arithmetic.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {
namespace {

const QString kBlockIdPrefix = QStringLiteral("morvane-block-");

// Keeps an offset within the block: in a block of length 5, -2 becomes 0 and 9 becomes 5.
int clampedOffset(int offset, const MorvaneBlock &block)
{
    return std::clamp<int>(offset, 0, int(block.length()));
}

// The type of the block Enter starts after a block of `type`: lists and quotes go on, a chapter
// label or a heading is followed by body text.
MorvaneBlockType typeAfterBreak(MorvaneBlockType type)
{
    const bool endsTitle
        = type == MorvaneBlockType::chapterLabel || type == MorvaneBlockType::heading;
    return endsTitle ? MorvaneBlockType::paragraph : type;
}

QStringList idsOf(const QList<MorvaneBlock> &blocks)
{
    QStringList ids;
    ids.reserve(blocks.size());
    for (const MorvaneBlock &block : blocks)
        ids.append(block.id());
    return ids;
}

} // namespace

MorvaneEditorController::MorvaneEditorController(
    const MorvaneDocument &document, IdSources idSources, QObject *parent)
    : DocumentEditorController(parent)
    , m_id(document.id())
    , m_title(document.title())
    , m_blocks(document.blocks())
    , m_document(document)
    , m_ids(std::move(idSources))
{ }

// ---- Reading ----------------------------------------------------------------------------------

MorvaneDocument MorvaneEditorController::document() const
{
    // Empty only after a change dropped the cache; repeated calls between two edits return the
    // same document. When there are no proposals the list is passed on as it is, without a
    // filtering pass.
    if (!m_document) {
        if (m_blocks.proposalCount() == 0) {
            m_document = MorvaneDocument(m_id, m_title, m_blocks.blocks());
        } else {
            QList<MorvaneBlock> saved;
            saved.reserve(m_blocks.size() - m_blocks.proposalCount());
            for (const MorvaneBlock &block : m_blocks.blocks()) {
                if (!MorvaneBlockKeys::isProposal(block))
                    saved.append(block);
            }
            m_document = MorvaneDocument(m_id, m_title, saved);
        }
    }
    return *m_document;
}

QString MorvaneEditorController::plainText() const
{
    QStringList texts;
    texts.reserve(m_blocks.size());
    for (const MorvaneBlock &block : m_blocks.blocks()) {
        if (!MorvaneBlockKeys::isProposal(block))
            texts.append(block.text());
    }
    // Empty blocks count as well: "a", an empty block and "b" give "a", four newlines and "b".
    return texts.join(QStringLiteral("\n\n"));
}

std::optional<QString> MorvaneEditorController::selectedText() const
{
    const auto range = orderedSelection(true);
    if (!range)
        return std::nullopt;
    const QString &first = m_blocks.at(range->startIndex).text();
    if (range->startIndex == range->endIndex)
        return first.mid(range->startOffset, range->endOffset - range->startOffset);
    // Takes the tail of the first block, the blocks between in full and the head of the last. For
    // "Hello" and "World", selected from offset 3 to offset 2, the parts are "lo" and "Wo".
    QStringList parts { first.mid(range->startOffset) };
    for (qsizetype i = range->startIndex + 1; i < range->endIndex; ++i)
        parts.append(m_blocks.at(i).text());
    parts.append(m_blocks.at(range->endIndex).text().left(range->endOffset));
    return parts.join(QStringLiteral("\n\n"));
}

bool MorvaneEditorController::selectionContinuesAfter(const QString &blockId) const
{
    const auto range = orderedSelection(true);
    if (!range)
        return false;
    const qsizetype index = m_blocks.indexOf(blockId);
    // An unknown block has index -1 and fails the first test. The last block is left out, since
    // the selection ends inside it.
    return index >= range->startIndex && index < range->endIndex;
}

// Base and extent follow the direction of the drag; the result puts the end that comes first in
// the document at the start. There is no result for a missing or collapsed selection, nor when
// either block has left the list. Without clampOffsets the stored offsets may lie past the end of
// a block, so a caller must be able to cope with that.
std::optional<MorvaneEditorController::OrderedSelection> MorvaneEditorController::orderedSelection(
    bool clampOffsets) const
{
    if (!m_selection || m_selection->isCollapsed())
        return std::nullopt;
    const qsizetype baseIndex = m_blocks.indexOf(m_selection->baseBlockId());
    const qsizetype extentIndex = m_blocks.indexOf(m_selection->extentBlockId());
    if (baseIndex < 0 || extentIndex < 0)
        return std::nullopt;
    OrderedSelection range { baseIndex, m_selection->baseOffset(), extentIndex,
        m_selection->extentOffset() };
    const bool forward = baseIndex < extentIndex
        || (baseIndex == extentIndex && range.startOffset <= range.endOffset);
    // Index and offset are swapped as pairs: a drag from block 4, offset 2, up to block 1, offset
    // 7, becomes start 1/7 and end 4/2.
    if (!forward) {
        std::swap(range.startIndex, range.endIndex);
        std::swap(range.startOffset, range.endOffset);
    }
    if (clampOffsets) {
        range.startOffset = clampedOffset(range.startOffset, m_blocks.at(range.startIndex));
        range.endOffset = clampedOffset(range.endOffset, m_blocks.at(range.endIndex));
    }
    return range;
}

// Gives one segment per block, so segment k belongs to block startIndex + k. A range from offset 3
// of a block of 10, over a block of 6, to offset 2 of the next gives {3, 10}, {0, 6} and {0, 2}.
QList<MorvaneEditorController::Segment> MorvaneEditorController::segmentsOf(
    const OrderedSelection &range) const
{
    QList<Segment> segments;
    for (qsizetype i = range.startIndex; i <= range.endIndex; ++i) {
        segments.append({ i == range.startIndex ? range.startOffset : 0,
            i == range.endIndex ? range.endOffset : m_blocks.at(i).length() });
    }
    return segments;
}

// ---- Selection --------------------------------------------------------------------------------

void MorvaneEditorController::updateSelection(
    const std::optional<MorvaneEditorSelection> &selection)
{
    // An unchanged selection emits nothing, so a listener that writes the same selection back
    // starts no loop.
    if (m_disposed || m_selection == selection)
        return;
    setSelection(selection);
    emit changed();
}

bool MorvaneEditorController::selectTextRange(const QString &blockId, int start, int end)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    if (m_disposed || index < 0)
        return false;
    const MorvaneBlock &block = m_blocks.at(index);
    updateSelection(MorvaneEditorSelection(
        blockId, clampedOffset(start, block), blockId, clampedOffset(end, block)));
    // True means the block was found, also when the selection was already the one asked for.
    return true;
}

void MorvaneEditorController::selectAll()
{
    if (m_blocks.isEmpty())
        return;
    const MorvaneBlock &last = m_blocks.at(m_blocks.size() - 1);
    updateSelection(MorvaneEditorSelection(m_blocks.at(0).id(), 0, last.id(), int(last.length())));
}

void MorvaneEditorController::requestFocus()
{
    if (m_disposed || !m_selection)
        return;
    // A rising number rather than a flag: two requests in a row give two different values, so
    // listeners can notice the second.
    ++m_focusRequests;
    emit focusRequestsChanged(m_focusRequests);
}

// ---- Text changes -----------------------------------------------------------------------------

void MorvaneEditorController::replaceText(
    const QString &blockId, const QString &newText, int baseOffset, int extentOffset)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    if (index < 0)
        return;
    const MorvaneBlock &block = m_blocks.at(index);
    // Equal text means that at most the caret moved, so the selection is updated without an undo
    // step and without asking refusesEdits().
    if (newText == block.text()) {
        updateSelection(MorvaneEditorSelection(blockId, baseOffset, blockId, extentOffset));
        return;
    }
    const MorvaneBlock edited = block.withRuns(RunArithmetic::afterTextEdit(block, newText));
    // Offsets are clamped to the edited block, not the old one: the caret after typing at the end
    // lies one past the old length.
    const MorvaneEditorSelection after(
        blockId, clampedOffset(baseOffset, edited), blockId, clampedOffset(extentOffset, edited));
    commit(index, 1, { edited }, after, false, blockId);
}

bool MorvaneEditorController::replaceTextRange(
    const QString &blockId, int start, int end, const QString &replacement, Keyboard keyboard)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    // Asked here as well as in commit because replaceText returns nothing: a refused edit would
    // otherwise be reported as done and could take the keyboard.
    if (refusesEdits() || index < 0)
        return false;
    const QString &text = m_blocks.at(index).text();
    // Unlike selectTextRange, this refuses a range that does not fit instead of clamping it: in a
    // text of 5 characters, 3 to 6 changes nothing.
    if (start < 0 || start > end || end > text.size())
        return false;
    const QString newText = text.left(start) + replacement + text.mid(end);
    const int caret = start + int(replacement.size());
    replaceText(blockId, newText, caret, caret);
    if (keyboard == Keyboard::take)
        requestFocus();
    return true;
}

// Joins the selected blocks into one that carries on the first block, with the replacement between
// what stood before and after the selection. "Hello" and "World", selected from offset 3 to offset
// 2 and replaced by "X", become "HelXrld" with the caret at 4. A selection within one block is
// refused, as is one that touches a proposal.
bool MorvaneEditorController::replaceAcrossBlocks(const QString &replacement)
{
    const auto range = orderedSelection(true);
    if (!range || range->startIndex == range->endIndex)
        return false;
    for (qsizetype i = range->startIndex; i <= range->endIndex; ++i) {
        if (MorvaneBlockKeys::isProposal(m_blocks.at(i)))
            return false;
    }
    const MorvaneBlock &first = m_blocks.at(range->startIndex);
    const MorvaneBlock &last = m_blocks.at(range->endIndex);
    QList<MorvaneTextRun> runs;
    if (range->startOffset > 0)
        runs.append(RunArithmetic::slice(first.runs(), 0, range->startOffset));
    // This run is made from the text alone, so the replacement does not take over the marks of the
    // text on either side.
    if (!replacement.isEmpty())
        runs.append(MorvaneTextRun(replacement));
    if (range->endOffset < last.length())
        runs.append(RunArithmetic::slice(last.runs(), range->endOffset, last.length()));
    const MorvaneBlock joined = first.withRuns(RunArithmetic::merge(runs));
    const int caret = range->startOffset + int(replacement.size());
    return commit(range->startIndex, range->endIndex - range->startIndex + 1, { joined },
        MorvaneEditorSelection::caret(first.id(), caret), true);
}

// Puts the paragraphs in place of the selection, or at the caret when nothing is selected. The
// first joins the text before that place, the last joins the text after it, and those between
// become blocks of their own. With the caret at offset 2 of "Hello", the paragraphs "a", "b" and
// "c" give "Hea", "b" and "cllo", with the caret after the "c".
bool MorvaneEditorController::insertParagraphs(const QStringList &paragraphs)
{
    if (paragraphs.isEmpty() || !m_selection)
        return false;
    qsizetype startIndex = m_blocks.indexOf(m_selection->extentBlockId());
    if (startIndex < 0)
        return false;
    qsizetype endIndex = startIndex;
    int startOffset = 0;
    int endOffset = 0;
    // One block is handled apart because orderedSelection returns nothing for a collapsed
    // selection, while a bare caret is a valid place to insert.
    const bool acrossBlocks = !m_selection->isSingleBlock();
    if (acrossBlocks) {
        const auto range = orderedSelection(true);
        if (!range)
            return false;
        startIndex = range->startIndex;
        startOffset = range->startOffset;
        endIndex = range->endIndex;
        endOffset = range->endOffset;
    } else {
        const MorvaneBlock &block = m_blocks.at(startIndex);
        startOffset = clampedOffset(std::min(m_selection->baseOffset(), m_selection->extentOffset()), block);
        endOffset = clampedOffset(std::max(m_selection->baseOffset(), m_selection->extentOffset()), block);
    }
    // Proposals are ruled out over the whole range before any block is built, so a refusal leaves
    // list and selection as they were.
    for (qsizetype i = startIndex; i <= endIndex; ++i) {
        if (MorvaneBlockKeys::isProposal(m_blocks.at(i)))
            return false;
    }
    const MorvaneBlock &first = m_blocks.at(startIndex);
    // A single paragraph creates no block, so it goes through the plain text paths and the first
    // block keeps its id.
    if (paragraphs.size() == 1) {
        if (acrossBlocks)
            return replaceAcrossBlocks(paragraphs.constFirst());
        const int caret = startOffset + int(paragraphs.constFirst().size());
        const QString &text = first.text();
        replaceText(first.id(),
            text.left(startOffset) + paragraphs.constFirst() + text.mid(endOffset), caret, caret);
        return true;
    }
    const MorvaneBlock &last = m_blocks.at(endIndex);
    // Inside one block the new text takes the style found at the insertion point; across blocks it
    // starts with a default run.
    const MorvaneTextRun style
        = acrossBlocks ? MorvaneTextRun() : RunArithmetic::styleAt(first.runs(), startOffset);
    // The blocks after the first are made as splitting the first would make them.
    const MorvaneBlockType followingType = typeAfterBreak(first.type());
    // The page break stays with the first block; copied along, it would put a break before each
    // new paragraph.
    const MorvaneMetadata followingMetadata
        = first.metadata().without(MorvaneBlockKeys::kPageBreakBefore);
    QList<MorvaneBlock> replacement;
    replacement.reserve(paragraphs.size());
    replacement.append(first.withRuns(RunArithmetic::merge(
        RunArithmetic::slice(first.runs(), 0, startOffset)
        + QList<MorvaneTextRun> { style.withText(paragraphs.constFirst()) })));
    for (qsizetype i = 1; i < paragraphs.size(); ++i) {
        QList<MorvaneTextRun> runs { style.withText(paragraphs.at(i)) };
        // Only the last paragraph receives what stood after the selection.
        if (i == paragraphs.size() - 1)
            runs.append(RunArithmetic::slice(last.runs(), endOffset, last.length()));
        replacement.append(MorvaneBlock(newBlockId(kBlockIdPrefix), followingType,
            RunArithmetic::merge(runs), followingMetadata));
    }
    const MorvaneEditorSelection caret = MorvaneEditorSelection::caret(
        replacement.constLast().id(), int(paragraphs.constLast().size()));
    return commit(startIndex, endIndex - startIndex + 1, replacement, caret, true);
}

// ---- Block changes ----------------------------------------------------------------------------

std::optional<QString> MorvaneEditorController::splitBlock(const QString &blockId, int offset)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    if (index < 0)
        return std::nullopt;
    const MorvaneBlock block = m_blocks.at(index);
    const int point = clampedOffset(offset, block);
    // The second half gets a new id, and the first keeps the old one with any page break. "Hello"
    // split at 2 gives "He" and "llo"; a split at 0 leaves an empty first block, and one at the
    // end an empty second block.
    const MorvaneBlock second(newBlockId(kBlockIdPrefix), typeAfterBreak(block.type()),
        RunArithmetic::slice(block.runs(), point, block.length()),
        block.metadata().without(MorvaneBlockKeys::kPageBreakBefore));
    const MorvaneBlock first = block.withRuns(RunArithmetic::slice(block.runs(), 0, point));
    if (!commit(index, 1, { first, second }, MorvaneEditorSelection::caret(second.id(), 0), true))
        return std::nullopt;
    return second.id();
}

std::optional<QString> MorvaneEditorController::mergeWithPrevious(const QString &blockId)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    // Covers an unknown block, with index -1, and the first block, which has nothing before it to
    // merge with.
    if (index <= 0)
        return std::nullopt;
    // Copied, since its id is still read after commit has changed the list, when a reference into
    // the list might no longer be valid.
    const MorvaneBlock previous = m_blocks.at(index - 1);
    // A proposal is shown, not saved: the author's text must never disappear into one.
    if (MorvaneBlockKeys::isProposal(previous))
        return std::nullopt;
    const MorvaneBlock merged
        = previous.withRuns(RunArithmetic::merge(previous.runs() + m_blocks.at(index).runs()));
    // The caret goes to the seam: "ab" followed by "cd" becomes "abcd" with the caret at 2.
    if (!commit(index - 1, 2, { merged },
            MorvaneEditorSelection::caret(previous.id(), int(previous.length())), true))
        return std::nullopt;
    return previous.id();
}

std::optional<QString> MorvaneEditorController::insertBlockAfter(
    const std::optional<QString> &afterBlockId, const QString &text)
{
    return insertBlockCopyAfter(
        afterBlockId, MorvaneBlock::plain(QString(), MorvaneBlockType::paragraph, text));
}

std::optional<QString> MorvaneEditorController::insertBlockCopyAfter(
    const std::optional<QString> &afterBlockId, const MorvaneBlock &block)
{
    // Without a block to follow, the copy goes to the front of the document; with an unknown one,
    // nothing is inserted.
    qsizetype index = 0;
    if (afterBlockId) {
        index = m_blocks.indexOf(*afterBlockId);
        if (index < 0)
            return std::nullopt;
        ++index;
    }
    // The copy gets an id of its own, because blocks are looked up by id and the source may still
    // be in the list.
    const MorvaneBlock copy(
        newBlockId(kBlockIdPrefix), block.type(), block.runs(), block.metadata());
    if (!commit(index, 0, { copy }, MorvaneEditorSelection::caret(copy.id(), 0), true))
        return std::nullopt;
    return copy.id();
}

bool MorvaneEditorController::removeBlock(const QString &blockId)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    // The only block left is not removed, so there is always another block to take the caret.
    if (index < 0 || m_blocks.size() == 1)
        return false;
    // The caret goes to the next block, or to the previous one when the last is removed: of three
    // blocks, removing index 1 picks index 2, and removing index 2 picks index 1.
    const qsizetype caretIndex = index + 1 < m_blocks.size() ? index + 1 : index - 1;
    return commit(
        index, 1, {}, MorvaneEditorSelection::caret(m_blocks.at(caretIndex).id(), 0), true);
}

bool MorvaneEditorController::restoreBlockAt(const MorvaneBlock &block, qsizetype index)
{
    // The block comes back under its own id, unlike in insertBlockCopyAfter, so an id that is
    // still in the list has to be refused.
    if (m_blocks.contains(block.id()))
        return false;
    // An index out of range is moved to the nearest end: in a list of 3 blocks, 7 appends.
    return commit(std::clamp<qsizetype>(index, 0, m_blocks.size()), 0, { block },
        MorvaneEditorSelection::caret(block.id(), 0), true);
}

bool MorvaneEditorController::replaceBlock(const QString &blockId, const MorvaneBlock &block)
{
    const qsizetype index = m_blocks.indexOf(blockId);
    if (index < 0)
        return false;
    // The content comes from the given block, but the old id stays, so whatever refers to the
    // block by id still finds it. An equal block counts as success and leaves no step.
    const MorvaneBlock replacement(blockId, block.type(), block.runs(), block.metadata());
    if (replacement == m_blocks.at(index))
        return true;
    return commit(index, 1, { replacement }, MorvaneEditorSelection::caret(blockId, 0), true);
}

// ---- Commit path and history ------------------------------------------------------------------

bool MorvaneEditorController::commit(qsizetype start, qsizetype count,
    const QList<MorvaneBlock> &replacement,
    const std::optional<MorvaneEditorSelection> &selectionAfter, bool structural,
    const QString &coalesceBlockId)
{
    // The gate for recorded edits: commands that make no check of their own depend on this one,
    // which comes before anything is changed.
    if (refusesEdits())
        return false;
    // The old blocks, the ids before the place and the current selection must all be read before
    // the list changes, as the entry describes the state that undo returns to.
    const QList<MorvaneBlock> replaced = m_blocks.blocks().mid(start, count);
    EditorHistoryEntry entry(m_blocks.idBefore(start), m_blocks.savedIdBefore(start), replaced,
        replacement, m_selection, selectionAfter, structural, coalesceBlockId, m_stepGroup);
    // Dropped before the list changes: while the cached document shares the list, changing it
    // would copy every block handle of the chapter.
    m_document.reset();
    m_blocks.replace(start, count, replacement);
    // Follows the change of the list, because the new selection may name a block that has only
    // just been put in.
    setSelection(selectionAfter);
    // Recorded before the announcement, so a listener that calls undo in response finds this step
    // in the history.
    m_history.record(entry);
    announceChange(structural,
        !structural && replacement.size() == 1 ? replacement.constFirst().id() : coalesceBlockId,
        replacement, replaced);
    return true;
}

void MorvaneEditorController::runAsOneUndoStep(const std::function<void()> &changes)
{
    // A call inside a running group joins that group, so nested calls end up in one step. Group 0
    // means no group, which is why the counter is raised before its value is used.
    runInStepGroup(m_stepGroup != 0 ? m_stepGroup : ++m_lastStepGroup, changes);
}

void MorvaneEditorController::runInNewestUndoStep(const std::function<void()> &changes)
{
    // Inside a group the changes already belong to the step being made, and with an empty history
    // there is none to join; both cases are left to runAsOneUndoStep.
    if (m_stepGroup != 0 || m_history.undoCount() == 0) {
        runAsOneUndoStep(changes);
        return;
    }
    runInStepGroup(m_history.groupNewestUndo(++m_lastStepGroup), changes);
}

void MorvaneEditorController::runInStepGroup(quint64 group, const std::function<void()> &changes)
{
    const quint64 outer = m_stepGroup;
    m_stepGroup = group;
    // The destructor puts the outer group back even when changes() throws; otherwise later edits
    // would be drawn into this step.
    struct Closer
    {
        quint64 &group;
        quint64 outer;
        ~Closer() { group = outer; }
    } closer { m_stepGroup, outer };
    changes();
}

void MorvaneEditorController::runAsTaggedUndoStep(
    const QString &tag, const std::function<void()> &changes)
{
    const quint64 group = m_stepGroup != 0 ? m_stepGroup : ++m_lastStepGroup;
    // Filed under the group number, by which applyHistory finds the tag again when the step is
    // undone or redone. A second tag within the same group replaces the first.
    m_stepTags.insert(group, tag);
    runInStepGroup(group, changes);
}

void MorvaneEditorController::undo()
{
    applyHistory(EditorHistoryEntry::Direction::backwards);
}

void MorvaneEditorController::redo()
{
    applyHistory(EditorHistoryEntry::Direction::forwards);
}

// Moves entries from one side of the history to the other until one whole step is done. With
// entries of groups 0, 7 and 7, the newest last, the first undo takes both entries of group 7 and
// the second takes the remaining one.
void MorvaneEditorController::applyHistory(EditorHistoryEntry::Direction direction)
{
    if (refusesEdits())
        return;
    const bool backwards = direction == EditorHistoryEntry::Direction::backwards;
    // A step whose blocks went away outside the history (a proposal the author had typed in
    // was withdrawn) cannot be applied any more; it is dropped and the next one taken. Entries
    // of one group are applied together, as one step.
    std::optional<EditorHistoryEntry> lastApplied;
    QList<MorvaneBlock> putIn;
    QList<MorvaneBlock> takenOut;
    int applied = 0;
    bool structural = false;
    while (auto entry = backwards ? m_history.takeUndo() : m_history.takeRedo()) {
        m_document.reset();
        if (entry->applyTo(m_blocks, direction)) {
            if (backwards)
                m_history.pushRedo(*entry);
            else
                m_history.pushUndo(*entry);
            ++applied;
            structural = structural || entry->isStructural();
            putIn.append(entry->blocksPutIn(direction));
            // What an entry puts in when applied the other way round is what this direction takes
            // out.
            takenOut.append(entry->blocksPutIn(backwards ? EditorHistoryEntry::Direction::forwards
                                                         : EditorHistoryEntry::Direction::backwards));
            lastApplied = entry;
        }
        const quint64 group = entry->group();
        // Entries without a group share the number 0 but are separate steps, so 0 never continues
        // a group.
        const bool groupGoesOn = group != 0
            && (backwards ? m_history.nextUndoGroup() : m_history.nextRedoGroup()) == group;
        // While nothing has been applied the loop goes on, so one press is not used up by an entry
        // that was dropped.
        if (applied > 0 && !groupGoesOn)
            break;
    }
    if (!lastApplied)
        return;
    // The last entry applied decides the selection for the step: when undoing, that is the group's
    // earliest change, and when redoing, its latest.
    setSelection(lastApplied->selectionAfterApplying(direction));
    announceChange(
        structural, putIn.size() == 1 ? putIn.constFirst().id() : QString(), putIn, takenOut);
    // announceChange can name one changed block only, so several rewritten blocks are named one
    // after another here.
    if (!structural && putIn.size() > 1)
        announceChangedBlocks(putIn);
    if (const auto tag = m_stepTags.constFind(lastApplied->group()); tag != m_stepTags.cend()) {
        const QString applied = *tag;
        if (backwards)
            emit stepUndone(applied);
        else
            emit stepRedone(applied);
    }
}

// Emits selectionChanged alone; callers send changed() themselves once the rest of their change is
// in place.
void MorvaneEditorController::setSelection(const std::optional<MorvaneEditorSelection> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void MorvaneEditorController::announceChange(bool structural, const QString &changedBlockId,
    const QList<MorvaneBlock> &putIn, const QList<MorvaneBlock> &takenOut)
{
    ++m_documentRevision;
    if (structural) {
        m_allHighlights.reset();
        // Listeners hear first which blocks are gone, then which were put in, and then the new
        // structure revision; changed() closes both branches.
        announceTakenOut(takenOut);
        emit blocksPutIn(idsOf(putIn));
        ++m_structureRevision;
        emit structureRevisionChanged(m_structureRevision);
    } else {
        // Cleared first because setLastChangedBlockId is silent for an equal id: two edits in a
        // row to one block would otherwise be announced only once.
        setLastChangedBlockId(QString());
        setLastChangedBlockId(changedBlockId);
    }
    emit changed();
}

void MorvaneEditorController::announceTakenOut(const QList<MorvaneBlock> &takenOut)
{
    QStringList gone;
    for (const MorvaneBlock &block : takenOut) {
        // A block replaced under its own id is still in the list and does not count as gone:
        // merging B into A reports only B. The second test keeps an id from being listed twice
        // when a grouped step took it out more than once.
        if (m_blocks.indexOf(block.id()) < 0 && !gone.contains(block.id()))
            gone.append(block.id());
    }
    if (!gone.isEmpty())
        emit blocksTakenOut(gone);
}

void MorvaneEditorController::announceChangedBlocks(const QList<MorvaneBlock> &blocks)
{
    for (const MorvaneBlock &block : blocks) {
        setLastChangedBlockId(QString());
        setLastChangedBlockId(block.id());
    }
}

void MorvaneEditorController::setLastChangedBlockId(const QString &blockId)
{
    if (m_lastChangedBlockId == blockId)
        return;
    m_lastChangedBlockId = blockId;
    emit lastChangedBlockIdChanged(m_lastChangedBlockId);
}

// ---- Blocks outside the history ---------------------------------------------------------------

void MorvaneEditorController::insertOutsideHistory(
    qsizetype index, const QList<MorvaneBlock> &blocks)
{
    // Only disposal stops this path: it does not ask refusesEdits() as commit does.
    if (m_disposed)
        return;
    m_document.reset();
    m_blocks.replace(std::clamp<qsizetype>(index, 0, m_blocks.size()), 0, blocks);
    announceOutsideHistoryChange(blocks, {});
}

void MorvaneEditorController::removeOutsideHistory(qsizetype start, qsizetype count)
{
    if (m_disposed)
        return;
    m_document.reset();
    // Copied before the removal, because their ids are needed for the announcement afterwards.
    const QList<MorvaneBlock> removed = m_blocks.blocks().mid(start, count);
    m_blocks.replace(start, count, {});
    if (m_selection && !m_blocks.contains(m_selection->baseBlockId()))
        setSelection(std::nullopt);
    announceOutsideHistoryChange({}, removed);
}

void MorvaneEditorController::announceOutsideHistoryChange(
    const QList<MorvaneBlock> &putIn, const QList<MorvaneBlock> &takenOut)
{
    // Announces like a structural change but leaves m_documentRevision as it is, since
    // announceChange raises that number for edits and history steps.
    m_allHighlights.reset();
    announceTakenOut(takenOut);
    emit blocksPutIn(idsOf(putIn));
    ++m_structureRevision;
    emit structureRevisionChanged(m_structureRevision);
    emit changed();
}

// ---- Marks and block formatting ---------------------------------------------------------------

void MorvaneEditorController::toggleBold()
{
    toggleMark(MorvaneMarks::kBold.toString());
}

void MorvaneEditorController::toggleItalics()
{
    toggleMark(MorvaneMarks::kItalic.toString());
}

void MorvaneEditorController::toggleStrikethrough()
{
    toggleMark(MorvaneMarks::kStrikethrough.toString());
}

void MorvaneEditorController::toggleMark(const QString &mark)
{
    // Offsets as they are: a segment past the end of its block is cut by the arithmetic.
    const auto range = orderedSelection(false);
    if (!range)
        return;
    const QList<Segment> segments = segmentsOf(*range);
    // The mark is removed only when the whole selection has it. If "ab" is bold and "cd" is not,
    // the first press makes both bold and the second clears both.
    bool everyHasIt = true;
    for (qsizetype i = 0; everyHasIt && i < segments.size(); ++i) {
        everyHasIt = RunArithmetic::rangeHasMark(
            m_blocks.at(range->startIndex + i), segments.at(i).start, segments.at(i).end, mark);
    }

    QList<MorvaneBlock> rewritten;
    bool anyChanged = false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const MorvaneBlock &block = m_blocks.at(range->startIndex + i);
        const MorvaneBlock next = RunArithmetic::withMark(
            block, segments.at(i).start, segments.at(i).end, mark, !everyHasIt);
        // An untouched block stays the very same value, so caches keyed by it stay valid.
        const bool same = next == block;
        anyChanged = anyChanged || !same;
        rewritten.append(same ? block : next);
    }
    // Nothing to rewrite means no step, so an undo does not land on a change that cannot be seen.
    if (!anyChanged)
        return;
    // commit can name a single changed block, so the blocks of a longer selection are announced
    // one by one, and only if the edit was accepted.
    if (commit(range->startIndex, rewritten.size(), rewritten, m_selection, false)
        && rewritten.size() > 1)
        announceChangedBlocks(rewritten);
}

void MorvaneEditorController::toggleHeading()
{
    toggleBlockType(MorvaneBlockType::heading);
}

void MorvaneEditorController::toggleBlockquote()
{
    toggleBlockType(MorvaneBlockType::blockquote);
}

void MorvaneEditorController::toggleUnorderedList()
{
    toggleBlockType(MorvaneBlockType::unorderedListItem);
}

void MorvaneEditorController::toggleOrderedList()
{
    toggleBlockType(MorvaneBlockType::orderedListItem);
}

void MorvaneEditorController::toggleBlockType(MorvaneBlockType type)
{
    rewriteCaretBlock([type](const MorvaneBlock &block) {
        // Asking for the type the block already has turns it back into a paragraph; asking for
        // heading on a quote changes it directly.
        return block.withType(block.type() == type ? MorvaneBlockType::paragraph : type);
    });
}

void MorvaneEditorController::setTextAlignment(DocumentTextAlignment alignment)
{
    rewriteCaretBlock([alignment](const MorvaneBlock &block) {
        return block.withMetadata(block.metadata().with(
            MorvaneBlockKeys::kTextAlign, Json(documentTextAlignmentName(alignment))));
    });
}

// Works on the block that holds the extent, the moving end of the selection, so a selection over
// several blocks changes just that one. The selection itself is kept.
void MorvaneEditorController::rewriteCaretBlock(
    const std::function<MorvaneBlock(const MorvaneBlock &)> &rewrite)
{
    if (!m_selection)
        return;
    const qsizetype index = m_blocks.indexOf(m_selection->extentBlockId());
    if (index < 0)
        return;
    const MorvaneBlock &block = m_blocks.at(index);
    // Always a step, even when the block already had it (the same alignment again): the author
    // pressed the button, and listeners hear of it like any other formatting.
    const MorvaneBlock next = rewrite(block);
    commit(index, 1, { next }, m_selection, false, block.id());
}

void MorvaneEditorController::setAcceptsEdits(bool accepts)
{
    if (m_disposed || m_acceptsEdits == accepts)
        return;
    m_acceptsEdits = accepts;
    emit acceptsEditsChanged(accepts);
}

// Blocking the signals keeps later calls from reaching listeners, and the flag ends the methods
// that test it early. Reading the document and its text still works.
void MorvaneEditorController::dispose()
{
    m_disposed = true;
    blockSignals(true);
}

} // namespace morvane
