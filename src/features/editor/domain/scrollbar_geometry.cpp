/*
 * Converts between scroll offsets and thumb positions, both scaled by travel(), the part of the
 * track the thumb leaves free.
 */
#include "features/editor/domain/scrollbar_geometry.h"

#include <algorithm>

namespace morvane {

ScrollbarGeometry::ScrollbarGeometry(double track, double maxOffset, double viewport)
    : m_track(std::max(0.0, track))
    , m_max(maxOffset)
{
    // Keeps the division below from having a zero or negative divisor.
    if (m_max + viewport <= 0)
        m_thumb = m_track;
    else
        // A track shorter than the minimum thumb gets a thumb as tall as the track.
        m_thumb = std::clamp(viewport * m_track / (m_max + viewport), std::min(kMinThumb, m_track),
            m_track);
}

double ScrollbarGeometry::thumbTop(double offset) const
{
    if (m_max <= 0)
        return 0;
    return std::clamp(offset / m_max, 0.0, 1.0) * travel();
}

double ScrollbarGeometry::clampOffset(double offset) const
{
    return std::clamp(offset, 0.0, std::max(0.0, m_max));
}

double ScrollbarGeometry::offsetForTap(double y) const
{
    if (m_max <= 0 || travel() <= 0)
        return -1;
    // With a track of 200, a viewport of 100 and a range of 900, the thumb is 42 and travel 158,
    // so a tap at 100 gives 79 / 158 * 900 = 450.
    return clampOffset((y - m_thumb / 2) / travel() * m_max);
}

double ScrollbarGeometry::offsetForDrag(double startOffset, double startY, double y) const
{
    if (m_max <= 0 || travel() <= 0)
        return -1;
    return clampOffset(startOffset + (y - startY) / travel() * m_max);
}

} // namespace morvane
