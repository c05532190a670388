/*
 * Paints a grid of faint dots by repeating one cached pixmap tile. The tile is built on the first
 * paint and kept until the dot colour or the device pixel ratio changes. The widget's own paint
 * event and outside callers share the same drawing path, so their dots line up.
 */
#include "core/ui/workspace_dot_pattern.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

namespace morvane {

WorkspaceDotPattern::WorkspaceDotPattern(WorkspaceTone tone, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_colour(dotColour(tone))
{
    setObjectName(QStringLiteral("workspace-dot-pattern"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QColor WorkspaceDotPattern::dotColour(WorkspaceTone tone)
{
    switch (tone) {
    case WorkspaceTone::warm:
        return { 0x8F, 0x82, 0x70, 56 };
    case WorkspaceTone::dark:
        return { 0xFF, 0xFF, 0xFF, 56 };
    case WorkspaceTone::neutral:
        break;
    }
    return { 0x8C, 0x87, 0x7F, 85 };
}

void WorkspaceDotPattern::setTone(WorkspaceTone tone)
{
    // The tone is stored even when its colour matches the current one, so tone() stays right
    // without a repaint.
    m_tone = tone;
    const QColor colour = dotColour(tone);
    if (colour == m_colour)
        return;
    m_colour = colour;
    // A null tile makes the next paintDots build one in the new colour.
    m_tile = QPixmap();
    update();
}

void WorkspaceDotPattern::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintDots(painter, event->region());
}

void WorkspaceDotPattern::paintDots(QPainter &painter, const QRegion &region)
{
    if (region.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_tile.isNull() || !qFuzzyCompare(m_tile.devicePixelRatio(), ratio)) {
        // One dot in a 20 px tile, repeated by the brush: a whole window of dots costs one fill.
        const int pixels = qCeil(kDotSpacing * ratio);
        QImage tile(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        tile.setDevicePixelRatio(ratio);
        QPainter tilePainter(&tile);
        tilePainter.setRenderHint(QPainter::Antialiasing);
        tilePainter.setPen(Qt::NoPen);
        tilePainter.setBrush(m_colour);
        tilePainter.drawEllipse(
            QPointF(kDotSpacing / 2.0, kDotSpacing / 2.0), kDotRadius, kDotRadius);
        tilePainter.end();
        m_tile = QPixmap::fromImage(tile);
    }
    painter.save();
    painter.setClipRegion(region, Qt::IntersectClip);
    // The offset ties the pattern to the widget's origin, not the region's: a region starting at x
    // = 50 begins 10 px into a tile, so its dot column falls at 50 as in a full repaint.
    painter.drawTiledPixmap(region.boundingRect(), m_tile, region.boundingRect().topLeft());
    painter.restore();
}

} // namespace morvane
