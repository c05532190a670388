/*
 * Wraps the window's existing content in a frame and, in a separate call, fills its menu bar.
 */
#include "app/main_window_chrome.h"

#include "app/morvane_platform_menus.h"
#include "app/morvane_window_frame.h"
#include "core/ui/morvane_overlay_host.h"

#include <QMainWindow>
#include <QMenuBar>

namespace morvane {

MorvaneWindowFrame &installMainWindowChrome(QMainWindow &window,
    MorvaneWindowTitleController &titleController, WindowManagerActions &actions)
{
    // Taken out first because setCentralWidget deletes the widget it replaces; the window then
    // owns the frame, and the returned reference lasts only as long.
    QWidget *content = window.takeCentralWidget();
    auto *frame = new MorvaneWindowFrame(titleController, actions);
    frame->setChild(content);
    window.setCentralWidget(frame);
    setMorvaneRootWindow(&window);
    return *frame;
}

void installMainWindowMenus(QMainWindow &window, AppCommands &commands)
{
    buildMorvanePlatformMenus(*window.menuBar(), commands);
}

} // namespace morvane
