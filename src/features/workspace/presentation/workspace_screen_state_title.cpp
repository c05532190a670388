// What the title bar shows of an open book (its title, the open chapter's and page's, the save
// state), and the text kept by earlier sessions that holds the save state back from saved.
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "core/model/builtin_chapters.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/project/infrastructure/kept_working_folders.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/page_titles.h"

namespace morvane {

void WorkspaceScreenState::schedulePublishing()
{
    if (m_publishScheduled)
        return;
    m_publishScheduled = true;
    afterPostedEvents(this, [this] {
        m_publishScheduled = false;
        const WindowTitle title = windowTitle();
        emit titleChanged(title.book, title.chapter, title.page);
        publishSaveState();
    });
}

void WorkspaceScreenState::publishSaveState()
{
    if (const std::optional<SaveState> state = saveState())
        emit saveStateChanged(state->status, state->savedAt);
}

QString WorkspaceScreenState::openChapterTitle() const
{
    const QString open = m_pagination->openChapterId();
    if (m_book) {
        for (const ChapterRef &chapter : m_book->outline().chapters()) {
            if (chapter.id() == open)
                return chapter.title();
        }
    }
    return sampleChapter().title();
}

WorkspaceScreenState::WindowTitle WorkspaceScreenState::windowTitle() const
{
    // The selected page's blocks only: the title follows every Enter, and the chapter may be
    // long.
    const int page = m_pagination->selectedPage();
    const QList<QStringList> &pages = m_pagination->pageStructure();
    const QStringList ids = page >= 1 && page <= pages.size() ? pages.at(page - 1) : QStringList();
    std::optional<QString> title;
    if (const MorvaneEditorController *controller
        = m_book ? m_book->documentController() : nullptr) {
        title = pageTitle(ids, [controller](const QString &id) -> const MorvaneBlock * {
            const qsizetype index = controller->indexOfBlock(id);
            return index >= 0 ? &controller->blockAt(index) : nullptr;
        });
    } else {
        title = pageTitles(sampleChapter(), { ids }).constFirst();
    }
    return { m_project.title(), openChapterTitle(), selectedPageTitle(title, page) };
}

std::optional<WorkspaceScreenState::SaveState> WorkspaceScreenState::saveState() const
{
    const ProjectAutosave *autosave = m_book ? m_book->autosave() : nullptr;
    if (!autosave)
        return std::nullopt;
    // Newer text waits in a kept folder: whatever the open chapter's saves did, not all of the
    // author's text is in the book.
    const SaveStatus status = !m_keptText.isEmpty() && autosave->status() == SaveStatus::saved
        ? SaveStatus::pending
        : autosave->status();
    return SaveState { status, autosave->lastSavedAt() };
}

// ---- Kept text ----

QFuture<void> WorkspaceScreenState::findKeptText()
{
    if (!m_book)
        co_return;
    // Not knowing of any, the book opens as it is; the folders stay for another opening.
    try {
        m_keptText = co_await awaitOn(this, KeptWorkingFolders::find(m_project.workspacePath()));
    } catch (...) {
        co_return;
    }
    m_keptTextKnown = true;
    publishSaveState();
}

QFuture<bool> WorkspaceScreenState::takeBackKeptText(QString keptFolder)
{
    if (!m_book)
        co_return false;
    const bool taken = co_await awaitOn(this, m_book->takeBackKeptText(keptFolder));
    if (taken)
        forgetKeptFolder(keptFolder);
    co_return taken;
}

void WorkspaceScreenState::discardKeptText(const QString &keptFolder)
{
    forgetKeptFolder(keptFolder);
}

void WorkspaceScreenState::forgetKeptFolder(const QString &keptFolder)
{
    KeptWorkingFolders::discard(keptFolder);
    m_keptText.removeIf(
        [&keptFolder](const KeptWorkingFolder &kept) { return kept.folder == keptFolder; });
    publishSaveState();
}

} // namespace morvane
