/*
 * Reduces a changed block to the piece worth showing, with some unchanged text around it. A block
 * that no longer exists yields its old text whole, differing texts are narrowed from both ends,
 * and equal texts count as a formatting change, located through the earlier JSON when that gives a
 * range.
 */
#include "features/workspace/domain/block_change_excerpt.h"

#include "features/editor/domain/changed_lines.h"

#include <algorithm>

namespace morvane {
namespace {

// The range is half-open; context is clamped to the text, so a change at its very start has an
// empty lead.
ChangeExcerpt around(const QString &source, int start, int end, bool addition)
{
    const int leadStart = std::max(0, start - kChangeContext);
    const int tailEnd = std::min(int(source.size()), end + kChangeContext);
    return { source.mid(leadStart, start - leadStart), source.mid(start, end - start),
        source.mid(end, tailEnd - end), addition };
}

} // namespace

ChangeExcerpt changedSpan(const QString &before, const QString &current)
{
    const int shorter = int(std::min(before.size(), current.size()));
    int prefix = 0;
    while (prefix < shorter && before.at(prefix) == current.at(prefix))
        ++prefix;
    int endBefore = int(before.size());
    int endCurrent = int(current.size());
    // Stopping at the prefix keeps a character from being matched twice: from "aa" to "aaa" the
    // prefix is 2, so the span is just the third "a".
    while (endBefore > prefix && endCurrent > prefix
        && before.at(endBefore - 1) == current.at(endCurrent - 1)) {
        --endBefore;
        --endCurrent;
    }
    // Only a change that removed nothing is an addition; "cat" to "cut" shows the old "a", not the
    // new "u".
    const bool addition = endBefore == prefix;
    return addition ? around(current, prefix, endCurrent, true)
                    : around(before, prefix, endBefore, false);
}

std::optional<QPair<int, int>> formattingRange(const QString &beforeJson, const MorvaneBlock &current)
{
    const auto before = ChangedLines::runsFromBlockJson(beforeJson);
    if (!before)
        return std::nullopt;
    const auto range = ChangedLines::changedRange(*before, current);
    if (!range || range->first >= range->second)
        return std::nullopt;
    return range;
}

BlockChangeExcerpt blockChangeExcerpt(const QString &beforeText,
    const std::optional<MorvaneBlock> &current, const std::optional<QString> &beforeJson)
{
    if (!current) {
        return { BlockChangeExcerpt::Shape::beforeOnly, QString(),
            { QString(), beforeText.isEmpty() ? kEmptyParagraph : beforeText, QString(), false } };
    }
    const QString text = current->text();
    if (beforeText == text) {
        const auto range = beforeJson ? formattingRange(*beforeJson, *current) : std::nullopt;
        const QString label = QStringLiteral("ИЗМЕНЕНО ОФОРМЛЕНИЕ");
        // With no range to point at, the whole text is shown as the changed part, without context.
        if (!range) {
            return { BlockChangeExcerpt::Shape::formatting, label,
                { QString(), beforeText.isEmpty() ? kEmptyParagraph : beforeText, QString(), false } };
        }
        return { BlockChangeExcerpt::Shape::formatting, label,
            around(text, range->first, range->second, false) };
    }
    const ChangeExcerpt span = changedSpan(beforeText, text);
    return { BlockChangeExcerpt::Shape::text,
        span.addition ? QStringLiteral("ДОБАВЛЕНО") : QStringLiteral("БЫЛО"), span };
}

} // namespace morvane
