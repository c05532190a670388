// Where a picture lies under the 300-pixel round frame of the portrait sheet: its scale (frame
// pixels per picture pixel) and the frame position of its top-left corner. The picture always
// covers the whole frame; zooming keeps the point under the pointer in place.
#pragma once

#include "features/characters/infrastructure/character_portrait_codec.h"

#include <QPointF>
#include <QSize>

namespace morvane {

inline constexpr double kPortraitFrameSide = 300;

class PortraitFrame
{
public:
    // Centred at the cover scale.
    explicit PortraitFrame(QSize image);

    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    // The smallest scale at which the picture still fills the frame.
    double cover() const;

    void pan(QPointF delta);
    // Between the cover scale and eight times it, around `focus` (frame coordinates).
    void zoom(double factor, QPointF focus);
    // The framed square as fractions of the picture.
    CharacterCropRegion crop() const;

private:
    QPointF clamped(QPointF offset, double scale) const;

    QSizeF m_image;
    double m_scale;
    QPointF m_offset;
};

} // namespace morvane
