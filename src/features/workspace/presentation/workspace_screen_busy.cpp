// The book busy on screen: while the book session runs an operation that holds the text (a
// take-back, a restore, a long switch), the text is veiled and says so, and what the author types
// meanwhile is kept, shown on the veil, and written into the text once the book is free. A short
// operation shows nothing: the veil comes only once one has lasted kBusyLookDelay, or at once for
// an operation the screen starts itself and knows to be long.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/presentation/book_busy_cover.h"
#include "features/workspace/presentation/manuscript_editor.h"

namespace morvane {

void WorkspaceScreen::buildBusyCover()
{
    if (!m_state->bookSession() || !m_manuscript)
        return;
    m_busyCover = new BookBusyCover(*m_manuscript);
    m_busyLook.setSingleShot(true);
    m_busyLook.setInterval(kBusyLookDelay);
    connect(&m_busyLook, &QTimer::timeout, this, [this] {
        if (m_state->isBusy())
            showBookBusy(workspace_messages::bookBusy());
    });
}

void WorkspaceScreen::showBookBusy(const QString &heading)
{
    if (!m_busyCover)
        return;
    m_busyLook.stop();
    m_busyCover->setTyped(m_typedForText);
    m_busyCover->showFor(heading);
}

void WorkspaceScreen::followBookBusy()
{
    if (!m_busyCover)
        return;
    if (!m_state->isBusy()) {
        m_busyLook.stop();
        m_busyCover->hide();
        return;
    }
    if (!m_busyCover->isVisible() && !m_busyLook.isActive())
        m_busyLook.start();
}

bool WorkspaceScreen::isBookBusyShown() const
{
    return m_busyCover && m_busyCover->isVisible();
}

} // namespace morvane
