// Anchors of notes and edit proposals, and the transient highlights of spelling and characters.
#include "features/editor/application/morvane_editor_controller.h"

#include "features/editor/domain/run_arithmetic.h"

#include <algorithm>

namespace morvane {
namespace {

// What ends a word around a collapsed caret; a dash belongs to the word ("кто-то").
bool isWordDelimiter(QChar c)
{
    // Built once on the first call and then kept, since the test runs for each character on either
    // side of the caret.
    static const QString kDelimiters = QStringLiteral(" \t\n.,;:!?\u2026()[]{}\u00AB\u00BB"
                                                      "\u201E\u201C\u201D\"'");
    return kDelimiters.contains(c);
}

// A half-open stretch [start, end) of one block's text; start == end means that no word touches
// the caret.
struct WordRange
{
    qsizetype start;
    qsizetype end;
};

// Grows from the caret both ways until a delimiter or an end of the text. In "кто-то, да" a caret
// at 2 gives 0..6, and so does a caret at 6, right after the word; a caret between two delimiters
// gives an empty range.
WordRange wordAround(const QString &text, int caret)
{
    // A caret outside the text is pulled to its nearest end, so that the at() calls below stay in
    // range.
    qsizetype start = std::clamp<qsizetype>(caret, 0, text.size());
    qsizetype end = start;
    while (start > 0 && !isWordDelimiter(text.at(start - 1)))
        --start;
    while (end < text.size() && !isWordDelimiter(text.at(end)))
        ++end;
    return { start, end };
}

} // namespace

// ---- Placing anchors --------------------------------------------------------------------------

std::optional<QString> MorvaneEditorController::addAnchorAtQuote(
    const QString &mark, const QString &quote, int occurrence, bool trim)
{
    const QString needle = trim ? quote.trimmed() : quote;
    // An empty needle has to be turned away here: it would match without moving the search on, and
    // the inner loop would not end. A negative occurrence would otherwise pass for the first hit.
    if (refusesEdits() || needle.isEmpty() || occurrence < 0)
        return std::nullopt;
    int seen = 0;
    // Occurrences are counted from 0 through the whole chapter, block after block. Each block is
    // searched alone, so a quote that runs over a block's end is not found.
    for (qsizetype index = 0; index < m_blocks.size(); ++index) {
        const MorvaneBlock &block = m_blocks.at(index);
        // The search goes on after the whole hit, so hits do not overlap: "aa" is found in "aaaa"
        // at 0 and 2, not at 1.
        for (qsizetype hit = block.text().indexOf(needle); hit >= 0;
            hit = block.text().indexOf(needle, hit + needle.size())) {
            // With occurrence 2 the hits met while seen is 0 and 1 are passed over and the third
            // is marked.
            if (seen++ < occurrence)
                continue;
            const qsizetype end = hit + needle.size();
            const MorvaneBlock marked = RunArithmetic::withMark(block, hit, end, mark, true);
            const QString blockId = block.id();
            commit(index, 1, { marked },
                MorvaneEditorSelection(blockId, int(hit), blockId, int(end)), false);
            return needle;
        }
    }
    return std::nullopt;
}

// Marks the selection, or the word around a collapsed caret, and returns the text marked. It
// returns nothing, and leaves the blocks alone, when there is no word, no usable range or only
// white space to mark.
std::optional<QString> MorvaneEditorController::addAnchorToSelection(const QString &mark)
{
    if (refusesEdits() || !m_selection)
        return std::nullopt;
    std::optional<OrderedSelection> range;
    if (m_selection->isCollapsed()) {
        // The selection names its block by id, and that id has to be found in the list before the
        // text can be read.
        const qsizetype index = m_blocks.indexOf(m_selection->baseBlockId());
        if (index < 0)
            return std::nullopt;
        const WordRange word = wordAround(m_blocks.at(index).text(), m_selection->baseOffset());
        if (word.start == word.end)
            return std::nullopt;
        // The word becomes a range within one block, so that the code below treats it like any
        // other selection.
        range = OrderedSelection { index, int(word.start), index, int(word.end) };
    } else {
        range = orderedSelection(false);
        if (!range)
            return std::nullopt;
    }

    const QList<Segment> segments = segmentsOf(*range);
    QStringList texts;
    QList<MorvaneBlock> rewritten;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // Segment i belongs to the block i places after the start of the range. Each of these
        // blocks goes into the rewritten list, even one with nothing selected in it, because the
        // commit replaces as many blocks as the list holds.
        const MorvaneBlock &block = m_blocks.at(range->startIndex + i);
        const qsizetype start = std::clamp<qsizetype>(segments.at(i).start, 0, block.length());
        // Using start as the lower bound keeps the end from falling before it; an empty segment
        // then adds no text.
        const qsizetype end = std::clamp<qsizetype>(segments.at(i).end, start, block.length());
        if (end > start)
            texts.append(block.text().mid(start, end - start));
        rewritten.append(RunArithmetic::withMark(block, start, end, mark, true));
    }
    // Pieces from different blocks are joined by a space, so "end" and "Start" give "end Start".
    // Only the returned text is trimmed: the marks cover the range as it was selected.
    const QString anchored = texts.join(u' ').trimmed();
    if (anchored.isEmpty())
        return std::nullopt;
    // The selection is handed back as it was, so marking a word leaves the caret where it stood
    // inside it.
    if (!commit(range->startIndex, rewritten.size(), rewritten, m_selection, false))
        return std::nullopt;
    if (rewritten.size() > 1)
        announceChangedBlocks(rewritten);
    return anchored;
}

