// Dresses the program's main window: the window frame (the title bar over the content) as its
// central widget, with the application's root screen as the frame's content, and the menu bar
// built from the command registry.
#pragma once

class QMainWindow;

namespace morvane {

class AppCommands;
class MorvaneWindowFrame;
class MorvaneWindowTitleController;
class WindowManagerActions;

// Whatever central widget the window has becomes the frame's content. The controller and the
// actions must outlive the window. The menu bar is left to installMainWindowMenus.
MorvaneWindowFrame &installMainWindowChrome(QMainWindow &window,
    MorvaneWindowTitleController &titleController, WindowManagerActions &actions);

// The window's menu bar with every menu of the application. Making the bar costs the window
// thread a long moment (the style loads its pictures), so the application makes it in a turn of
// its own. The registry must outlive the window.
void installMainWindowMenus(QMainWindow &window, AppCommands &commands);

} // namespace morvane
