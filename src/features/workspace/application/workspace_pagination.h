// The workspace's bookkeeping of pages across the whole book: the measured page count and plan of
// every chapter, the live pages of the open chapter, the page the canvas shows, the page chosen in
// the navigation, and the requests to scroll to a page or to bring a block into view. The editor
// knows only the open chapter; everything that spans chapters is kept here. What callers rely on:
// - Book pages count from 1 through every chapter in outline order; the open chapter counts with
//   the live page count the editor reported, the others with the count of their text as last
//   measured, left, or rewritten by another hand (restored, given or giving a page).
// - A pending page or block outlives the layouts that do not show it yet: it is served by the
//   first report that has it, and only a chapter switch drops it.
// - While the canvas travels to a chosen page, the pages it passes do not move the selection.
// - Scrolling into another chapter switches the open chapter once, when the reports of that
//   chapter have been quiet for 180 ms.
// - A chapter that cannot be read is gone to as any other (its page shown, its row chosen), but
//   never opened: the chapter open stays, keeps its pages and the page chosen in it, and takes no
//   keys while the author is there (unreadableChapterShown); back in it, the view returns to that
//   page. A switch that fails leaves the open chapter's pages as they
//   were before it was asked for.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/morvane_block.h"
#include "core/model/page_geometry.h"
#include "features/editor/domain/book_canvas_chapter.h"
#include "features/project/domain/book_outline.h"
#include "features/workspace/domain/book_pagination.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

namespace morvane {

class BookSession;
class MorvaneEditorController;
class WorkspaceController;

// The pages of a chapter as planDocumentPages sets them.
using ChapterPagePlan = QList<QList<MorvaneBlock>>;

class WorkspacePagination : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kQuietActivation{180};

    // `session` is none for the sample book; it and `workspace` must outlive this object.
    WorkspacePagination(BookSession *session, WorkspaceController &workspace,
                        QObject *parent = nullptr);
    ~WorkspacePagination() override;

    // The page look chapters are planned with when the author leaves them.
    void setPageLook(const PageGeometry &geometry, const DocumentAppearance &appearance);
    void setQuietActivationInterval(std::chrono::milliseconds interval);

    // State.
    const QHash<QString, int> &pageCounts() const { return m_pageCounts; }
    // The chapters of pageCounts whose count is a guess (the book shown before all of it was
    // measured): the page numbers after the first of them are guesses too, until a measurement
    // of the chapter, or of the whole book, counts it.
    const QSet<QString> &estimatedCounts() const { return m_estimated; }
    const QHash<QString, ChapterPagePlan> &pagePlans() const { return m_pagePlans; }
    int revision() const { return m_revision; }
    int openChapterPageCount() const { return m_openPageCount; }
    const QList<QStringList> &pageStructure() const { return m_pageStructure; }
    int visibleBookPage() const { return m_visibleBookPage; }
    int selectedPage() const { return m_selectedPage; }
    // The page of the open chapter the navigation marks as current.
    int visiblePage() const { return m_visiblePage; }
    std::optional<int> pendingPage() const { return m_pendingPage; }
    const std::optional<QString> &pendingBlock() const { return m_pendingBlock; }
    bool isPendingRevealScheduled() const { return m_pendingRevealScheduled; }
    const std::optional<QString> &expandedChapterId() const { return m_expandedChapterId; }
    bool isActivationWaiting() const { return m_quietTimer.isActive(); }

    // The open chapter, or the chapter chosen in the sample book.
    QString openChapterId() const;
    // The chapter asked for, else the open one.
    QString currentChapterId() const;
    // None for the sample book.
    std::optional<BookPagination> snapshot() const;
    // The book page of the open chapter's first page; 1 for the sample book.
    int firstPageOfOpenChapter() const;
    // The first book page holding the block, in the open chapter's live pages or in the last
    // measured pages of any other chapter; none when no page holds it.
    std::optional<int> bookPageOfBlock(const QString &blockId) const;

    // A finished measurement of the whole book; the plans may lack chapters that were only
    // counted (the book shown before all of it was decoded), which are drawn as blank pages, and
    // `estimated` names those whose counts are guesses.
    void setMeasured(QHash<QString, int> counts, QHash<QString, ChapterPagePlan> plans,
        QSet<QString> estimated = {});
    // A chapter's text written by another hand (restored, or given a page) while it is not open:
    // it is drawn and counted as it now stands. The open chapter's editor reports its own pages.
    void takeRewrittenChapter(const MorvaneDocument &chapter);
    // The chapters drawn before and after the open one; the same lists until the outline, the
    // open chapter or a plan changes.
    const QList<BookCanvasChapter> &chaptersBefore() const;
    const QList<BookCanvasChapter> &chaptersAfter() const;

    // Reports of the editor.
    void handlePagesChanged(int count);
    void handlePageStructureChanged(const QList<QStringList> &pages);
    void handleVisiblePageChanged(int bookPage);

    void requestPageScroll(int bookPage);
    void requestOpenChapterPageScroll(int page);

    // The navigation's choices.
    void selectPage(int page);
    void selectChapter(const QString &chapterId);
    void setExpandedChapterId(std::optional<QString> chapterId);
    // A changed page from the changes list: the chapter's 0-based page, opening the chapter
    // first when another one is open. True once the chapter is the open one.
    QFuture<bool> openChapterPage(const QString &chapterId, int pageIndex);

