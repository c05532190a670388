// The navigation's structure edits and the page bookkeeping after each.
#include "features/workspace/application/workspace_pagination.h"

#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_controller.h"
#include "features/workspace/domain/page_transfer_result.h"

#include <QPointer>

#include <algorithm>

namespace morvane {

QFuture<void> WorkspacePagination::createChapter()
{
    if (!m_session)
        return QtFuture::makeReadyFuture();
    QPointer<WorkspacePagination> self(this);
    // The session opens the new chapter at once; a failed creation keeps it open as well and
    // says why itself, so both ends show its first page.
    return m_session->createChapter().then(this, [self](std::optional<QString>) {
        if (!self || !self->isMounted())
            return;
        const QString open = self->m_session->openChapterId();
        self->setExpandedChapterId(open);
        self->resetOpenChapterPages(open);
        emit self->changed();
        self->requestOpenChapterPageScroll(1);
    });
}

QFuture<void> WorkspacePagination::deleteChapter(QString chapterId)
{
    if (!m_session)
        return QtFuture::makeReadyFuture();
    const bool wasOpen = m_session->openChapterId() == chapterId;
    QPointer<WorkspacePagination> self(this);
    return m_session->deleteChapter(chapterId).then(this, [self, chapterId, wasOpen](bool) {
        if (!self || !self->isMounted())
            return;
        for (const ChapterRef &chapter : self->m_session->outline().chapters()) {
            if (chapter.id() == chapterId)
                return; // refused or failed: nothing moved
        }
        self->m_pageCounts.remove(chapterId);
        self->m_pagePlans.remove(chapterId);
        ++self->m_revision;
        if (!wasOpen) {
            emit self->changed();
            return;
        }
        const QString open = self->m_session->openChapterId();
        self->setExpandedChapterId(open);
        self->resetOpenChapterPages(open);
        emit self->changed();
        self->m_workspace.selectChapter(open);
        self->requestOpenChapterPageScroll(1);
    });
}

void WorkspacePagination::createPageAfter(int index)
{
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    if (!controller || index < 0 || index >= m_pageStructure.size())
        return;
    controller->createPageAfter(m_pageStructure.at(index));
    // The next page report holds the new page and scrolls to it.
    m_selectedPage = index + 2;
    m_pendingPage = index + 2;
    m_pendingBlock.reset();
    m_pendingRevealScheduled = false;
    emit changed();
}

void WorkspacePagination::deletePage(int index)
{
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    const int pages = int(m_pageStructure.size());
    if (!controller || pages <= 1 || index < 0 || index >= pages)
        return;
    controller->deletePage(m_pageStructure.at(index));
    m_selectedPage = std::clamp(index + 1, 1, pages - 1);
    m_pendingPage.reset();
    m_pendingBlock.reset();
    m_pendingRevealScheduled = false;
    emit changed();
    requestOpenChapterPageScroll(m_selectedPage);
}

void WorkspacePagination::movePage(int from, int to)
{
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    const int pages = int(m_pageStructure.size());
    if (!controller || from < 0 || from >= pages || to < 0 || to >= pages)
        return;
    controller->movePage(m_pageStructure, from, to);
    QList<QStringList> reordered = m_pageStructure;
    reordered.move(from, to);
    m_pageStructure = reordered;
    m_selectedPage = to + 1;
    m_pendingPage = to + 1;
    m_pendingBlock.reset();
    m_pendingRevealScheduled = true;
    emit changed();
    requestOpenChapterPageScroll(to + 1);
}

QFuture<bool> WorkspacePagination::movePageToChapter(int index, QString chapterId)
{
    const int pages = int(m_pageStructure.size());
    if (!m_session || chapterId == m_session->openChapterId() || pages <= 1 || index < 0
        || index >= pages) {
        return QtFuture::makeReadyFuture(false);
    }
    QPointer<WorkspacePagination> self(this);
    return m_session->movePageToChapter(m_pageStructure.at(index), chapterId)
        .then(this, [self, chapterId](std::optional<PageTransferResult> result) {
            if (!self || !self->isMounted() || !result)
                return false;
            self->m_workspace.selectChapter(result->targetChapterId());
            self->setExpandedChapterId(chapterId);
            // The chapter left was planned from its new text when the session switched. The
            // chapter opened may have reported its pages already, the moved one among them;
            // until it does, it counts one page more than before.
            if (self->m_pageStructure.isEmpty()) {
                self->m_openPageCount = self->m_pageCounts.value(chapterId, 0) + 1;
                self->m_pageCounts.insert(chapterId, self->m_openPageCount);
                self->m_selectedPage = 1;
            }
            self->m_pendingPage.reset();
            // The report of the target chapter that holds the moved page brings it into view.
            self->m_pendingBlock = result->firstMovedBlockId();
            self->m_pendingRevealScheduled = false;
            emit self->changed();
            self->revealPendingBlockWhenReady(self->m_pageStructure);
            return true;
        });
}

} // namespace morvane
