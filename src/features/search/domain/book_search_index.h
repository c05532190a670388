// The book's text as the whole-book find searches it: a case-insensitive literal search over the
// blocks of every chapter, chapters in the order they were given.
#pragma once

#include "core/model/morvane_document.h"
#include "features/search/domain/book_search_match.h"

#include <QList>
#include <QString>

namespace morvane {

class BookSearchIndex
{
public:
    virtual ~BookSearchIndex() = default;

    // At most `limit` matches; `total` counts them all. A blank query finds nothing.
    virtual BookSearchResult search(const QString &query, qint64 limit) const = 0;
    // A chapter already indexed keeps its place; a new one goes last.
    virtual void replaceChapter(const MorvaneDocument &document) = 0;
    virtual void replaceAll(const QList<MorvaneDocument> &documents) = 0;
    virtual void updateChapterTitle(const QString &chapterId, const QString &title) = 0;
    virtual void removeChapter(const QString &chapterId) = 0;
};

} // namespace morvane
