// The book's structure as the agent changes it: chapters of the outline and the physical pages of
// the open chapter. Every change answers with the structure as it is afterwards, so the model
// sees the new order at once.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

struct BookStructureChapter
{
    QString id;
    QString title;
};

struct BookStructureSnapshot
{
    QList<BookStructureChapter> chapters;
    std::optional<QString> openChapterId;
};

struct BookStructureChange
{
    bool success = false;
    // The chapter the operation concerned.
    std::optional<QString> chapterId;
    // Why it failed.
    std::optional<QString> message;
    BookStructureSnapshot snapshot;

    static BookStructureChange applied(QString chapterId, BookStructureSnapshot snapshot)
    {
        return { true, std::move(chapterId), std::nullopt, std::move(snapshot) };
    }
    static BookStructureChange failed(QString message, BookStructureSnapshot snapshot)
    {
        return { false, std::nullopt, std::move(message), std::move(snapshot) };
    }
};

class BookStructureService
{
public:
    virtual ~BookStructureService() = default;
    virtual BookStructureSnapshot snapshot() const = 0;
    virtual QFuture<BookStructureChange> createChapter(std::optional<QString> title) = 0;
    virtual QFuture<BookStructureChange> renameChapter(QString chapterId, QString title) = 0;
    virtual QFuture<BookStructureChange> moveChapter(QString chapterId, qint64 newIndex) = 0;
    virtual QFuture<BookStructureChange> deleteChapter(QString chapterId) = 0;
};

struct BookStructurePage
{
    int index = 0;
    // The page's first empty block, else its first block.
    QString pageId;
    QStringList blockIds;
    QString preview;
    qsizetype characterCount = 0;
    bool isEmpty = false;
};

struct BookPageStructureSnapshot
{
    std::optional<QString> chapterId;
    QList<BookStructurePage> pages;
};

struct BookPageStructureChange
{
    bool success = false;
    std::optional<QString> pageId;
    std::optional<QString> message;
    BookPageStructureSnapshot snapshot;
};

struct BookPageTransferChange
{
    bool success = false;
    std::optional<QString> sourceChapterId;
    std::optional<QString> targetChapterId;
    std::optional<QString> pageId;
    std::optional<QString> message;
    BookPageStructureSnapshot snapshot;
};

class BookPageStructureService
{
public:
    virtual ~BookPageStructureService() = default;
    virtual BookPageStructureSnapshot pageSnapshot() const = 0;
    // Waits for the editor's page layout to settle (at most 5 seconds) first.
    virtual QFuture<BookPageStructureSnapshot> settledPageSnapshot() = 0;
    virtual QFuture<BookPageStructureChange> createPage(QString afterPageId) = 0;
    virtual QFuture<BookPageStructureChange> movePage(QString pageId, qint64 newIndex) = 0;
    virtual QFuture<BookPageStructureChange> deletePage(QString pageId) = 0;
    virtual QFuture<BookPageTransferChange> movePageToChapter(QString pageId, QString targetChapterId) = 0;
    virtual QFuture<BookPageTransferChange> movePageBlocksToChapter(
        QStringList blockIds, QString targetChapterId) = 0;
};

} // namespace morvane
