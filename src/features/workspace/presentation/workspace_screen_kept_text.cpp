// Text left behind by an earlier session of this book: a working folder kept because its last save
// failed holds newer text than the book. At opening the author is asked to take it back (after a
// safety snapshot of what the book holds) or to let it go; until then the save indicator does not
// claim that everything is saved.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/future_coroutine.h"
#include "core/ui/morvane_toast.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/presentation/kept_text_sheet.h"

namespace morvane {

QFuture<void> WorkspaceScreen::offerKeptText()
{
    if (!m_state->bookSession())
        co_return;
    co_await awaitOn(this, m_state->findKeptText());

    // An older folder asked about after a newer one is not offered as if it were the newest.
    std::optional<KeptTextOffer::Newer> newer;
    while (
        !m_state->keptText().isEmpty() && m_state->bookSession() && m_state->inputs().repository) {
        const KeptWorkingFolder folder = m_state->keptText().constFirst();
        const KeptTextOffer offer { m_state->project().title(), folder.folder, folder.keptAt,
            int(m_state->keptText().size()), newer };
        const KeptTextChoice choice = co_await awaitOn(this, askAboutKeptText(this, offer));
        if (choice == KeptTextChoice::later || !m_state->bookSession())
            co_return;
        try {
            if (choice == KeptTextChoice::takeBack) {
                // One operation of the session from the save of what the editor holds to the
                // reopened book, seconds on a long one: the text is veiled meanwhile, and keys
                // typed then are kept and go into the text taken back, none into the old one.
                const QFuture<bool> takingBack = m_state->takeBackKeptText(folder.folder);
                showBookBusy(workspace_messages::takingBackKeptText());
                const bool taken = co_await awaitOn(this, takingBack);
                followBookBusy();
                if (!m_state->bookSession())
                    co_return;
                if (!taken) {
                    showMorvaneToast(this, m_state->bookSession()->lastError().value_or(QString()));
                    co_return;
                }
                showMorvaneToast(this,
                    QStringLiteral("Текст возвращён в книгу. Прежний текст "
                                   "сохранён в истории."));
            } else {
                m_state->discardKeptText(folder.folder);
                showMorvaneToast(this, QStringLiteral("Оставленный текст удалён."));
            }
            newer = KeptTextOffer::Newer { folder.keptAt, choice == KeptTextChoice::takeBack };
        } catch (...) {
            showMorvaneToast(this, errorText(std::current_exception()));
            co_return;
        }
    }
}

} // namespace morvane
