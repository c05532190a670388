/*
 * Scans text one UTF-16 unit at a time, which suffices because the white-space set contains no
 * surrogates.
 */
#include "core/text/white_space.h"

namespace morvane {

bool containsWhiteSpace(QStringView text)
{
    for (QChar c : text) {
        if (isWhiteSpace(c.unicode()))
            return true;
    }
    return false;
}

QStringView trimWhiteSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Blank text stops here with both bounds equal, giving an empty view. The result points into
    // the caller's text and must not outlive it.
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QStringList splitAtWhiteSpace(QStringView text)
{
    QStringList pieces;
    // -1 means no piece is open.
    qsizetype start = -1;
    // Runs one step past the end, which counts as a blank and closes the last piece.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || isWhiteSpace(text[i].unicode());
        if (space && start >= 0) {
            pieces.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

} // namespace morvane
