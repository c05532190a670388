// The navigation's structure edits and the page bookkeeping after each.
#include "features/workspace/application/workspace_pagination.h"

#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/page_transfer_result.h"

#include <QPointer>

#include <algorithm>

namespace morvane {

QFuture<void> WorkspacePagination::createChapter()
{
    if (!m_session)
        return QtFuture::makeReadyFuture();
    // The session opens the new chapter at once (also when writing it fails: it says why
    // itself), and the view follows it as it follows every switch.
    return deliveredTo(this, m_session->createChapter()).andThen([](std::optional<QString>) {});
}

QFuture<void> WorkspacePagination::deleteChapter(QString chapterId)
{
    if (!m_session)
        return QtFuture::makeReadyFuture();
    QPointer<WorkspacePagination> self(this);
    return deliveredTo(this, m_session->deleteChapter(chapterId))
        .andThen([self, chapterId](bool) {
            if (!self || !self->isMounted())
                return;
            for (const ChapterRef &chapter : self->m_session->outline().chapters()) {
                if (chapter.id() == chapterId)
                    return; // refused or failed: nothing moved
            }
            // The neighbour that took the place of an open chapter is shown as every switch is.
            self->m_pageCounts.remove(chapterId);
            self->m_estimated.remove(chapterId);
            self->m_pagePlans.remove(chapterId);
            ++self->m_revision;
            emit self->changed();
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
    m_pendingPageChapter.clear();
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
    m_pendingPageChapter.clear();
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
    // The session opens the chapter the page went to, and the switch brings that page into view.
    return deliveredTo(this, m_session->movePageToChapter(m_pageStructure.at(index), chapterId))
        .andThen([](std::optional<PageTransferResult> result) { return result.has_value(); });
}

} // namespace morvane
