// How often each word occurs in a text, and how many word occurrences appeared and disappeared
// between two texts, regardless of where in the text they stand.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

namespace morvane {

// Lower-cased word → occurrences. A word is a maximal run of letters and digits.
using WordCounts = QHash<QString, int>;

struct WordDelta
{
    int added = 0;
    int removed = 0;
    friend bool operator==(const WordDelta &, const WordDelta &) = default;
};

WordCounts countWords(QStringView text);

// Adds the counts of `more` into `into`.
void mergeWordCounts(WordCounts &into, const WordCounts &more);

WordDelta wordCountsDelta(const WordCounts &before, const WordCounts &after);

} // namespace morvane
