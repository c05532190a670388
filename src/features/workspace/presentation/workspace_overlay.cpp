/*
 * Covers the parent between two insets with a translucent veil and stands a full-height panel at
 * one side. The overlay follows its parent's size through an event filter, and its own resize
 * places the panel again. A tap on the veil only emits dismissed; hiding the overlay is left to
 * the receiver.
 */
#include "features/workspace/presentation/workspace_overlay.h"

#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace morvane {

WorkspaceOverlay::WorkspaceOverlay(QWidget *panel, Qt::Alignment alignment, int panelWidth,
    Insets insets, QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_alignment(alignment)
    , m_panelWidth(panelWidth)
    , m_insets(insets)
{
    setObjectName(QStringLiteral("workspace-overlay"));
    if (m_panel) {
        m_panel->setParent(this);
        m_panel->show();
    }
    // A child gets no event of its own when its parent is resized.
    if (parent)
        parent->installEventFilter(this);
    place();
}

QRect WorkspaceOverlay::panelRect() const
{
    // In an overlay 900 wide, a 320 panel at the right starts at 580.
    const int left = m_alignment & Qt::AlignRight ? width() - m_panelWidth : 0;
    return { left, 0, m_panelWidth, height() };
}

void WorkspaceOverlay::setPanelWidth(int width)
{
    m_panelWidth = width;
    if (m_panel)
        m_panel->setGeometry(panelRect());
}

void WorkspaceOverlay::place()
{
    if (QWidget *host = parentWidget()) {
        // Insets wider than the host give a width of 0, not a negative one.
        setGeometry(m_insets.left, 0,
            std::max(0, host->width() - m_insets.left - m_insets.right), host->height());
    }
    if (m_panel)
        m_panel->setGeometry(panelRect());
}

bool WorkspaceOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void WorkspaceOverlay::resizeEvent(QResizeEvent *)
{
    if (m_panel)
        m_panel->setGeometry(panelRect());
}

void WorkspaceOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor veil = theme::kWindowBackground;
    veil.setAlphaF(0.6);
    painter.fillRect(rect(), veil);
}

// The veil takes every press, so nothing under it reacts; a tap (press and release on the veil)
// dismisses.
void WorkspaceOverlay::mousePressEvent(QMouseEvent *event)
{
    m_pressedOnVeil = !panelRect().contains(event->position().toPoint());
    event->accept();
}

void WorkspaceOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Both ends must lie on the veil, so a drag from the panel out onto it does not dismiss.
    const bool tapped
        = m_pressedOnVeil && !panelRect().contains(event->position().toPoint());
    m_pressedOnVeil = false;
    if (tapped)
        emit dismissed();
}

} // namespace morvane
