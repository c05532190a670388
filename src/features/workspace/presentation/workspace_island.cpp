/*
 * Paints a rounded card around one content widget in layers. The island fills the window's colour
 * and the card's surface, the content lies on that, and a frame on top paints over the content's
 * square corners and draws the border. The layers and the content's geometry come from the same
 * rectangle, which keeps them aligned at every size.
 */
#include "features/workspace/presentation/workspace_island.h"

#include "core/ui/morvane_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace morvane {
namespace {

QRectF cardIn(const QRect &area)
{
    return QRectF(area).adjusted(WorkspaceIsland::kMargin, WorkspaceIsland::kMargin,
        -WorkspaceIsland::kMargin, -WorkspaceIsland::kMargin);
}

// Drawn over the content: the corners outside the rounded card in the workspace's colour (an
// anti-aliased clip, which a widget mask cannot give) and the border.
class IslandFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = cardIn(rect());
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath rounded;
        rounded.addRoundedRect(card, WorkspaceIsland::kRadius, WorkspaceIsland::kRadius);
        painter.fillPath(outside.subtracted(rounded), theme::kWindowBackground);
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen straddles its path, so the half-pixel inset keeps the line inside the card
        // and on whole pixels.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), WorkspaceIsland::kRadius,
            WorkspaceIsland::kRadius);
    }
};

} // namespace

WorkspaceIsland::WorkspaceIsland(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_frame(new IslandFrame(this))
{
    setObjectName(QStringLiteral("workspace-island"));
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    // The frame covers the whole island and would otherwise take the clicks meant for the content.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The content was reparented after the frame was created and so stacks above it; without the
    // raise it would hide the border.
    m_frame->raise();
}

void WorkspaceIsland::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(cardIn(rect()).toRect());
    m_frame->setGeometry(rect());
    m_frame->raise();
}

void WorkspaceIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme::kWindowBackground);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kPanelSurface);
    painter.drawRoundedRect(cardIn(rect()), kRadius, kRadius);
}

} // namespace morvane
