/*
 * Holds a picture's scale and offset under a square frame. The constructor centres the picture,
 * pan() and zoom() pass each new offset through clamped() so that no edge enters the frame, and
 * crop() turns the outcome into fractions.
 */
#include "features/characters/presentation/character_portrait_frame.h"

#include <algorithm>

namespace morvane {

// Sides are raised to at least 1, so cover() never divides by zero.
PortraitFrame::PortraitFrame(QSize image)
    : m_image(qMax(1, image.width()), qMax(1, image.height()))
    , m_scale(cover())
    , m_offset((kPortraitFrameSide - m_image.width() * m_scale) / 2,
          (kPortraitFrameSide - m_image.height() * m_scale) / 2)
{
}

double PortraitFrame::cover() const
{
    return std::max(kPortraitFrameSide / m_image.width(), kPortraitFrameSide / m_image.height());
}

QPointF PortraitFrame::clamped(QPointF offset, double scale) const
{
    // Needs a scale of at least cover(); below it the lower bound would exceed 0.
    return { std::clamp(offset.x(), kPortraitFrameSide - m_image.width() * scale, 0.0),
        std::clamp(offset.y(), kPortraitFrameSide - m_image.height() * scale, 0.0) };
}

void PortraitFrame::pan(QPointF delta)
{
    m_offset = clamped(m_offset + delta, m_scale);
}

void PortraitFrame::zoom(double factor, QPointF focus)
{
    const double next = std::clamp(m_scale * factor, cover(), 8 * cover());
    if (next == m_scale)
        return;
    const QPointF under = (focus - m_offset) / m_scale;
    m_offset = clamped(focus - under * next, next);
    m_scale = next;
}

// A picture of 600 by 300 starts at scale 1, offset (-150, 0): x = 150/600 = 0.25, y = 0, width
// 0.5, height 1.
CharacterCropRegion PortraitFrame::crop() const
{
    return { (-m_offset.x() / m_scale) / m_image.width(),
        (-m_offset.y() / m_scale) / m_image.height(),
        (kPortraitFrameSide / m_scale) / m_image.width(),
        (kPortraitFrameSide / m_scale) / m_image.height() };
}

} // namespace morvane
