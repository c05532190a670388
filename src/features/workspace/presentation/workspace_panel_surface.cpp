/*
 * Dragging the grip only emits widthRequested; the panel changes width when its owner answers with
 * setPanelWidth. Each move is measured from the last one counted and added to the current width,
 * so a request left unanswered is not carried into the next. The release emits resizeEnded.
 */
#include "features/workspace/presentation/workspace_panel_surface.h"

#include <QMouseEvent>

namespace morvane {

WorkspacePanelSurface::WorkspacePanelSurface(QWidget *content, int width,
    WorkspacePanelEdge gripEdge, Limits limits, const QString &gripKey, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_grip(new QWidget(this))
    , m_width(width)
    , m_edge(gripEdge)
    , m_limits(limits)
{
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    m_grip->setObjectName(gripKey);
    m_grip->setCursor(Qt::SplitHCursor);
    m_grip->installEventFilter(this);
    // The content was parented after the grip was made and so lies above it; raised, the grip gets
    // the mouse.
    m_grip->raise();
    setFixedWidth(m_width);
}

int WorkspacePanelSurface::widthAfterDrag(int width, int dx, WorkspacePanelEdge gripEdge,
    Limits limits)
{
    const int wanted = gripEdge == WorkspacePanelEdge::left ? width - dx : width + dx;
    // std::clamp is undefined when the upper bound is below the lower, so a maximum under the
    // minimum yields the minimum. A left grip dragged by -20 from 300 asks for 320.
    return std::clamp(wanted, limits.minimum, std::max(limits.minimum, limits.maximum));
}

void WorkspacePanelSurface::setPanelWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    setFixedWidth(m_width);
}

void WorkspacePanelSurface::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(0, 0, m_width, height());
    const int gripLeft = m_edge == WorkspacePanelEdge::left ? 0 : width() - kGripWidth;
    m_grip->setGeometry(gripLeft, 0, kGripWidth, height());
    m_grip->raise();
}

bool WorkspacePanelSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grip)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Global, since the grip itself may move as the panel resizes.
        m_dragX = mouse->globalPosition().x();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragX)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const double x = mouse->globalPosition().x();
        const int dx = qRound(x - *m_dragX);
        // m_dragX stays put, so slow moves add up: from 100.0, 100.4 gives 0, then 100.8 gives 1.
        if (dx == 0)
            return true;
        m_dragX = x;
        emit widthRequested(widthAfterDrag(m_width, dx, m_edge, m_limits));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragX)
            break;
        m_dragX.reset();
        emit resizeEnded();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvane
