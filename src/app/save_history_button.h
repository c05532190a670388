// The save state of the open book in the title bar (a coloured dot and a label); a click opens
// the history menu under it, a second click closes that menu.
#pragma once

#include "app/morvane_window_title.h"

#include <QWidget>

namespace morvane {

class MorvaneWindowTitleController;

// Wide enough for the longest state label in Inter at 10.5 px ("Есть несохранённые правки",
// about 157 px) beside the dot and the chevron, so that no state is cut short.
inline constexpr int kSaveHistoryButtonWidth = 214;

class SaveHistoryButton : public QWidget
{
    Q_OBJECT

public:
    explicit SaveHistoryButton(MorvaneWindowTitleController &controller, QWidget *parent = nullptr);

    bool isMenuOpen() const { return m_menuOpen; }
    QString label() const { return m_label; }
    // True when the label is too long for the button and shows cut with an ellipsis.
    bool elidesLabel() const;

    // Opens the history menu, or closes it when it is open.
    void toggleMenu();
    // Takes the label and colour from the controller's value, as of now.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void openMenu();
    QRect labelRect() const;
    void updateAccessibleName();

    MorvaneWindowTitleController &m_controller;
    QString m_label;
    QColor m_dotColour;
    bool m_menuOpen = false;
    bool m_closing = false;
};

} // namespace morvane
