/*
 * Finds which vertical stretches of a laid-out block cover the text that differs from an earlier
 * state. The earlier state arrives as block JSON or as runs already read from it, each run a text
 * with a key for its look. changedRange strips the common start and end from both states, and
 * segments turns the remaining range into boxes through the layout and joins those that touch. An
 * empty optional means there is nothing to mark: the block has no text, the JSON does not have the
 * expected shape, or the two states match.
 */
#include "features/editor/domain/changed_lines.h"

#include "core/model/morvane_marks.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {

namespace {

using StyledRuns = QList<QPair<QString, QString>>;

// A place in styled runs: the run, and the code unit in it.
struct RunCursor
{
    // Both fields count from the end where the comparison starts. Backward, run 0 is the last run
    // and `at` is the number of units already matched at its tail.
    qsizetype run = 0;
    qsizetype at = 0;
};

// How many code units two styled texts have in common, looks included, from their start or,
// `backward`, from their end, and at most `most`. Compared a stretch of one look at a time: a
// long paragraph is compared after every keystroke it is drawn for.
qsizetype commonStyledUnits(
    const StyledRuns &a, const StyledRuns &b, bool backward, qsizetype most)
{
    const auto textOf = [backward](const StyledRuns &runs, RunCursor cursor) {
        const QString &text = runs.at(backward ? runs.size() - 1 - cursor.run : cursor.run).first;
        return backward ? QStringView(text).first(text.size() - cursor.at)
                        : QStringView(text).sliced(cursor.at);
    };
    const auto lookOf = [backward](const StyledRuns &runs, RunCursor cursor) -> const QString & {
        return runs.at(backward ? runs.size() - 1 - cursor.run : cursor.run).second;
    };
    // Stepping over used-up and empty runs makes the split into runs irrelevant: "ab" and "c" in
    // one look match a single "abc".
    const auto skipEnded = [&textOf](const StyledRuns &runs, RunCursor &cursor) {
        while (cursor.run < runs.size() && textOf(runs, cursor).isEmpty()) {
            ++cursor.run;
            cursor.at = 0;
        }
        return cursor.run < runs.size();
    };
    RunCursor x;
    RunCursor y;
    qsizetype common = 0;
    // The order of the conditions matters: lookOf reads a run by index, so both cursors must first
    // be known to stand on one.
    while (common < most && skipEnded(a, x) && skipEnded(b, y) && lookOf(a, x) == lookOf(b, y)) {
        const QStringView p = textOf(a, x);
        const QStringView q = textOf(b, y);
        const qsizetype span = std::min({ p.size(), q.size(), most - common });
        qsizetype same = 0;
        if (backward) {
            while (same < span && p.at(p.size() - 1 - same) == q.at(q.size() - 1 - same))
                ++same;
        } else {
            while (same < span && p.at(same) == q.at(same))
                ++same;
        }
        common += same;
        x.at += same;
        y.at += same;
        // A stretch matched in full means one of the runs ended or `most` was reached, so the loop
        // may go on; a shorter match has met a difference.
        if (same < span)
            break;
    }
    return common;
}

qsizetype styledLength(const StyledRuns &runs)
{
    qsizetype length = 0;
    for (const auto &run : runs)
        length += run.first.size();
    return length;
}

} // namespace

// Sorting makes the order of the marks irrelevant, so "b", "a" and "a", "b" give the same key.
// Anchors are left out, so adding or removing one does not count as a change.
QString ChangedLines::marksKey(const QStringList &marks)
{
    QStringList kept;
    for (const QString &mark : marks) {
        if (!MorvaneMarks::isAnchor(mark))
            kept.append(mark);
    }
    kept.sort();
    return kept.join(u',');
}

std::optional<QList<QPair<QString, QString>>> ChangedLines::runsFromBlockJson(const QString &json)
{
    // With exceptions turned off, text that is not JSON comes back as a discarded value and is
    // answered like a wrong shape.
    const Json object = Json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto content = object.find("content");
    if (content == object.end() || !content->is_array())
        return std::nullopt;
    QList<QPair<QString, QString>> runs;
    // An entry that is no object is skipped and a missing text counts as empty, but a text or mark
    // of the wrong type rejects the whole block.
    for (const Json &run : *content) {
        if (!run.is_object())
            continue;
        QString text;
        if (const auto it = run.find("text"); it != run.end()) {
            if (!it->is_string())
                return std::nullopt;
            text = QString::fromStdString(it->get<std::string>());
        }
        QStringList marks;
        if (const auto it = run.find("marks"); it != run.end()) {
            if (!it->is_array())
                return std::nullopt;
            for (const Json &mark : *it) {
                if (!mark.is_string())
                    return std::nullopt;
                marks.append(QString::fromStdString(mark.get<std::string>()));
            }
        }
        runs.append({ text, marksKey(marks) });
    }
    return runs;
}

// Only the runs are compared, so a change to the block's type or metadata is not seen. The range
// is in code units of the present text, its end exclusive.
std::optional<QPair<int, int>> ChangedLines::changedRange(
    const QList<QPair<QString, QString>> &before, const MorvaneBlock &now)
{
    StyledRuns nowRuns;
    for (const MorvaneTextRun &run : now.runs())
        nowRuns.append({ run.text(), marksKey(run.marks()) });
    const qsizetype current = styledLength(nowRuns);
    const qsizetype then = styledLength(before);
    const qsizetype shorter = std::min(current, then);
    const qsizetype prefix = commonStyledUnits(nowRuns, before, false, shorter);
    if (prefix == current && prefix == then)
        return std::nullopt;
    // The suffix may use only what the prefix left over. From "aa" to "aaa" the prefix is 2 and
    // the limit 0, giving 2 to 3; without the limit the suffix would also be 2 and the range would
    // end at 1, before its start.
    const qsizetype suffix = commonStyledUnits(nowRuns, before, true, shorter - prefix);
    return QPair<int, int>(int(prefix), int(current - suffix));
}

std::optional<QList<ChangedLines::Segment>> ChangedLines::segments(
    const BlockLayout &layout, const QString &beforeJson)
{
    if (layout.block().text().isEmpty())
        return std::nullopt;
    const auto before = runsFromBlockJson(beforeJson);
    if (!before)
        return std::nullopt;
    return segments(layout, *before);
}

std::optional<QList<ChangedLines::Segment>> ChangedLines::segments(
    const BlockLayout &layout, const QList<QPair<QString, QString>> &before)
{
    const MorvaneBlock &block = layout.block();
    if (block.text().isEmpty())
        return std::nullopt;
    const auto range = changedRange(before, block);
    if (!range)
        return std::nullopt;

    const int length = int(block.text().size());
    // A deletion leaves an empty range, widened here to one unit so that there is something to
    // mark. From "abc" to "ab" the range is 2 to 2 and becomes 1 to 2, the "b". The text is not
    // empty at this point, so both clamps have valid bounds.
    const int start = std::clamp(range->first, 0, length - 1);
    const int end = std::clamp(range->second, start + 1, length);
    QList<Segment> segments;
    for (const QRectF &box : layout.rangeRects(start, end)) {
        // Boxes at most 1 px apart become one segment: a bottom of 24 and a next top of 24.5 join.
        // Each box is compared with the last segment only, so this relies on the boxes coming from
        // top to bottom.
        if (!segments.isEmpty() && box.top() <= segments.last().bottom + 1.0)
            segments.last().bottom = std::max(segments.last().bottom, box.bottom());
        else
            segments.append({ box.top(), box.bottom() });
    }
    return segments;
}

} // namespace morvane
