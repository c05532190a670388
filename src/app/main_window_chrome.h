// Dresses the program's main window: the menu bar built from the command registry, and the window
// frame (the title bar over the content) as its central widget, with the application's root
// screen as the frame's content.
#pragma once

class QMainWindow;

namespace morvane {

class AppCommands;
class MorvaneWindowFrame;
class MorvaneWindowTitleController;
class WindowManagerActions;

// Whatever central widget the window has becomes the frame's content. The registry, the
// controller and the actions must outlive the window.
MorvaneWindowFrame &installMainWindowChrome(QMainWindow &window, AppCommands &commands,
    MorvaneWindowTitleController &titleController, WindowManagerActions &actions);

} // namespace morvane
