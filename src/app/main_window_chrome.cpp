#include "app/main_window_chrome.h"

#include "app/morvane_platform_menus.h"
#include "app/morvane_window_frame.h"
#include "core/ui/morvane_overlay_host.h"

#include <QMainWindow>
#include <QMenuBar>

namespace morvane {

MorvaneWindowFrame &installMainWindowChrome(QMainWindow &window, AppCommands &commands,
    MorvaneWindowTitleController &titleController, WindowManagerActions &actions)
{
    buildMorvanePlatformMenus(*window.menuBar(), commands);
    QWidget *content = window.takeCentralWidget();
    auto *frame = new MorvaneWindowFrame(titleController, actions);
    frame->setChild(content);
    window.setCentralWidget(frame);
    setMorvaneRootWindow(&window);
    return *frame;
}

} // namespace morvane
