/*
 * Narrows edits to one chapter's candidates, then matches them with blocks in two ways: by the
 * edit marks on text runs and by the anchor block id. Marked runs become character ranges from
 * which the projections are built. Matching checks neither chapter nor kind, so the candidates
 * must have been filtered beforehand.
 */
#include "features/editor/domain/edit_projections.h"

#include "core/model/morvane_marks.h"

namespace morvane {

QList<BookEdit> EditProjections::candidates(
    const QList<BookEdit> &edits, const QString &documentId)
{
    QList<BookEdit> result;
    for (const BookEdit &edit : edits) {
        if (edit.chapterId() == documentId && edit.kind() != BookEditKind::append)
            result.append(edit);
    }
    return result;
}

QList<VirtualEditProjection> EditProjections::forBlock(
    const MorvaneBlock &block, const QList<BookEdit> &candidates)
{
    QList<VirtualEditProjection> result;
    if (candidates.isEmpty())
        return result;
    // The map points into `candidates`, which must stay unchanged while it is in use.
    QHash<QString, const BookEdit *> byId;
    for (const BookEdit &edit : candidates)
        byId.insert(edit.id(), &edit);

    struct Range
    {
        QString id;
        int start;
        int end;
    };
    QList<Range> ranges;
    int offset = 0;
    for (const MorvaneTextRun &run : block.runs()) {
        const int end = offset + int(run.text().size());
        for (const QString &mark : run.marks()) {
            const auto id = MorvaneMarks::valueOf(mark, MorvaneMarks::kEditPrefix);
            if (!id || !byId.contains(*id))
                continue;
            auto it = std::find_if(
                ranges.begin(), ranges.end(), [&](const Range &range) { return range.id == *id; });
            // Runs of 2, 3 and 4 characters with the mark on the first and last give 0 to 2, then
            // 0 to 9.
            if (it == ranges.end())
                ranges.append(Range { *id, offset, end });
            else
                it->end = end;
        }
        offset = end;
    }
    // Projected only after every run has been read, since a later run can still move a range's
    // end.
    for (const Range &range : ranges) {
        result.append({ range.id,
            BookEditProjection::fromSource(*byId.value(range.id), block.text(), range.start,
                range.end) });
    }
    // No run marks the place here, so the projection gets empty text and a zero range.
    for (const BookEdit &edit : candidates) {
        if (edit.anchorBlockId() == block.id())
            result.append({ edit.id(), BookEditProjection::fromSource(edit, QString(), 0, 0) });
    }
    return result;
}

EditProjectionMap EditProjections::forBlocks(
    const QList<MorvaneBlock> &blocks, const QList<BookEdit> &candidates)
{
    EditProjectionMap map;
    if (candidates.isEmpty())
        return map;
    for (const MorvaneBlock &block : blocks) {
        QList<VirtualEditProjection> projections = forBlock(block, candidates);
        if (!projections.isEmpty())
            map.insert(block.id(), projections);
    }
    return map;
}

} // namespace morvane
