/*
 * Edits a block's runs by cutting them at offsets and joining the pieces again. afterTextEdit and
 * withMark both build three parts, before, changed and after, with slice, and pass them through
 * merge, which removes the empty runs and needless seams this leaves. The inputs are not modified;
 * new lists or blocks are returned.
 */
#include "features/editor/domain/run_arithmetic.h"

#include "core/text/shared_ends.h"

#include <algorithm>

namespace morvane {

MorvaneTextRun RunArithmetic::styleAt(const QList<MorvaneTextRun> &runs, qsizetype offset)
{
    qsizetype end = 0;
    for (const MorvaneTextRun &run : runs) {
        end += run.text().size();
        // For runs "ab" and "cd", offset 2 gives the style of "ab" and offset 3 that of "cd".
        if (end >= offset)
            return run.withText(QString());
    }
    return MorvaneTextRun();
}

QList<MorvaneTextRun> RunArithmetic::slice(
    const QList<MorvaneTextRun> &runs, qsizetype start, qsizetype end)
{
    if (start >= end)
        return { MorvaneTextRun() };
    QList<MorvaneTextRun> pieces;
    qsizetype runStart = 0;
    for (const MorvaneTextRun &run : runs) {
        if (runStart >= end)
            break;
        const qsizetype length = run.text().size();
        const qsizetype runEnd = runStart + length;
        // The overlap of the range with this run, in block offsets; subtracting runStart makes it
        // an offset within the run. For a run covering 3 to 8 and a range 5 to 20, from is 5 and
        // to is 8, so mid(2, 3) is taken.
        const qsizetype from = std::max(start, runStart);
        const qsizetype to = std::min(end, runEnd);
        if (from < to) {
            if (from == runStart && to == runEnd)
                pieces.append(run);
            else
                pieces.append(run.withText(run.text().mid(from - runStart, to - from)));
        }
        runStart = runEnd;
    }
    return merge(pieces);
}

QList<MorvaneTextRun> RunArithmetic::merge(const QList<MorvaneTextRun> &runs)
{
    // A lone empty run is kept because it carries the style of an empty block.
    const bool dropEmpty = runs.size() > 1;
    QList<MorvaneTextRun> merged;
    merged.reserve(runs.size());
    for (const MorvaneTextRun &run : runs) {
        if (dropEmpty && run.text().isEmpty())
            continue;
        if (!merged.isEmpty() && merged.constLast().sharesStyleWith(run))
            merged.last() = merged.constLast().withText(merged.constLast().text() + run.text());
        else
            merged.append(run);
    }
    // Reached when there were no runs, or several that were all empty; their styles are not
    // carried over.
    if (merged.isEmpty())
        merged.append(MorvaneTextRun());
    return merged;
}

QList<MorvaneTextRun> RunArithmetic::afterTextEdit(
    const MorvaneBlock &block, const QString &newText)
{
    const QString &oldText = block.text();
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    auto [prefix, suffix] = sharedEnds(oldText, newText);
    // A kept suffix that begins with the second half of a surrogate pair would leave the pair
    // split between two runs of different styles; the whole character counts as inserted.
    if (suffix > 0 && oldText.at(oldLength - suffix).isLowSurrogate())
        --suffix;

    const QList<MorvaneTextRun> &runs = block.runs();
    QList<MorvaneTextRun> parts = slice(runs, 0, prefix);
    // For "abcd" becoming "abXcd" with 2 characters shared at each end, this is mid(2, 1), the
    // "X".
    const QString inserted = newText.mid(prefix, newLength - suffix - prefix);
    if (!inserted.isEmpty())
        parts.append(styleAt(runs, prefix).withText(inserted));
    // These offsets count in the old text, since the runs still describe it.
    parts.append(slice(runs, oldLength - suffix, oldLength));
    return merge(parts);
}

MorvaneBlock RunArithmetic::withMark(
    const MorvaneBlock &block, qsizetype start, qsizetype end, const QString &mark, bool add)
{
    const qsizetype length = block.length();
    const qsizetype s = std::clamp<qsizetype>(start, 0, length);
    // Using s as the lower bound turns a reversed range into an empty one: in 5 characters, 4 to 2
    // becomes 4 to 4. s has to be clamped first, as clamp needs its lower bound no greater than
    // length.
    const qsizetype e = std::clamp<qsizetype>(end, s, length);
    const QList<MorvaneTextRun> &runs = block.runs();
    QList<MorvaneTextRun> parts = slice(runs, 0, s);
    for (const MorvaneTextRun &run : slice(runs, s, e))
        parts.append(add ? run.withMark(mark) : run.withoutMark(mark));
    parts.append(slice(runs, e, length));
    return block.withRuns(merge(parts));
}

bool RunArithmetic::rangeHasMark(
    const MorvaneBlock &block, qsizetype start, qsizetype end, const QString &mark)
{
    const QList<MorvaneTextRun> pieces = slice(block.runs(), start, end);
    return std::all_of(pieces.cbegin(), pieces.cend(),
        [&mark](const MorvaneTextRun &run) { return run.text().isEmpty() || run.hasMark(mark); });
}

} // namespace morvane