// ---- Reading anchors --------------------------------------------------------------------------

std::optional<DocumentTextAnchor> MorvaneEditorController::findAnchor(const QString &mark) const
{
    // The first block with a non-empty marked stretch wins. Neighbouring marked runs count as one
    // stretch: after an unmarked run of 2 characters, marked runs of 4 and 2 give 2..8.
    for (const MorvaneBlock &block : m_blocks.blocks()) {
        int offset = 0;
        int start = -1;
        int end = -1;
        for (const MorvaneTextRun &run : block.runs()) {
            const int length = int(run.text().size());
            if (run.hasMark(mark)) {
                if (start < 0)
                    start = offset;
                end = offset + length;
            } else if (start >= 0) {
                // A second stretch with the same mark further on in the block is not part of the
                // anchor.
                break;
            }
            offset += length;
        }
        // A mark found only on an empty run gives no anchor, and the search goes on in the next
        // block.
        if (start >= 0 && end > start)
            return DocumentTextAnchor(block.id(), start, end);
    }
    return std::nullopt;
}

QStringList MorvaneEditorController::allAnchorIds(QStringView prefix) const
{
    QStringList ids;
    // The set only answers whether an id was met before; the list keeps the ids in the order the
    // text first shows them.
    QSet<QString> seen;
    for (const MorvaneBlock &block : m_blocks.blocks()) {
        for (const MorvaneTextRun &run : block.runs()) {
            for (const QString &mark : run.marks()) {
                if (!mark.startsWith(prefix))
                    continue;
                const QString id = mark.mid(prefix.size());
                if (!seen.contains(id)) {
                    seen.insert(id);
                    ids.append(id);
                }
            }
        }
    }
    return ids;
}

// ---- Changing anchored text -------------------------------------------------------------------

void MorvaneEditorController::removeAnchor(const QString &mark)
{
    if (refusesEdits())
        return;
    qsizetype first = -1;
    qsizetype last = -1;
    // The first list fills the whole range from the first marked block to the last, the second
    // holds only blocks that lost the mark. With marks in blocks 2 and 5 they hold 2, 3, 4, 5 and
    // 2, 5, and four blocks are committed from index 2.
    QList<MorvaneBlock> rewritten;
    QList<MorvaneBlock> changed;
    for (qsizetype index = 0; index < m_blocks.size(); ++index) {
        const MorvaneBlock &block = m_blocks.at(index);
        const bool hasMark = std::any_of(block.runs().cbegin(), block.runs().cend(),
            [&mark](const MorvaneTextRun &run) { return run.hasMark(mark); });
        if (!hasMark)
            continue;
        if (first < 0)
            first = index;
        // Blocks between two changed ones go in unchanged, so the step covers one range.
        for (qsizetype between = last + 1; last >= 0 && between < index; ++between)
            rewritten.append(m_blocks.at(between));
        changed.append(RunArithmetic::withMark(block, 0, block.length(), mark, false));
        rewritten.append(changed.constLast());
        last = index;
    }
    if (first < 0)
        return;
    // With no selection the caret goes to the start of the first changed block.
    const auto selectionAfter = m_selection
        ? m_selection
        : std::optional(MorvaneEditorSelection::caret(m_blocks.at(first).id(), 0));
    if (commit(first, last - first + 1, rewritten, selectionAfter, false) && first != last)
        announceChangedBlocks(changed);
}