    // The canvas reached or tapped another chapter.
    void activateChapterWhenQuiet(const QString &chapterId);
    void activateChapter(const QString &chapterId);
    // The author put the caret into the open chapter's text: that is where they are now.
    void returnToOpenChapter();
    // The chapter the author went to last (in the structure, on the canvas) when it is one that
    // cannot be read, and so not the open one; none while the author is in the open chapter or
    // on the way to another. No key typed meanwhile belongs anywhere.
    std::optional<QString> unreadableChapterShown() const;

    // Structure edits of the navigation (workspace_pagination_edits.cpp). Chapters go through the
    // book session; pages of the open chapter through its editing controller. Each puts the
    // page bookkeeping in line with the result so that the canvas and the navigation follow.
    QFuture<void> createChapter();
    QFuture<void> deleteChapter(QString chapterId);
    // Page indices are 0-based pages of the open chapter; out of range does nothing.
    void createPageAfter(int index);
    void deletePage(int index);
    void movePage(int from, int to);
    // False (with the session's reason in lastError) when the page stayed where it was.
    QFuture<bool> movePageToChapter(int index, QString chapterId);

    // Opens the chapter when it is not open; true once it is the open chapter, on screen (back
    // from one that cannot be read, gone to in its place). One that cannot be read is gone to
    // and yields false.
    QFuture<bool> ensureChapterOpen(QString chapterId);
    // Brings the block of the chapter into view, opening the chapter first; false when the
    // chapter could not be opened.
    QFuture<bool> revealBlock(QString chapterId, QString blockId);

    // The book session changed; true when another editing controller is attached now (the
    // chapter was switched, created, reloaded or rebuilt). However the open chapter changed,
    // the view then goes to it, unless it shows it already.
    bool onBookChanged();
    // The open chapter's editing controller as onBookChanged last took it. The session attaches
    // a chapter before it tells of it; the pages of a chapter not taken yet are dropped when it
    // is, so the page editor is handed no other controller than this one.
    MorvaneEditorController *takenController() const { return m_lastController; }

    void dispose();

signals:
    // After every change the screen shows (counts, structure, selection, pending state).
    void changed();
    // The navigation's current page; reported without a change() while the canvas scrolls.
    void visiblePageChanged(int page);
    // The editor is asked to scroll to this book page; asking twice scrolls twice.
    void scrollRequested(int bookPage);
    void expandedChapterChanged();

private:
    // The open chapter's page at the visible book page, when the canvas shows that chapter there.
    void followVisibleBookPage();
    void showVisiblePage(int page);
    void revealPendingPageWhenReady(const QList<QStringList> &pages);
    void revealPendingBlockWhenReady(const QList<QStringList> &pages);
    void resetOpenChapterPages(const QString &chapterId);
    // The open chapter's first block that the chapter just left held too: the page that moved.
    std::optional<QString> firstBlockFrom(const QPointer<MorvaneEditorController> &left) const;
    void rebuildCanvasChapters() const;
    bool isMounted() const { return !m_disposed; }
    // Goes to a chapter that cannot be read without opening it; false for any other chapter.
    bool goToUnreadable(const QString &chapterId);
    // Before the page fields are set for a chapter asked for: they are put back if the switch
    // ends without it.
    void keepOpenChapterPages();
    void putBackOpenChapterPages();

    BookSession *m_session;
    WorkspaceController &m_workspace;
    PageGeometry m_geometry;
    DocumentAppearance m_appearance;

    QHash<QString, int> m_pageCounts;
    QSet<QString> m_estimated;
    QHash<QString, ChapterPagePlan> m_pagePlans;
    int m_revision = 0;
    int m_openPageCount = 1;
    QList<QStringList> m_pageStructure;
    int m_visibleBookPage = 1;
    int m_selectedPage = 1;
    int m_visiblePage = 1;
    std::optional<int> m_pendingPage;
    // The chapter a pending page was chosen in before it opened; empty for the open chapter.
    QString m_pendingPageChapter;
    std::optional<QString> m_pendingBlock;
    bool m_pendingRevealScheduled = false;
    std::optional<QString> m_expandedChapterId;
    QTimer m_quietTimer;
    QString m_quietChapterId;
    // The chapter the canvas asked to open: it is on screen already when it opens.
    QString m_shownByCanvas;
    QPointer<MorvaneEditorController> m_lastController;
    QString m_lastChapterId;
    // The chapter the author went to last; the open one once it opened or they came back.
    QString m_wentTo;
    struct OpenChapterPages
    {
        QString chapterId;
        int pageCount = 1;
        QList<QStringList> structure;
        int selectedPage = 1;
        int visiblePage = 1;
    };
    std::optional<OpenChapterPages> m_pagesBeforeSwitch;
    bool m_disposed = false;

    struct CanvasMemo
    {
        BookOutline outline;
        QString openChapterId;
        int revision = -1;
        QList<BookCanvasChapter> before;
        QList<BookCanvasChapter> after;
    };
    mutable CanvasMemo m_canvas;
};

} // namespace morvane
