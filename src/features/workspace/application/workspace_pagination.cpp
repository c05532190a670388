#include "features/workspace/application/workspace_pagination.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_controller.h"

namespace morvane {

WorkspacePagination::WorkspacePagination(BookSession *session, WorkspaceController &workspace,
                                         QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_workspace(workspace)
{
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setInterval(kQuietActivation);
    connect(&m_quietTimer, &QTimer::timeout, this, [this] {
        if (isMounted())
            activateChapter(m_quietChapterId);
    });
    if (m_session) {
        m_lastController = m_session->documentController();
        m_lastChapterId = m_session->openChapterId();
        m_wentTo = m_lastChapterId;
        const QString entry = m_session->project().entryDocument().id();
        m_expandedChapterId = entry.isEmpty() ? m_session->openChapterId() : entry;
    } else {
        m_expandedChapterId = m_workspace.state().selectedChapterId();
    }
}

WorkspacePagination::~WorkspacePagination() = default;

void WorkspacePagination::setPageLook(const PageGeometry &geometry,
                                      const DocumentAppearance &appearance)
{
    m_geometry = geometry;
    m_appearance = appearance;
}

void WorkspacePagination::setQuietActivationInterval(std::chrono::milliseconds interval)
{
    m_quietTimer.setInterval(interval);
}

QString WorkspacePagination::openChapterId() const
{
    return m_session ? m_session->openChapterId() : m_workspace.state().selectedChapterId();
}

QString WorkspacePagination::currentChapterId() const
{
    if (m_session && m_session->requestedChapterId())
        return *m_session->requestedChapterId();
    return openChapterId();
}

std::optional<BookPagination> WorkspacePagination::snapshot() const
{
    if (!m_session)
        return std::nullopt;
    QStringList order;
    order.reserve(m_session->outline().chapters().size());
    for (const ChapterRef &chapter : m_session->outline().chapters())
        order.append(chapter.id());
    QHash<QString, int> counts = m_pageCounts;
    counts.insert(m_session->openChapterId(), m_openPageCount);
    QSet<QString> estimated = m_estimated;
    estimated.remove(m_session->openChapterId());
    return BookPagination(std::move(order), std::move(counts), std::move(estimated));
}

int WorkspacePagination::firstPageOfOpenChapter() const
{
    if (!m_session)
        return 1;
    // The pages of the chapters before it, counted as the book's pagination counts them: every
    // Enter in the open chapter asks for this, and making the whole pagination anew (the order
    // and the counts of every chapter copied) cost a long book a few milliseconds each time.
    const QString open = openChapterId();
    int first = 1;
    for (const ChapterRef &chapter : m_session->outline().chapters()) {
        if (chapter.id() == open)
            return first;
        first += chapter.id() == m_session->openChapterId() ? m_openPageCount
                                                            : m_pageCounts.value(chapter.id(), 1);
    }
    return 1;
}

std::optional<int> WorkspacePagination::bookPageOfBlock(const QString &blockId) const
{
    for (qsizetype i = 0; i < m_pageStructure.size(); ++i) {
        if (m_pageStructure.at(i).contains(blockId))
            return firstPageOfOpenChapter() + int(i);
    }
    const auto pagination = snapshot();
    if (!pagination)
        return std::nullopt;
    const QString open = openChapterId();
    for (const QString &chapterId : pagination->chapterOrder()) {
        if (chapterId == open)
            continue;
        const ChapterPagePlan pages = m_pagePlans.value(chapterId);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            for (const MorvaneBlock &block : pages.at(i)) {
                if (block.id() == blockId)
                    return pagination->firstPageOf(chapterId) + int(i);
            }
        }
    }
    return std::nullopt;
}

void WorkspacePagination::setMeasured(QHash<QString, int> counts,
    QHash<QString, ChapterPagePlan> plans, QSet<QString> estimated)
{
    m_pageCounts = std::move(counts);
    m_pagePlans = std::move(plans);
    m_estimated = std::move(estimated);
    ++m_revision;
    if (m_session && !m_session->openChapterId().isEmpty())
        m_openPageCount = m_pageCounts.value(m_session->openChapterId(), m_openPageCount);
    emit changed();
}

void WorkspacePagination::takeRewrittenChapter(const MorvaneDocument &chapter)
{
    // A chapter being added (made, imported) is not in the outline yet: it opens, and its editor
    // reports its pages.
    if (!m_session || chapter.id() == m_session->openChapterId()
        || !m_session->outline().contains(chapter.id()))
        return;
    ChapterPagePlan plan = planDocumentPages(chapter, m_appearance, m_geometry);
    m_pageCounts.insert(chapter.id(), std::max<int>(1, int(plan.size())));
    m_estimated.remove(chapter.id());
    m_pagePlans.insert(chapter.id(), std::move(plan));
    ++m_revision;
    emit changed();
}

const QList<BookCanvasChapter> &WorkspacePagination::chaptersBefore() const
{
    rebuildCanvasChapters();
    return m_canvas.before;
}

const QList<BookCanvasChapter> &WorkspacePagination::chaptersAfter() const
{
    rebuildCanvasChapters();
    return m_canvas.after;
}

void WorkspacePagination::rebuildCanvasChapters() const
{
    if (!m_session) {
        m_canvas = CanvasMemo();
        return;
    }
    const BookOutline &outline = m_session->outline();
    const QString &open = m_session->openChapterId();
    if (m_canvas.revision == m_revision && m_canvas.openChapterId == open
        && m_canvas.outline == outline)
        return;
    CanvasMemo memo;
    memo.outline = outline;
    memo.openChapterId = open;
    memo.revision = m_revision;
    const QList<ChapterRef> &chapters = outline.chapters();
    qsizetype openAt = 0;
    while (openAt < chapters.size() && chapters.at(openAt).id() != open)
        ++openAt;
    memo.before.reserve(openAt);
    memo.after.reserve(std::max<qsizetype>(0, chapters.size() - openAt - 1));
    bool afterOpen = false;
    for (const ChapterRef &chapter : outline.chapters()) {
        if (chapter.id() == open) {
            afterOpen = true;
            continue;
        }
        BookCanvasChapter canvas { chapter.id(), chapter.title(),
            chapter.isUnreadable() ? ChapterPagePlan() : m_pagePlans.value(chapter.id()),
            chapter.unreadableReason() };
        // A chapter counted but not decoded yet holds its place with as many blank pages.
        if (canvas.pages.isEmpty())
            canvas.blankPages = m_pageCounts.value(chapter.id(), 1);
        canvas.counted = !m_estimated.contains(chapter.id());
        (afterOpen ? memo.after : memo.before).append(std::move(canvas));
    }
    m_canvas = std::move(memo);
}

void WorkspacePagination::handlePagesChanged(int count)
{
    const QString chapter = openChapterId();
    if (count == m_openPageCount && m_pageCounts.value(chapter, -1) == count)
        return;
    m_openPageCount = count;
    m_pageCounts.insert(chapter, count);
    m_estimated.remove(chapter);
    // A jump of the view that came with the change (a long paste brings its end into view) was
    // reported before the chapter counted the page it went to.
    if (m_session)
        followVisibleBookPage();
    emit changed();
}

void WorkspacePagination::handlePageStructureChanged(const QList<QStringList> &pages)
{
    if (pages != m_pageStructure) {
        m_pageStructure = pages;
        emit changed();
    }
    revealPendingBlockWhenReady(pages);
    revealPendingPageWhenReady(pages);
}

void WorkspacePagination::handleVisiblePageChanged(int bookPage)
{
    if (!m_session) {
        showVisiblePage(bookPage);
        return;
    }
    m_visibleBookPage = bookPage;
    followVisibleBookPage();
}

void WorkspacePagination::followVisibleBookPage()
{
    const auto pagination = snapshot();
    if (!pagination)
        return;
    // Gone to a chapter that cannot be read, the author left the open chapter at its page: the
    // pages the canvas passes on its way there, the open chapter's last ones among them, are not
    // where they are.
    if (unreadableChapterShown())
        return;
    const auto located = pagination->locate(m_visibleBookPage);
    if (!located || located->chapterId != m_session->openChapterId())
        return;
    // A page asked of a chapter still being read is not the page of the same number in the
    // chapter being left, which the view may pass on its way: taken for it, it would end the
    // wait, and the chapter would then open on its first page instead.
    if (m_pendingPage && !m_pendingPageChapter.isEmpty()
        && m_pendingPageChapter != located->chapterId && m_pendingPageChapter == currentChapterId())
        return;
    showVisiblePage(located->page);
}

void WorkspacePagination::showVisiblePage(int page)
{
    if (m_pendingPage) {
        // Pages passed on the way to the chosen one leave the selection alone.
        if (page != *m_pendingPage)
            return;
        m_selectedPage = page;
        m_pendingPage.reset();
        m_pendingRevealScheduled = false;
        m_visiblePage = page;
        emit visiblePageChanged(page);
        emit changed();
        return;
    }
    if (page != m_selectedPage) {
        m_selectedPage = page;
        m_visiblePage = page;
        emit visiblePageChanged(page);
    }
}

void WorkspacePagination::requestPageScroll(int bookPage)
{
    emit scrollRequested(bookPage);
}

void WorkspacePagination::requestOpenChapterPageScroll(int page)
{
    const auto pagination = snapshot();
    requestPageScroll(pagination ? pagination->bookPageOf(openChapterId(), page) : page);
}

void WorkspacePagination::revealPendingPageWhenReady(const QList<QStringList> &pages)
{
    // A block waiting to be shown decides the page itself, once a layout holds it.
    if (!m_pendingPage || m_pendingRevealScheduled || m_pendingBlock
        || *m_pendingPage > pages.size())
        return;
    m_pendingRevealScheduled = true;
    const int wanted = *m_pendingPage;
    afterPostedEvents(this, [this, wanted] {
        if (isMounted() && m_pendingPage == wanted)
            requestOpenChapterPageScroll(wanted);
    });
}

void WorkspacePagination::revealPendingBlockWhenReady(const QList<QStringList> &pages)
{
    if (!m_pendingBlock)
        return;
    for (int i = 0; i < pages.size(); ++i) {
        if (!pages.at(i).contains(*m_pendingBlock))
            continue;
        m_pendingBlock.reset();
        m_selectedPage = i + 1;
        m_pendingPage = i + 1;
        m_pendingPageChapter.clear();
        m_pendingRevealScheduled = false;
        emit changed();
        revealPendingPageWhenReady(pages);
        return;
    }
}

void WorkspacePagination::selectPage(int page)
{
    m_selectedPage = page;
    m_pendingPage = page;
    m_pendingPageChapter.clear();
    m_pendingBlock.reset();
    // Scheduled already: the structure reports must not ask for a second scroll.
    m_pendingRevealScheduled = true;
    emit changed();
    requestOpenChapterPageScroll(page);
}

void WorkspacePagination::setExpandedChapterId(std::optional<QString> chapterId)
{
    if (m_expandedChapterId == chapterId)
        return;
    m_expandedChapterId = std::move(chapterId);
    emit expandedChapterChanged();
}

void WorkspacePagination::selectChapter(const QString &chapterId)
{
    if (m_expandedChapterId == chapterId) {
        setExpandedChapterId(std::nullopt);
        return;
    }
    if (goToUnreadable(chapterId))
        return;
    setExpandedChapterId(chapterId);
    const bool cameBack = std::exchange(m_wentTo, chapterId) != chapterId;
    if (chapterId == currentChapterId()) {
        // Back from a chapter that cannot be read: the view comes back to the page left, and
        // the pages it passes on the way there leave the selection.
        if (cameBack)
            selectPage(m_selectedPage);
        return;
    }
    keepOpenChapterPages();
    std::optional<int> firstPage;
    if (const auto pagination = snapshot())
        firstPage = pagination->firstPageOf(chapterId);
    m_openPageCount = m_pageCounts.value(chapterId, 1);
    m_selectedPage = 1;
    m_pageStructure.clear();
    m_pendingPage = firstPage ? std::optional(1) : std::nullopt;
    m_pendingPageChapter = chapterId;
    m_pendingBlock.reset();
    m_pendingRevealScheduled = firstPage.has_value();
    emit changed();
    if (!m_session) {
        m_workspace.selectChapter(chapterId);
        return;
    }
    if (firstPage)
        requestPageScroll(*firstPage);
    m_session->openChapter(chapterId);
}

QFuture<bool> WorkspacePagination::openChapterPage(const QString &chapterId, int pageIndex)
{
    if (goToUnreadable(chapterId))
        return QtFuture::makeReadyFuture(false);
    setExpandedChapterId(chapterId);
    m_wentTo = chapterId;
    const int page = pageIndex + 1;
    if (chapterId == openChapterId()) {
        selectPage(page);
        return QtFuture::makeReadyFuture(bool(m_session));
    }
    keepOpenChapterPages();
    std::optional<int> firstPage;
    if (const auto pagination = snapshot())
        firstPage = pagination->firstPageOf(chapterId);
    m_openPageCount = m_pageCounts.value(chapterId, 1);
    m_selectedPage = page;
    m_pendingPage = page;
    m_pendingPageChapter = chapterId;
    m_pageStructure.clear();
    m_pendingBlock.reset();
    m_pendingRevealScheduled = firstPage.has_value();
    emit changed();
    if (!m_session)
        return QtFuture::makeReadyFuture(false);
    if (firstPage)
        requestPageScroll(*firstPage + pageIndex);
    m_workspace.selectChapter(chapterId);
    QPointer<WorkspacePagination> self(this);
    return deliveredTo(this, m_session->openChapter(chapterId)).andThen([self, chapterId] {
        return self && self->isMounted() && self->m_session->openChapterId() == chapterId;
    });
}

void WorkspacePagination::activateChapterWhenQuiet(const QString &chapterId)
{
    if (chapterId == currentChapterId()) {
        m_quietTimer.stop();
        // Scrolled back into the open chapter: the author is there again.
        if (chapterId == openChapterId() && m_wentTo != chapterId) {
            m_wentTo = chapterId;
            emit changed();
            followVisibleBookPage();
        }
        return;
    }
    m_quietChapterId = chapterId;
    m_quietTimer.start();
}

void WorkspacePagination::activateChapter(const QString &chapterId)
{
    m_quietTimer.stop();
    if (!m_session || chapterId == currentChapterId())
        return;
    // Shown where it is: the canvas is there already.
    if (m_session->outline().isUnreadable(chapterId)) {
        m_wentTo = chapterId;
        setExpandedChapterId(chapterId);
        emit changed();
        return;
    }
    m_wentTo = chapterId;
    // The page fields stay: the canvas keeps its place and the switch that follows does the rest.
    m_shownByCanvas = chapterId;
    setExpandedChapterId(chapterId);
    m_workspace.selectChapter(chapterId);
    m_session->openChapter(chapterId);
}

void WorkspacePagination::resetOpenChapterPages(const QString &chapterId)
{
    // The editor lays a chapter out as soon as the session opens it, which can be before the
    // operation that opened it ends here; that report of its pages is kept, since no other comes
    // until the text changes (without it the pages have no titles and none can be added).
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    bool reported = controller && m_session->openChapterId() == chapterId
        && !m_pageStructure.isEmpty();
    for (qsizetype i = 0; reported && i < m_pageStructure.size(); ++i) {
        const QStringList &page = m_pageStructure.at(i);
        reported = page.isEmpty() || controller->indexOfBlock(page.constFirst()) >= 0;
    }
    if (!reported)
        m_pageStructure.clear();
    m_openPageCount = reported ? int(m_pageStructure.size()) : m_pageCounts.value(chapterId, 1);
    m_selectedPage = 1;
    m_pendingPage.reset();
    m_pendingBlock.reset();
    m_pendingRevealScheduled = false;
}

QFuture<bool> WorkspacePagination::ensureChapterOpen(QString chapterId)
{
    if (!m_session)
        return QtFuture::makeReadyFuture(false);
    if (m_session->openChapterId() == chapterId) {
        // Shown in place of one that cannot be read, it is on screen again, at the page left.
        if (std::exchange(m_wentTo, chapterId) != chapterId) {
            setExpandedChapterId(chapterId);
            selectPage(m_selectedPage);
        }
        return QtFuture::makeReadyFuture(true);
    }
    if (goToUnreadable(chapterId))
        return QtFuture::makeReadyFuture(false);
    setExpandedChapterId(chapterId);
    m_wentTo = chapterId;
    keepOpenChapterPages();
    resetOpenChapterPages(chapterId);
    m_workspace.selectChapter(chapterId);
    QPointer<WorkspacePagination> self(this);
    return deliveredTo(this, m_session->openChapter(chapterId)).andThen([self, chapterId] {
        return self && self->isMounted() && self->m_session->openChapterId() == chapterId;
    });
}

QFuture<bool> WorkspacePagination::revealBlock(QString chapterId, QString blockId)
{
    QPointer<WorkspacePagination> self(this);
    return deliveredTo(this, ensureChapterOpen(chapterId)).andThen([self, blockId](bool open) {
        if (!open || !self || !self->isMounted())
            return false;
        self->m_pendingBlock = blockId;
        emit self->changed();
        self->revealPendingBlockWhenReady(self->m_pageStructure);
        return true;
    });
}

bool WorkspacePagination::onBookChanged()
{
    if (!m_session || !isMounted())
        return false;
    MorvaneEditorController *controller = m_session->documentController();
    if (controller == m_lastController.data()) {
        // The chapter asked for did not open (it cannot be read, or reading it failed): the open
        // chapter's pages are as they were, and only one that cannot be read stays shown.
        if (m_pagesBeforeSwitch && !m_session->requestedChapterId() && !m_session->isBusy())
            putBackOpenChapterPages();
        return false;
    }
    m_pagesBeforeSwitch.reset();
    const QPointer<MorvaneEditorController> previous = m_lastController;
    const QString previousId = m_lastChapterId;
    m_lastController = controller;
    m_lastChapterId = m_session->openChapterId();
    const QString &open = m_lastChapterId;
    const bool switched = !previousId.isEmpty() && previousId != open;
    const bool shownByCanvas = switched && std::exchange(m_shownByCanvas, QString()) == open;
    if (switched)
        m_wentTo = open;

    // The chapter just left keeps the pages of its last text, so that the numbering of every
    // later chapter follows what the author wrote there. A page moved out of it on the way is
    // no longer in it, though its editor still shows it; the author follows that page.
    std::optional<QString> movedHere;
    if (switched) {
        const std::optional<MorvaneDocument> &rewritten = m_session->rewrittenLeftChapter();
        std::optional<MorvaneDocument> left;
        if (rewritten && rewritten->id() == previousId) {
            left = *rewritten;
            movedHere = firstBlockFrom(previous);
        } else if (previous) {
            left = previous->document();
        }
        if (left) {
            ChapterPagePlan plan = planDocumentPages(*left, m_appearance, m_geometry);
            m_pageCounts.insert(previousId, std::max<int>(1, int(plan.size())));
            m_estimated.remove(previousId);
            m_pagePlans.insert(previousId, std::move(plan));
            ++m_revision;
        }
        m_workspace.selectChapter(open);
    }
    setExpandedChapterId(open);

    std::optional<BookPagination::Location> located;
    // A page past the book's end went with a chapter deleted under the view, which falls back on
    // the lower part of the page before: that page is not shown from its top.
    bool pageGone = false;
    if (const auto pagination = snapshot()) {
        pageGone = m_visibleBookPage > pagination->totalPages();
        if (!pageGone)
            located = pagination->locate(m_visibleBookPage);
    }
    m_openPageCount = m_pageCounts.value(open, 1);
    const bool inView = located && located->chapterId == open;
    // A page chosen in the chapter left goes with it; one chosen in this chapter before it
    // opened stays.
    if (switched && std::exchange(m_pendingPageChapter, QString()) != open)
        m_pendingPage.reset();
    const bool pageChosen = m_pendingPage.has_value();
    if (m_pendingPage && inView && located->page == *m_pendingPage) {
        // The canvas reached the chosen page while the chapter was still being read: it shows
        // it now, and no report of that page follows.
        m_pendingPage.reset();
        m_pendingRevealScheduled = false;
        m_visiblePage = m_selectedPage;
        emit visiblePageChanged(m_visiblePage);
    }
    m_pageStructure.clear();
    m_pendingBlock = movedHere;
    if (!m_pendingPage) {
        m_pendingRevealScheduled = false;
        m_selectedPage = inView ? located->page : 1;
        // Whoever opened the chapter (the author, the agent, a restore, a deletion), the view
        // goes to it unless it is there already: from its first page, or to the page that just
        // moved into it. The canvas that scrolled or was tapped into a chapter shows it already,
        // as does one that took the place of a chapter deleted under the view.
        const bool onFirstPage = inView && located->page == 1;
        if (!pageChosen && (switched ? !shownByCanvas && !movedHere && !onFirstPage : !inView)) {
            m_pendingPage = 1;
            m_selectedPage = 1;
            // Falling back, the view reports this chapter's first page before it was asked to go
            // anywhere: the scroll is asked for at once, not left to wait for the chapter's
            // pages, which that report would call off.
            m_pendingRevealScheduled = pageGone;
        }
    }
    // Asked for once the canvas holds this chapter; its report of this first page, which then
    // calls the pending page off, does not call off the scroll.
    const bool scrollToFirstPage = pageGone && m_pendingRevealScheduled;
    emit changed();
    if (scrollToFirstPage)
        requestOpenChapterPageScroll(1);
    return true;
}

bool WorkspacePagination::goToUnreadable(const QString &chapterId)
{
    if (!m_session || !m_session->outline().isUnreadable(chapterId))
        return false;
    // Its one page is on the canvas, saying why; the open chapter and its pages stay.
    m_quietTimer.stop();
    setExpandedChapterId(chapterId);
    m_wentTo = chapterId;
    emit changed();
    if (const auto pagination = snapshot())
        requestPageScroll(pagination->firstPageOf(chapterId));
    return true;
}

void WorkspacePagination::returnToOpenChapter()
{
    if (!m_session || m_wentTo == m_session->openChapterId())
        return;
    m_wentTo = m_session->openChapterId();
    setExpandedChapterId(m_wentTo);
    emit changed();
    followVisibleBookPage();
}

std::optional<QString> WorkspacePagination::unreadableChapterShown() const
{
    if (!m_session || m_session->requestedChapterId() || m_wentTo == m_session->openChapterId()
        || !m_session->outline().isUnreadable(m_wentTo))
        return std::nullopt;
    return m_wentTo;
}

void WorkspacePagination::keepOpenChapterPages()
{
    // Kept once for a run of requests: the first one still holds the open chapter's pages.
    if (!m_session || (m_pagesBeforeSwitch && m_pagesBeforeSwitch->chapterId == openChapterId()))
        return;
    m_pagesBeforeSwitch = OpenChapterPages { openChapterId(), m_openPageCount, m_pageStructure,
        m_selectedPage, m_visiblePage };
}

void WorkspacePagination::putBackOpenChapterPages()
{
    const OpenChapterPages kept = *std::exchange(m_pagesBeforeSwitch, std::nullopt);
    if (kept.chapterId != openChapterId())
        return;
    m_openPageCount = kept.pageCount;
    m_pageCounts.insert(kept.chapterId, kept.pageCount);
    m_estimated.remove(kept.chapterId);
    m_pageStructure = kept.structure;
    m_selectedPage = kept.selectedPage;
    m_visiblePage = kept.visiblePage;
    m_pendingPage.reset();
    m_pendingPageChapter.clear();
    m_pendingBlock.reset();
    m_pendingRevealScheduled = false;
    m_shownByCanvas.clear();
    // One that cannot be read stays where the author went; after any other failure the author
    // is back in the open chapter.
    if (!unreadableChapterShown()) {
        m_wentTo = kept.chapterId;
        setExpandedChapterId(kept.chapterId);
    }
    emit changed();
}

std::optional<QString> WorkspacePagination::firstBlockFrom(
    const QPointer<MorvaneEditorController> &left) const
{
    const MorvaneEditorController *open = m_session->documentController();
    if (!left || !open)
        return std::nullopt;
    for (const MorvaneBlock &block : open->blocks()) {
        if (left->indexOfBlock(block.id()) >= 0)
            return block.id();
    }
    return std::nullopt;
}

void WorkspacePagination::dispose()
{
    m_disposed = true;
    m_quietTimer.stop();
}

} // namespace morvane
