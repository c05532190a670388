#include "features/editor/domain/redrawn_lines.h"

#include "features/editor/domain/run_arithmetic.h"

#include <QTextLine>

#include <algorithm>

namespace morvane {

BlockLayout::Fragment RedrawnLines::between(const BlockLayout &before, const BlockLayout &after)
{
    const int count = after.lineCount();
    const BlockLayout::Fragment all { 0, count };
    const MorvaneBlock &was = before.block();
    const MorvaneBlock &now = after.block();
    if (before.lineCount() != count || !(before.style() == after.style())
        || before.width() != after.width() || before.lineHeight() != after.lineHeight()
        || was.type() != now.type() || !(was.metadata() == now.metadata()))
        return all;
    const QString wasText = was.text();
    const QString nowText = now.text();
    const qsizetype shorter = std::min(wasText.size(), nowText.size());
    qsizetype prefix = 0;
    while (prefix < shorter && wasText.at(prefix) == nowText.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && wasText.at(wasText.size() - 1 - suffix) == nowText.at(nowText.size() - 1 - suffix))
        ++suffix;
    // The text around the edit keeps its formatting; anything else (a style put on a word) is
    // drawn anew whole.
    if (RunArithmetic::slice(was.runs(), 0, int(prefix))
            != RunArithmetic::slice(now.runs(), 0, int(prefix))
        || RunArithmetic::slice(was.runs(), int(wasText.size() - suffix), int(wasText.size()))
            != RunArithmetic::slice(now.runs(), int(nowText.size() - suffix), int(nowText.size())))
        return all;
    const qsizetype shift = nowText.size() - wasText.size();
    int first = count;
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = after.textLayout().lineAt(i);
        const QTextLine old = before.textLayout().lineAt(i);
        const qsizetype start = line.textStart();
        const bool sameLength = old.textLength() == line.textLength();
        const bool beforeEdit
            = sameLength && old.textStart() == start && start + line.textLength() <= prefix;
        const bool afterEdit = sameLength && start >= nowText.size() - suffix
            && old.textStart() == start - shift;
        if (!beforeEdit && !afterEdit) {
            first = std::min(first, i);
            end = i + 1;
        }
    }
    return first < end ? BlockLayout::Fragment { first, end } : BlockLayout::Fragment {};
}

} // namespace morvane
