/*
 * Compares two layouts of a block, before and after an edit, to tell which lines still look the
 * same. Both entry points give up early unless setAlike finds the layouts comparable, then
 * sharedPrefix measures how far text and formatting agree from the start and sameLineBefore tests
 * lines against that. between also matches a shared suffix, so lines below the edit count as
 * unchanged though their offsets moved.
 */
#include "features/editor/domain/redrawn_lines.h"

#include "features/editor/domain/run_arithmetic.h"

#include <algorithm>

namespace morvane {

namespace {

// Block ids are not compared, so the two layouts may belong to different blocks.
bool setAlike(const BlockLayout &before, const BlockLayout &after)
{
    const MorvaneBlock &was = before.block();
    const MorvaneBlock &now = after.block();
    return before.style() == after.style() && before.width() == after.width()
        && before.lineHeight() == after.lineHeight() && was.type() == now.type()
        && was.metadata() == now.metadata();
}

// How many characters from the start the two blocks share, formatting included.
qsizetype sharedPrefix(const MorvaneBlock &was, const MorvaneBlock &now)
{
    const QString wasText = was.text();
    const QString nowText = now.text();
    const qsizetype shorter = std::min(wasText.size(), nowText.size());
    qsizetype prefix = 0;
    while (prefix < shorter && wasText.at(prefix) == nowText.at(prefix))
        ++prefix;
    // slice merges its runs, so a different cutting of equally styled text still compares equal.
    // One formatting difference anywhere in the stretch gives up the whole prefix rather than
    // shortening it.
    return RunArithmetic::slice(was.runs(), 0, prefix)
            == RunArithmetic::slice(now.runs(), 0, prefix)
        ? prefix
        : 0;
}

// Line `i` of both holds the same characters between the same breaks, all before `prefix`.
bool sameLineBefore(const BlockLayout &before, const BlockLayout &after, int i, qsizetype prefix)
{
    const int start = after.lineStart(i);
    const int length = after.lineLength(i);
    return before.lineStart(i) == start && before.lineLength(i) == length
        && start + length <= prefix;
}

} // namespace

int RedrawnLines::keptAbove(const BlockLayout &before, const BlockLayout &after)
{
    if (!setAlike(before, after))
        return 0;
    const qsizetype prefix = sharedPrefix(before.block(), after.block());
    const int lines = std::min(before.lineCount(), after.lineCount());
    int kept = 0;
    while (kept < lines && sameLineBefore(before, after, kept, prefix))
        ++kept;
    return kept;
}

BlockLayout::Fragment RedrawnLines::between(const BlockLayout &before, const BlockLayout &after)
{
    const int count = after.lineCount();
    if (before.lineCount() != count || !setAlike(before, after))
        return { 0, count };
    const MorvaneBlock &was = before.block();
    const MorvaneBlock &now = after.block();
    const QString wasText = was.text();
    const QString nowText = now.text();
    // The text on either side of the edit, where it kept its formatting too (a style put on a
    // word changes no letter, and its lines are all drawn anew).
    const qsizetype prefix = sharedPrefix(was, now);
    const qsizetype shorter = std::min(wasText.size(), nowText.size());
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps a character from being counted in both ends: for "aa"
    // becoming "aaa" the prefix is 2 and the suffix stays 0.
    while (suffix < shorter - prefix
        && wasText.at(wasText.size() - 1 - suffix) == nowText.at(nowText.size() - 1 - suffix))
        ++suffix;
    if (RunArithmetic::slice(was.runs(), wasText.size() - suffix, wasText.size())
        != RunArithmetic::slice(now.runs(), nowText.size() - suffix, nowText.size()))
        suffix = 0;
    const qsizetype shift = nowText.size() - wasText.size();
    int first = count;
    int end = 0;
    for (int i = 0; i < count; ++i) {
        // With one character inserted near the start, shift is 1, so a line now starting at 12
        // must have started at 11.
        const qsizetype start = after.lineStart(i);
        const bool afterEdit = before.lineLength(i) == after.lineLength(i)
            && start >= nowText.size() - suffix && before.lineStart(i) == start - shift;
        if (!sameLineBefore(before, after, i, prefix) && !afterEdit) {
            first = std::min(first, i);
            end = i + 1;
        }
    }
    // When no line differs, first is still count and end still 0.
    return first < end ? BlockLayout::Fragment { first, end } : BlockLayout::Fragment {};
}

} // namespace morvane
