// Reading UTF-16 text by code points while keeping positions: the lower case of a text with every
// character at the same offset, cuts that never split a surrogate pair, and the runs of letters
// and digits that make words.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <utility>

namespace morvane {

// The code point at `index` and its length in UTF-16 units (a lone surrogate stands for itself).
inline std::pair<char32_t, int> codePointAt(QStringView text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return { QChar::surrogateToUcs4(c, text.at(index + 1)), 2 };
    return { c.unicode(), 1 };
}

// Lower case that keeps every character's length, so that a position in the lowered text is the
// same position in the original: each code point takes its simple lower-case mapping, and one
// whose lower case would need another number of UTF-16 units stays as it is.
QString lowerKeepingPositions(QStringView text);

// A cut at `at` moved back, or forward, off the middle of a surrogate pair.
qsizetype backOffSurrogate(QStringView text, qsizetype at);
qsizetype forwardOffSurrogate(QStringView text, qsizetype at);

// How many words `text` holds: its runs of letters and digits. This is the one word measure the
// author is shown (statistics, the history's figures, the edit cards), so a dash or an ellipsis
// standing alone is never a word.
int wordCount(QStringView text);

// Calls `word(start, end)` for every maximal run of letters and digits, in order.
template <typename Word> void forEachWordRun(QStringView text, Word &&word)
{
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
        word(start, i);
    }
}

} // namespace morvane
