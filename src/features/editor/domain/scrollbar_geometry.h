// Where the page editor's own scrollbar thumb sits and where a tap or a drag on its track
// scrolls to, from the track height and the scroll range alone.
#pragma once

namespace morvane {

class ScrollbarGeometry
{
public:
    static constexpr double kMinThumb = 42;

    // `track` is the strip's height, `maxOffset` the scroll range, `viewport` the visible height.
    ScrollbarGeometry(double track, double maxOffset, double viewport);

    double thumbHeight() const { return m_thumb; }
    double travel() const { return m_track - m_thumb; }
    double thumbTop(double offset) const;
    bool scrolls() const { return m_max > 0; }

    // The offset that centres the thumb on a tap at `y` on the track; none-like -1 when the bar
    // cannot move.
    double offsetForTap(double y) const;
    // The offset for a drag that began at `startY` with the canvas at `startOffset`.
    double offsetForDrag(double startOffset, double startY, double y) const;

private:
    double clampOffset(double offset) const;

    double m_track;
    double m_max;
    double m_thumb;
};

} // namespace morvane
