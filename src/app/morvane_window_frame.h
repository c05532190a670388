// The window's content: the title bar across the top and the current screen below it. The area
// below the bar is where sheets, cards and notices of the window are laid.
#pragma once

#include <QPointer>
#include <QWidget>

namespace morvane {

class MorvaneWindowTitleBar;
class MorvaneWindowTitleController;
class WindowManagerActions;

class MorvaneWindowFrame : public QWidget
{
    Q_OBJECT

public:
    MorvaneWindowFrame(MorvaneWindowTitleController &controller, WindowManagerActions &actions,
        QWidget *parent = nullptr);

    MorvaneWindowTitleBar *titleBar() const { return m_titleBar; }
    QWidget *contentArea() const { return m_contentArea; }
    QWidget *child() const { return m_child; }

    // Shows `child` below the bar; the previous child is deleted.
    void setChild(QWidget *child);

private:
    MorvaneWindowTitleBar *m_titleBar;
    QWidget *m_contentArea;
    QPointer<QWidget> m_child;
};

} // namespace morvane
