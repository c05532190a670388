#include "core/ui/workspace_dot_pattern.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

namespace morvane {

WorkspaceDotPattern::WorkspaceDotPattern(QColor dotColour, QWidget *parent)
    : QWidget(parent)
    , m_colour(dotColour)
{
    setObjectName(QStringLiteral("workspace-dot-pattern"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WorkspaceDotPattern::setDotColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    m_tile = QPixmap();
    update();
}

void WorkspaceDotPattern::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    if (m_tile.isNull() || !qFuzzyCompare(m_tile.devicePixelRatio(), ratio)) {
        // One dot in a 20 px tile, repeated by the brush: a whole window of dots costs one fill.
        const int pixels = qCeil(kDotSpacing * ratio);
        QImage tile(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        tile.setDevicePixelRatio(ratio);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QPointF(kDotSpacing / 2.0, kDotSpacing / 2.0), kDotRadius, kDotRadius);
        painter.end();
        m_tile = QPixmap::fromImage(tile);
    }
    QPainter painter(this);
    painter.drawTiledPixmap(event->rect(), m_tile, event->rect().topLeft());
}

} // namespace morvane
