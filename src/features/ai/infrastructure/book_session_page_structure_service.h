// The physical pages of the open chapter for the agent: the editor's latest page layout when it
// covers the chapter, else pages cut at page breaks. Text never changes here: a page with text
// is not deleted, and prose moves only as whole pages.
#pragma once

#include "features/ai/domain/book_structure.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace morvane {

class BookSession;
class MorvaneEditorController;

class BookSessionPageStructureService : public QObject, public BookPageStructureService
{
    Q_OBJECT

public:
    // The open chapter's pages as the paginated editor last reported them, as block ids.
    using PageLayout = std::function<QList<QStringList>()>;

    BookSessionPageStructureService(BookSession &session, PageLayout layout, QObject *parent = nullptr,
        std::chrono::milliseconds settleLimit = std::chrono::seconds(5),
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(50));

    BookPageStructureSnapshot pageSnapshot() const override;
    QFuture<BookPageStructureSnapshot> settledPageSnapshot() override;
    QFuture<BookPageStructureChange> createPage(QString afterPageId) override;
    QFuture<BookPageStructureChange> movePage(QString pageId, qint64 newIndex) override;
    QFuture<BookPageStructureChange> deletePage(QString pageId) override;
    QFuture<BookPageTransferChange> movePageToChapter(QString pageId, QString targetChapterId) override;
    QFuture<BookPageTransferChange> movePageBlocksToChapter(QStringList blockIds, QString targetChapterId) override;

private:
    // The layout's pages when they cover every block of the open chapter exactly once.
    std::optional<QList<QStringList>> settledLayout() const;
    QList<QStringList> pages() const;
    BookPageStructureChange failed(std::optional<QString> message = std::nullopt) const;
    BookPageTransferChange transferFailed(std::optional<QString> message = std::nullopt) const;
    BookPageStructureChange applied(const QString &pageId) const;
    // Throws when no chapter is open.
    MorvaneEditorController &controller() const;

    QPointer<BookSession> m_session;
    PageLayout m_layout;
    std::chrono::milliseconds m_settleLimit;
    std::chrono::milliseconds m_pollInterval;
};

} // namespace morvane
