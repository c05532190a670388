/*
 * Counts words per text, merges such counts and compares two of them by occurrences, so moving a
 * word changes nothing.
 */
#include "features/history/domain/word_counts.h"

#include "core/text/code_points.h"

namespace morvane {

WordCounts countWords(QStringView text)
{
    WordCounts counts;
    forEachWordRun(text, [&](qsizetype start, qsizetype end) {
        ++counts[text.mid(start, end - start).toString().toLower()];
    });
    return counts;
}

void mergeWordCounts(WordCounts &into, const WordCounts &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        into[it.key()] += it.value();
}

WordDelta wordCountsDelta(const WordCounts &before, const WordCounts &after)
{
    WordDelta delta;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A word missing from `before` counts as 0 there: 2 before and 5 after adds 3, the reverse
        // removes 3.
        const int d = it.value() - before.value(it.key());
        if (d > 0)
            delta.added += d;
        else
            delta.removed -= d;
    }
    // Words gone entirely never come up in the loop over `after`.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            delta.removed += it.value();
    }
    return delta;
}

} // namespace morvane
