// A panel shown over the manuscript on a veil, when the window is too narrow to place it beside
// the text. The overlay covers its parent between two insets (the rails stay usable); a tap on
// the veil asks to dismiss it.
#pragma once

#include <QPointer>
#include <QWidget>

namespace morvane {

class WorkspaceOverlay : public QWidget
{
    Q_OBJECT

public:
    struct Insets
    {
        int left = 0;
        int right = 0;
    };

    // `alignment`: Qt::AlignLeft or Qt::AlignRight, the side the panel stands at.
    WorkspaceOverlay(QWidget *panel, Qt::Alignment alignment, int panelWidth, Insets insets,
        QWidget *parent);

    void setPanelWidth(int width);
    QWidget *panel() const { return m_panel; }
    QRect panelRect() const;
    // As a tap on the veil.
    void dismiss() { emit dismissed(); }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_panel;
    Qt::Alignment m_alignment;
    int m_panelWidth;
    Insets m_insets;
    bool m_pressedOnVeil = false;
};

} // namespace morvane
