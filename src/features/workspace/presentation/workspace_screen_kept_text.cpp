// Text left behind by an earlier session of this book: a working folder kept because its last save
// failed holds newer text than the book. At opening the author is asked to take it back (after a
// safety snapshot of what the book holds) or to let it go; until then the save indicator does not
// claim that everything is saved.
#include "features/workspace/presentation/workspace_screen.h"

#include "core/base/future_coroutine.h"
#include "core/ui/morvane_toast.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/kept_text_sheet.h"

namespace morvane {

QFuture<void> WorkspaceScreen::offerKeptText()
{
    if (!m_book)
        co_return;
    QList<KeptWorkingFolder> kept;
    try {
        kept = co_await awaitOn(
            this, KeptWorkingFolders::find(m_project.filePath(), m_project.workspacePath()));
    } catch (...) {
        // Not knowing of any, the book opens as it is; the folders stay for another opening.
        co_return;
    }
    m_keptText = kept;
    m_keptTextChecked = true;
    publishSaveIndicator();

    while (!m_keptText.isEmpty() && m_book && m_inputs.repository) {
        const KeptWorkingFolder folder = m_keptText.constFirst();
        const KeptTextChoice choice = co_await awaitOn(
            this, askAboutKeptText(this, m_project.title(), folder.keptAt, folder.folder));
        if (choice == KeptTextChoice::later || !m_book)
            co_return;
        try {
            if (choice == KeptTextChoice::takeBack) {
                // A book still busy opening would not take the text in afterwards, and its
                // editor would later write the older text back over it.
                while (m_book && m_book->isBusy())
                    co_await awaitOn(this, QtFuture::connect(m_book.get(), &BookSession::changed));
                if (!m_book)
                    co_return;
                // What the editor holds goes into the safety snapshot first.
                if (ProjectAutosave *autosave = m_book->autosave())
                    co_await awaitOn(this, autosave->saveNow());
                co_await awaitOn(
                    this, m_inputs.repository->takeBackKeptText(m_project, folder.folder));
                if (!m_book)
                    co_return;
                co_await awaitOn(this, m_book->reloadFromDisk());
                KeptWorkingFolders::discard(folder.folder);
                showMorvaneToast(this,
                    QStringLiteral("Текст возвращён в книгу. Прежний текст "
                                   "сохранён в истории."));
            } else {
                KeptWorkingFolders::discard(folder.folder);
                showMorvaneToast(this, QStringLiteral("Оставленный текст удалён."));
            }
        } catch (...) {
            showMorvaneToast(this, errorText(std::current_exception()));
            co_return;
        }
        m_keptText.removeFirst();
        publishSaveIndicator();
    }
}

} // namespace morvane
