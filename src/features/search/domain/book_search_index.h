// The book's text as the whole-book find searches it: a case-insensitive literal search over the
// blocks of every chapter, chapters in the order they were given.
#pragma once

#include "core/model/morvane_document.h"
#include "features/search/domain/book_search_match.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class BookSearchIndex
{
public:
    virtual ~BookSearchIndex() = default;

    // At most `limit` matches; `total` counts them all. A blank query finds nothing.
    virtual BookSearchResult search(const QString &query, qint64 limit) const = 0;
    // A chapter already indexed keeps its place; a new one goes last.
    virtual void replaceChapter(const MorvaneDocument &document) = 0;
    // One block's new text, in the place the block already holds: what a keystroke changes.
    // False, and nothing changed, when the chapter or a non-empty block of that id is not
    // indexed or the new text is empty (the chapter has to be indexed anew).
    virtual bool replaceBlockText(
        const QString &chapterId, const QString &blockId, const QString &text) = 0;
    // The blocks a change of the chapter's blocks took out and put in: each block of `putIn` (in
    // chapter order) leaves the place it had and takes the one after the nearest block before it
    // that the index holds, found by asking `previous` for the block before a block in the
    // chapter (none at its start); a put-in block with no text is only taken out. False when
    // the chapter is not indexed, or `previous` leads to a block it does not know (the chapter
    // has to be indexed anew), after which nothing may be assumed of the chapter's entry.
    struct PutInBlock
    {
        QString blockId;
        QString text;
    };
    using PreviousBlock = std::function<std::optional<QString>(const QString &blockId)>;
    virtual bool replaceBlocks(const QString &chapterId, const QStringList &takenOut,
        const QList<PutInBlock> &putIn, const PreviousBlock &previous)
        = 0;
    virtual void replaceAll(const QList<MorvaneDocument> &documents) = 0;
    // Makes an index of the same kind over a whole book from nothing but the documents, so that
    // a long book is indexed on a worker; adopt() then takes it in on the index's own thread.
    using Builder = std::function<std::shared_ptr<BookSearchIndex>(const QList<MorvaneDocument> &)>;
    virtual Builder builder() const = 0;
    // `built` was made by this index's builder(); what it holds is moved here.
    virtual void adopt(BookSearchIndex &built) = 0;
    virtual void updateChapterTitle(const QString &chapterId, const QString &title) = 0;
    virtual void removeChapter(const QString &chapterId) = 0;
};

} // namespace morvane