// Carries out the edit on the stretch findAnchor reports and takes the mark off the block in the
// same commit. Returns false when edits are refused or the mark is no longer in the text.
bool MorvaneEditorController::applyAnchoredEdit(
    const QString &mark, DocumentAnchoredEditKind kind, const QString &replacement)
{
    const auto anchor = findAnchor(mark);
    if (refusesEdits() || !anchor)
        return false;
    const qsizetype index = m_blocks.indexOf(anchor->blockId());
    if (index < 0)
        return false;
    const MorvaneBlock &original = m_blocks.at(index);
    // The mark goes before the text is cut, so that no piece of it stays behind. Marks take up no
    // characters, so the anchor's offsets still fit.
    const MorvaneBlock block
        = RunArithmetic::withMark(original, 0, original.length(), mark, false);
    // In "old cat" with the anchor on 4..7 and "dog" as the replacement, an insertion cuts at 7
    // and gives "old catdog", a deletion gives "old " and a replacement "old dog". The caret ends
    // at 10, 4 and 7.
    const int cutStart = kind == DocumentAnchoredEditKind::insert ? anchor->end() : anchor->start();
    const QString newText = kind == DocumentAnchoredEditKind::delete_ ? QString() : replacement;

    QList<MorvaneTextRun> runs = RunArithmetic::slice(block.runs(), 0, cutStart);
    if (!newText.isEmpty())
        runs.append(MorvaneTextRun(newText));
    // The rest starts at the anchor's end for each kind; for an insertion that is also the cut, so
    // the anchored text stays whole.
    runs.append(RunArithmetic::slice(block.runs(), anchor->end(), block.length()));
    const MorvaneBlock edited = block.withRuns(RunArithmetic::merge(runs));
    const int caret = std::clamp<int>(cutStart + int(newText.size()), 0, int(edited.length()));
    return commit(
        index, 1, { edited }, MorvaneEditorSelection::caret(edited.id(), caret), false);
}

// ---- Transient highlights ---------------------------------------------------------------------

void MorvaneEditorController::setBlockHighlights(
    const QString &kind, const QString &blockId, const QList<DocumentTextHighlight> &highlights)
{
    if (m_disposed)
        return;
    auto byKind = m_highlights.find(kind);
    // Highlights are kept by kind and then by block id, while m_highlightKinds holds the order in
    // which kinds first came. A kind has to enter both together, since the readers below go by the
    // list.
    if (byKind == m_highlights.end()) {
        if (highlights.isEmpty())
            return;
        byKind = m_highlights.insert(kind, {});
        m_highlightKinds.append(kind);
    }
    const auto present = byKind->constFind(blockId);
    // Publishing what is already there, or nothing where nothing was, ends here without a signal.
    if (present == byKind->cend() ? highlights.isEmpty() : *present == highlights)
        return;
    // Empty lists are not stored, so an entry means that the block has highlights. The kind itself
    // stays listed and keeps its place in the order.
    if (highlights.isEmpty())
        byKind->remove(blockId);
    else
        byKind->insert(blockId, highlights);
    announceHighlights({ blockId });
}

