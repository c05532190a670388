/*
 * Carries out the title bar's requests on the window it is given.
 */
#include "app/window_manager_actions.h"

#include <QWidget>
#include <QWindow>

namespace morvane {

void WindowManagerActions::startDragging(QWidget &window)
{
    // The handle is null until the widget has a native window; a drag is then ignored.
    if (QWindow *handle = window.windowHandle())
        handle->startSystemMove();
}

void WindowManagerActions::toggleMaximized(QWidget &window)
{
    if (window.isMaximized())
        window.showNormal();
    else
        window.showMaximized();
}

} // namespace morvane
