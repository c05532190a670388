// The form in which a word is checked and looked up: typographic hyphens and apostrophes become
// "-" and "'", and combining marks (stress marks) go. The word as written keeps its range; only
// the question asked of a dictionary changes.
#pragma once

#include <QString>

namespace morvane {

// A stress mark or another combining mark: it belongs to the letter before it.
inline bool isCombiningMark(char16_t c)
{
    return c >= 0x0300 && c <= 0x036F;
}

// `word` itself (shared, no copy) when there is nothing to change.
QString spellingFormOf(const QString &word);

} // namespace morvane