// Replaces all highlights of one kind but announces only the blocks that differ. If a and b had
// some and the new set has the same for b, some for c and an empty list for d, then a and c are
// announced.
void MorvaneEditorController::setKindHighlights(
    const QString &kind, const QHash<QString, QList<DocumentTextHighlight>> &byBlock)
{
    if (m_disposed)
        return;
    QSet<QString> affected;
    const QHash<QString, QList<DocumentTextHighlight>> before = m_highlights.value(kind);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // A block missing from the new set reads as an empty list here, so it counts as changed.
        if (byBlock.value(it.key()) != it.value())
            affected.insert(it.key());
    }
    QHash<QString, QList<DocumentTextHighlight>> stored;
    for (auto it = byBlock.cbegin(); it != byBlock.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        stored.insert(it.key(), it.value());
        if (!before.contains(it.key()))
            affected.insert(it.key());
    }
    // Leaving before the kind is registered means that an empty set for a new kind leaves no
    // trace.
    if (affected.isEmpty())
        return;
    if (!m_highlights.contains(kind))
        m_highlightKinds.append(kind);
    m_highlights.insert(kind, stored);
    announceHighlights(std::move(affected));
}

// Replaces the highlights of all kinds with one flat list. Nothing is compared here: blocks
// highlighted before or after are all announced, even if theirs stayed the same.
void MorvaneEditorController::setTransientHighlights(
    const QList<DocumentTextHighlight> &highlights)
{
    if (m_disposed)
        return;
    // Collected before the clearing below, or blocks that lose their highlights would not be
    // announced.
    QSet<QString> affected;
    for (const auto &byBlock : std::as_const(m_highlights)) {
        for (auto it = byBlock.cbegin(); it != byBlock.cend(); ++it)
            affected.insert(it.key());
    }
    m_highlights.clear();
    m_highlightKinds.clear();
    for (const DocumentTextHighlight &highlight : highlights) {
        // This test has to come before the [] below, which creates the entry and would make the
        // kind look registered.
        if (!m_highlights.contains(highlight.kind()))
            m_highlightKinds.append(highlight.kind());
        m_highlights[highlight.kind()][highlight.blockId()].append(highlight);
        affected.insert(highlight.blockId());
    }
    announceHighlights(std::move(affected));
}

void MorvaneEditorController::announceHighlights(QSet<QString> blockIds)
{
    // The joined list is dropped and the ids are set before the signal goes out, so a slot that
    // asks for either gets the new state.
    m_allHighlights.reset();
    m_highlightedBlockIds = std::move(blockIds);
    emit highlightedBlockIdsChanged(m_highlightedBlockIds);
}

QList<DocumentTextHighlight> MorvaneEditorController::highlightsOf(const QString &blockId) const
{
    QList<DocumentTextHighlight> result;
    for (const QString &kind : m_highlightKinds) {
        const QHash<QString, QList<DocumentTextHighlight>> &byBlock = m_highlights[kind];
        const auto found = byBlock.constFind(blockId);
        if (found == byBlock.cend())
            continue;
        // The first list is shared, not copied, by Qt's containers, so a block with highlights of
        // one kind costs no copying.
        if (result.isEmpty())
            result = *found;
        else
            result.append(*found);
    }
    return result;
}

const QList<DocumentTextHighlight> &MorvaneEditorController::transientHighlights() const
{
    // Joined on the first request and then kept. The reference returned points into this stored
    // list, so it must not be held past the next change of highlights.
    if (!m_allHighlights) {
        QList<DocumentTextHighlight> all;
        for (const QString &kind : m_highlightKinds) {
            const QHash<QString, QList<DocumentTextHighlight>> &byBlock = m_highlights[kind];
            if (byBlock.isEmpty())
                continue;
            // Comparing this count with the number of entries shows whether any belong to absent
            // blocks: 3 entries with 2 placed leave one to look for.
            qsizetype placed = 0;
            for (const MorvaneBlock &block : m_blocks.blocks()) {
                const auto found = byBlock.constFind(block.id());
                if (found != byBlock.cend()) {
                    all.append(*found);
                    ++placed;
                }
            }
            // Highlights of blocks that left the chapter are kept until their publisher says
            // otherwise; they come last, by block id.
            if (placed < byBlock.size()) {
                QStringList gone;
                for (auto it = byBlock.cbegin(); it != byBlock.cend(); ++it) {
                    if (!m_blocks.contains(it.key()))
                        gone.append(it.key());
                }
                // A hash gives its keys in no fixed order; sorting makes the result the same each
                // time.
                gone.sort();
                for (const QString &blockId : std::as_const(gone))
                    all.append(byBlock.value(blockId));
            }
        }
        m_allHighlights = std::move(all);
    }
    return *m_allHighlights;
}

} // namespace morvane
