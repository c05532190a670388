#include "features/history/domain/word_counts.h"

#include <QChar>

namespace morvane {
namespace {

// The code point at `index` and its length in UTF-16 units.
std::pair<char32_t, int> codePointAt(QStringView text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return { QChar::surrogateToUcs4(c, text.at(index + 1)), 2 };
    return { c.unicode(), 1 };
}

} // namespace

WordCounts countWords(QStringView text)
{
    WordCounts counts;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        auto [codePoint, length] = codePointAt(text, i);
        if (!QChar::isLetterOrNumber(codePoint)) {
            i += length;
            continue;
        }
        const qsizetype start = i;
        while (i < size) {
            std::tie(codePoint, length) = codePointAt(text, i);
            if (!QChar::isLetterOrNumber(codePoint))
                break;
            i += length;
        }
        ++counts[text.mid(start, i - start).toString().toLower()];
    }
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
        const int d = it.value() - before.value(it.key());
        if (d > 0)
            delta.added += d;
        else
            delta.removed -= d;
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            delta.removed += it.value();
    }
    return delta;
}

} // namespace morvane
