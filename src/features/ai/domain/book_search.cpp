/*
 * Finds a query's words in the chapter texts and returns ranked quotes with their surroundings.
 * searchBookChapters gathers candidates as positions, sorts them by score, and cuts strings only
 * until enough distinct quotes are found. LexicalBookSearch::search loads the chapters, runs that
 * on a worker and adds the unreadable chapters to the results. Words are found in lowered text but
 * cut from the original, so lowering must keep every position.
 */
#include "features/ai/domain/book_search.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/text/code_points.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace morvane {
namespace {

// Counted in UTF-16 units, on each side of the sentence rather than of the found word.
constexpr qsizetype kContextReach = 160;

// A line break counts too, so a quote never runs from one line into the next.
bool isSentenceEnd(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'…' || c == u'\n';
}

// Positions only: the texts are cut for the few candidates that are kept.
struct Candidate
{
    int chapter;
    qsizetype offset;
    qsizetype quoteEnd;
    qsizetype contextFrom;
    qsizetype contextTo;
    int score;
};

} // namespace

// Splits at everything but letters and digits and drops pieces of one UTF-16 unit. Repeats stay,
// since they add weight: "A big, big cat" gives "big", "big", "cat".
QStringList bookSearchTerms(const QString &query)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    for (const QString &piece : lowerKeepingPositions(query).split(separators, Qt::SkipEmptyParts)) {
        if (piece.size() > 1)
            terms.append(piece);
    }
    return terms;
}

QList<BookSearchHit> searchBookChapters(
    const QList<BookContextChapter> &chapters, const QString &query, int limit)
{
    const QStringList terms = bookSearchTerms(query);
    if (terms.isEmpty() || limit <= 0)
        return {};
    // Each distinct word's positions, overlapping ones included, so that "the word occurs in
    // this stretch" is a binary search instead of a scan of the stretch.
    QStringList distinct = terms;
    distinct.removeDuplicates();
    // A word weighs as often as the query repeats it: "big big cat" gives big 2 and cat 1.
    QList<int> weight(distinct.size(), 0);
    for (const QString &term : terms)
        ++weight[distinct.indexOf(term)];

    QList<Candidate> candidates;
    for (int c = 0; c < chapters.size(); ++c) {
        const BookContextChapter &chapter = chapters[c];
        const QStringView text(chapter.text);
        const QString lowered = lowerKeepingPositions(text);
        QList<QList<qsizetype>> positions(distinct.size());
        for (qsizetype t = 0; t < distinct.size(); ++t) {
            // Moving on by one finds overlapping occurrences: "aa" in "aaa" is at 0 and 1. The
            // list comes out ascending, as the binary search below needs.
            for (qsizetype i = lowered.indexOf(distinct[t]); i >= 0; i = lowered.indexOf(distinct[t], i + 1))
                positions[t].append(i);
        }
        const auto occursWithin = [&](qsizetype t, qsizetype from, qsizetype to) {
            const QList<qsizetype> &list = positions[t];
            // Occurrences of one word have equal length, so if the first one at or after `from`
            // runs past `to`, no later one can fit.
            const auto first = std::lower_bound(list.begin(), list.end(), from);
            return first != list.end() && *first + distinct[t].size() <= to;
        };
        for (qsizetype t = 0; t < distinct.size(); ++t) {
            const qsizetype length = distinct[t].size();
            qsizetype next = 0;
            for (const qsizetype i : positions[t]) {
                // Occurrences are taken one after another, never overlapping.
                if (i < next)
                    continue;
                next = i + length;
                qsizetype start = i;
                while (start > 0 && !isSentenceEnd(text[start - 1]))
                    --start;
                qsizetype end = i + length;
                while (end < text.size() && !isSentenceEnd(text[end]))
                    ++end;
                // Takes in the closing mark itself, but only one: of "?!" just the "?" is kept.
                if (end < text.size())
                    ++end;
                // The quote is trimmed by moving its bounds, so its offset still points into the
                // chapter text; start and end stay untrimmed for the context.
                qsizetype quoteStart = start;
                while (quoteStart < end && text[quoteStart].isSpace())
                    ++quoteStart;
                qsizetype quoteEnd = end;
                while (quoteEnd > quoteStart && text[quoteEnd - 1].isSpace())
                    --quoteEnd;
                // Cutting at a fixed distance could land inside a surrogate pair, so both cuts are
                // adjusted.
                const qsizetype from = backOffSurrogate(text, std::max<qsizetype>(0, start - kContextReach));
                const qsizetype to = forwardOffSurrogate(text, std::min(text.size(), end + kContextReach));
                int score = 0;
                // Each distinct word counts once, however often it occurs in the context. For "big
                // big cat", a context with both words scores 3, one with only "big" 2.
                for (qsizetype other = 0; other < distinct.size(); ++other)
                    score += occursWithin(other, from, to) ? weight[other] : 0;
                candidates.append(Candidate { c, quoteStart, quoteEnd, from, to, score });
            }
        }
    }
    // Best score first, then book order, so equal scores come out the same way on each run.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.chapter != b.chapter)
            return a.chapter < b.chapter;
        return a.offset < b.offset;
    });
    QList<BookSearchHit> hits;
    QSet<QString> seen;
    for (const Candidate &candidate : candidates) {
        if (hits.size() >= limit)
            break;
        const BookContextChapter &chapter = chapters[candidate.chapter];
        const QStringView text(chapter.text);
        QString quote = text.sliced(candidate.offset, candidate.quoteEnd - candidate.offset).toString();
        // Two query words in one sentence make two candidates with the same quote, and only the
        // first is kept. A sentence repeated within a chapter is also returned once; the chapter
        // id keeps equal quotes of different chapters apart.
        const QString key = chapter.id + u':' + quote;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // The offset is where the trimmed quote starts, not where the word was found.
        hits.append(BookSearchHit { chapter.id, chapter.title, std::move(quote),
            text.sliced(candidate.contextFrom, candidate.contextTo - candidate.contextFrom)
                .trimmed()
                .toString(),
            candidate.offset });
    }
    return hits;
}

QFuture<BookSearchResults> LexicalBookSearch::search(
    const QString &query, int limit, QObject *owner) const
{
    // Without usable words the loader is not called, so unreadable chapters are not reported
    // either.
    if (bookSearchTerms(query).isEmpty())
        return QtFuture::makeReadyFuture(BookSearchResults());
    // A search over the whole book is the pool's work, not the window's.
    return deliveredTo(owner, m_loader())
        .andThen([query, limit](const QList<BookContextChapter> &chapters) {
            // Captured by value, because the worker may run after the references passed in here
            // are gone.
            return runWorker(QStringLiteral("morvane-book-search"), [chapters, query, limit] {
                BookSearchResults results { searchBookChapters(chapters, query, limit), {} };
                for (const BookContextChapter &chapter : chapters) {
                    // Reported whether or not the search found anything, so a caller can tell that
                    // part of the book was not searched.
                    if (chapter.isUnreadable())
                        results.unreadable.append(chapter);
                }
                return results;
            });
        });
}

} // namespace morvane
