// The agent's own search over the whole book, closed chapters included: every occurrence of every
// query word gives the sentence around it as an exact quote (good as an anchor for a proposal or
// a note), ranked by how many query words its surroundings hold. No index is kept: each search
// reads the chapters again, so it always sees the open chapter's unsaved typing.
#pragma once

#include "features/ai/domain/book_context.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace morvane {

// Every chapter of the book in reading order: id, title and text (block texts joined with a
// blank line); the open chapter with the editor's text. Settled on the window's thread.
using BookChapterLoader = std::function<QFuture<QList<BookContextChapter>>()>;

struct BookSearchHit
{
    QString chapterId;
    QString chapterTitle;
    // The trimmed sentence around the match, exactly as in the chapter.
    QString quote;
    // Up to 160 characters on each side of the sentence, trimmed.
    QString context;
    // Where the quote starts in the chapter text, in UTF-16 code units.
    qsizetype offset = 0;
    bool operator==(const BookSearchHit &) const = default;
};

struct BookSearchResults
{
    QList<BookSearchHit> hits;
    // The chapters that could not be read, whose text was not searched (no text, with why).
    QList<BookContextChapter> unreadable;
    bool operator==(const BookSearchResults &) const = default;
};

class AgentBookSearchIndex
{
public:
    virtual ~AgentBookSearchIndex() = default;
    // At most `limit` hits, best first. The chapters are taken on `owner`'s thread, the window's,
    // and searched on a worker; once `owner` is gone, the search is cancelled.
    virtual QFuture<BookSearchResults> search(
        const QString &query, int limit, QObject *owner) const = 0;
};

// The query's words in order, repeats kept: lower-cased pieces between runs of characters that
// are neither letters nor digits, longer than one character.
QStringList bookSearchTerms(const QString &query);

// Hits of equal score keep the chapters' reading order, then the order in the chapter.
QList<BookSearchHit> searchBookChapters(
    const QList<BookContextChapter> &chapters, const QString &query, int limit);

class LexicalBookSearch : public AgentBookSearchIndex
{
public:
    explicit LexicalBookSearch(BookChapterLoader loader)
        : m_loader(std::move(loader))
    { }
    QFuture<BookSearchResults> search(
        const QString &query, int limit, QObject *owner) const override;

private:
    BookChapterLoader m_loader;
};

} // namespace morvane
