// The 42 px bar at the top of the window's content: the title in the middle over a region that
// drags the window (a double click maximises or restores it) and, inside an open book, the save
// state with its history menu at the right.
#pragma once

#include <QWidget>

class QLabel;

namespace morvane {

class MorvaneWindowTitleController;
class SaveHistoryButton;
class WindowManagerActions;

inline constexpr int kWindowTitleBarHeight = 42;

class MorvaneWindowTitleBar : public QWidget
{
    Q_OBJECT

public:
    MorvaneWindowTitleBar(MorvaneWindowTitleController &controller, WindowManagerActions &actions,
        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    MorvaneWindowTitleController &m_controller;
    QWidget *m_leftBalance;
    QWidget *m_title;
    QLabel *m_titleText;
    QWidget *m_cluster;
    SaveHistoryButton *m_saveButton;
};

} // namespace morvane
