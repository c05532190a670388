// Word-by-word comparison of two texts, the way an author reads a rewritten passage: which words
// stayed, which went and which came. Pure functions, safe on any thread.
//
// A token is a run of non-white-space together with all the white space after it (the product's
// white-space set, no-break spaces included); white space before the first word belongs to no
// token. Tokens are equal only when they are the same string, trailing white space included.
// In reading order, the unchanged and removed parts give the older text without its leading
// white space, the unchanged and added parts the newer one. The alignment reports as few tokens as
// possible removed and added, at any size; only a long text rewritten nearly throughout may get a
// slightly longer one, which keeps its time near linear. The counts are words, runs of letters
// and digits as the statistics count them: in each change (the removed and added text between two
// unchanged parts) the word occurrences, case aside, that disappeared and that appeared.
#pragma once

#include "features/history/domain/literary_diff_part.h"
#include "features/history/domain/project_history_comparison.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace morvane {

class LiteraryDiff
{
public:
    // Up to this many cells (older tokens × newer tokens) the longest common subsequence is found
    // with a table; above it git's diff aligns the tokens in memory linear in their number.
    static constexpr qint64 kMaxSubsequenceCells = 250000;

    // The tokens of `text`, as views into it.
    static QList<QStringView> tokens(QStringView text);

    // One part per token, in reading order, not joined.
    static QList<LiteraryDiffPart> words(const QString &older, const QString &newer);

    // Joined parts with the numbers of added and removed words; `title` is passed through.
    static ProjectHistoryComparison compare(const QString &older, const QString &title,
                                            const QString &newer);
};

} // namespace morvane
