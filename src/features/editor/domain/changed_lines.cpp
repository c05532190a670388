#include "features/editor/domain/changed_lines.h"

#include "core/model/morvane_marks.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {

namespace {

// One UTF-16 code unit and the look of its run.
using StyledChar = QPair<QChar, QString>;

QList<StyledChar> styledChars(const QList<QPair<QString, QString>> &runs)
{
    QList<StyledChar> chars;
    for (const auto &[text, key] : runs) {
        for (QChar c : text)
            chars.append({ c, key });
    }
    return chars;
}

} // namespace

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
    const Json object = Json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto content = object.find("content");
    if (content == object.end() || !content->is_array())
        return std::nullopt;
    QList<QPair<QString, QString>> runs;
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

std::optional<QPair<int, int>> ChangedLines::changedRange(
    const QList<QPair<QString, QString>> &before, const MorvaneBlock &now)
{
    QList<QPair<QString, QString>> nowRuns;
    for (const MorvaneTextRun &run : now.runs())
        nowRuns.append({ run.text(), marksKey(run.marks()) });
    const QList<StyledChar> current = styledChars(nowRuns);
    const QList<StyledChar> then = styledChars(before);

    const qsizetype shorter = std::min(current.size(), then.size());
    qsizetype prefix = 0;
    while (prefix < shorter && current.at(prefix) == then.at(prefix))
        ++prefix;
    if (prefix == current.size() && prefix == then.size())
        return std::nullopt;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && current.at(current.size() - 1 - suffix) == then.at(then.size() - 1 - suffix))
        ++suffix;
    return QPair<int, int>(int(prefix), int(current.size() - suffix));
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
    const int start = std::clamp(range->first, 0, length - 1);
    const int end = std::clamp(range->second, start + 1, length);
    QList<Segment> segments;
    for (const QRectF &box : layout.rangeRects(start, end)) {
        if (!segments.isEmpty() && box.top() <= segments.last().bottom + 1.0)
            segments.last().bottom = std::max(segments.last().bottom, box.bottom());
        else
            segments.append({ box.top(), box.bottom() });
    }
    return segments;
}

} // namespace morvane
