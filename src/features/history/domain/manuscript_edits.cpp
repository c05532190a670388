/*
 * Compares two versions of a chapter, matching blocks by id, and turns the differences into groups
 * of edits with context. Older blocks that are gone are first filed under the surviving block
 * before them; one pass over the newer blocks then emits additions, rewrites and those removals in
 * rising order. Grouping relies on that order, and the changed blocks are counted from the groups,
 * so edits dropped there do not count.
 */
#include "features/history/domain/manuscript_edits.h"

#include "core/text/code_points.h"
#include "core/text/white_space.h"
#include "features/history/domain/literary_diff.h"

#include <QHash>
#include <QSet>

namespace morvane {
namespace {

bool isBlank(const QString &text)
{
    return trimWhiteSpace(text).isEmpty();
}

// `order` is the anchor's index in the newer version, where the removed block has no place of its
// own. With one side missing, the count and the single part come straight from the text, without a
// word diff.
ManuscriptEdit removedEdit(const QString &documentId, const QString &anchorId, int order,
                           const MorvaneBlock &removed, bool leading)
{
    ManuscriptEdit::Fields fields;
    fields.documentId = documentId;
    fields.blockId = anchorId;
    fields.kind = ManuscriptEditKind::removed;
    fields.beforeText = removed.text();
    fields.wordsRemoved = wordCount(removed.text());
    fields.parts = { LiteraryDiffPart(removed.text(), LiteraryDiffKind::removed) };
    fields.order = order;
    fields.leading = leading;
    fields.beforeBlock = removed;
    return ManuscriptEdit(std::move(fields));
}

ManuscriptEdit addedEdit(const QString &documentId, const MorvaneBlock &block, int order)
{
    ManuscriptEdit::Fields fields;
    fields.documentId = documentId;
    fields.blockId = block.id();
    fields.kind = ManuscriptEditKind::added;
    fields.afterText = block.text();
    fields.wordsAdded = wordCount(block.text());
    fields.parts = { LiteraryDiffPart(block.text(), LiteraryDiffKind::added) };
    fields.order = order;
    return ManuscriptEdit(std::move(fields));
}

ManuscriptEdit rewrittenEdit(const QString &documentId, const MorvaneBlock &before,
                             const MorvaneBlock &after, int order)
{
    // The diff keeps the counts to what changed: one word swapped in a ten-word paragraph gives 1
    // added and 1 removed, not 10 and 10.
    const ProjectHistoryComparison diff = LiteraryDiff::compare(before.text(), {}, after.text());
    ManuscriptEdit::Fields fields;
    fields.documentId = documentId;
    fields.blockId = after.id();
    fields.kind = ManuscriptEditKind::rewritten;
    fields.beforeText = before.text();
    fields.afterText = after.text();
    fields.wordsAdded = diff.wordsAdded();
    fields.wordsRemoved = diff.wordsRemoved();
    fields.parts = diff.parts();
    fields.order = order;
    fields.beforeBlock = before;
    return ManuscriptEdit(std::move(fields));
}

// The nearest non-blank block from `index` on in the direction of `step`, elided.
QList<ManuscriptEditContext> context(const MorvaneDocument &newer, qsizetype index, bool leading,
                                     int step)
{
    const QList<MorvaneBlock> &blocks = newer.blocks();
    // Running off either end means no context: a group at block 0 starts from index -1 and gets an
    // empty list.
    for (; index >= 0 && index < blocks.size(); index += step) {
        if (!isBlank(blocks.at(index).text()))
            return { ManuscriptEdits::elide(blocks.at(index).text(), leading) };
    }
    return {};
}

QList<ManuscriptEditGroup> group(const MorvaneDocument &newer, const QList<ManuscriptEdit> &edits)
{
    QList<ManuscriptEditGroup> groups;
    qsizetype runStart = 0;
    // Goes one step past the last edit so that the final run is closed too.
    for (qsizetype i = 1; i <= edits.size(); ++i) {
        // Edits at the same or the next block stay together: orders 2, 3, 3, 6 give one run of
        // three and one of a single edit. Orders must not fall, or a negative gap would join
        // distant edits.
        if (i < edits.size() && edits.at(i).order() - edits.at(i - 1).order() <= 1)
            continue;
        const QList<ManuscriptEdit> run = edits.mid(runStart, i - runStart);
        runStart = i;
        // A run of white-space edits only tells the author nothing; one real edit keeps it all.
        bool anyVisible = false;
        for (const ManuscriptEdit &edit : run)
            anyVisible = anyVisible || !edit.isBlank();
        if (!anyVisible)
            continue;
        groups.append(ManuscriptEditGroup(newer.id(), run,
                                          context(newer, run.constFirst().order() - 1, true, -1),
                                          context(newer, run.constLast().order() + 1, false, 1)));
    }
    return groups;
}

} // namespace

ManuscriptEditContext ManuscriptEdits::elide(const QString &text, bool leading)
{
    constexpr qsizetype max = ManuscriptEditContext::kMaxLength;
    if (text.size() <= max)
        return ManuscriptEditContext(text, false, false);
    if (leading) {
        // For 200 units the cut starts at 60; if that splits a surrogate pair it moves to 61 and
        // 139 units remain. The text is longer than the limit here, so `start - 1` is a valid
        // index.
        qsizetype start = text.size() - max;
        if (text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            ++start;
        return ManuscriptEditContext(text.mid(start), true, false);
    }
    qsizetype length = max;
    if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return ManuscriptEditContext(text.left(length), false, true);
}

ManuscriptEditSet ManuscriptEdits::between(const std::optional<MorvaneDocument> &older,
                                           const MorvaneDocument &newer)
{
    const QList<MorvaneBlock> &newBlocks = newer.blocks();
    const QString &documentId = newer.id();

    QHash<QString, qsizetype> olderIndex;
    QSet<QString> newerIds;
    // Without an older version both lookups stay empty, so each newer block becomes an added edit.
    if (older) {
        olderIndex.reserve(older->blocks().size());
        for (qsizetype i = 0; i < older->blocks().size(); ++i)
            olderIndex.insert(older->blocks().at(i).id(), i);
        newerIds.reserve(newBlocks.size());
        for (const MorvaneBlock &block : newBlocks)
            newerIds.insert(block.id());
    }

    // Removed blocks, each under the last block before it that is still there.
    QList<MorvaneBlock> leading;
    QHash<QString, QList<MorvaneBlock>> removedAfter;
    if (older) {
        QString lastSurvivor;
        // With older blocks A, x, y, B and only A and B surviving, x and y are filed under A in
        // that order; a block gone before A is leading, as no survivor has been met yet.
        for (const MorvaneBlock &block : older->blocks()) {
            if (newerIds.contains(block.id()))
                lastSurvivor = block.id();
            else if (lastSurvivor.isEmpty())
                leading.append(block);
            else
                removedAfter[lastSurvivor].append(block);
        }
    }

    QList<ManuscriptEdit> edits;
    // Leading removals borrow the first newer block as anchor, so there must be one. Added before
    // the loop, they precede block 0's own edits.
    if (!newBlocks.isEmpty()) {
        for (const MorvaneBlock &block : std::as_const(leading))
            edits.append(removedEdit(documentId, newBlocks.constFirst().id(), 0, block, true));
    }
    for (qsizetype i = 0; i < newBlocks.size(); ++i) {
        const MorvaneBlock &block = newBlocks.at(i);
        const auto before = olderIndex.constFind(block.id());
        if (before == olderIndex.constEnd()) {
            edits.append(addedEdit(documentId, block, int(i)));
        } else {
            // A hit in the index means `older` holds a value, since the index is filled from
            // nothing else.
            const MorvaneBlock &old = older->blocks().at(*before);
            // Only text is compared, and a change from blank to blank, such as an empty paragraph
            // gaining a space, yields no edit.
            if (old.text() != block.text() && !(isBlank(old.text()) && isBlank(block.text())))
                edits.append(rewrittenEdit(documentId, old, block, int(i)));
        }
        // These share the order of the block they follow, so a rewritten block and the removals
        // after it land in one group.
        const auto removed = removedAfter.constFind(block.id());
        if (removed != removedAfter.constEnd()) {
            for (const MorvaneBlock &gone : *removed)
                edits.append(removedEdit(documentId, block.id(), int(i), gone, false));
        }
    }

    const QList<ManuscriptEditGroup> groups = group(newer, edits);
    // A set, because a rewritten block with two removals after it gives three edits but one
    // changed block.
    QSet<QString> changed;
    for (const ManuscriptEditGroup &g : groups) {
        for (const ManuscriptEdit &edit : g.edits())
            changed.insert(edit.blockId());
    }
    int words = 0;
    for (const MorvaneBlock &block : newBlocks)
        words += wordCount(block.text());
    return ManuscriptEditSet(
        documentId, newer.title(), groups, int(changed.size()), int(newBlocks.size()), words);
}

} // namespace morvane
