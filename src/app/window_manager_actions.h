// What the title bar asks of the window: a drag by the pointer and maximise or restore.
#pragma once

class QWidget;

namespace morvane {

class WindowManagerActions
{
public:
    virtual ~WindowManagerActions() = default;

    // Hands the drag that has just begun over to the window system.
    virtual void startDragging(QWidget &window);
    // Restores a maximised window, else maximises it.
    virtual void toggleMaximized(QWidget &window);
};

} // namespace morvane
