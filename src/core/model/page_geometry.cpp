/*
 * Builds page geometries in pixels and adapts their page gap to the canvas mode.
 */
#include "core/model/page_geometry.h"

#include "core/model/document_appearance.h"

namespace morvane {

// The margins run left, top, right, bottom, unlike in PageSetup; all are doubles, so a swapped
// pair still compiles.
PageGeometry::PageGeometry(double width, double height, double marginLeft, double marginTop,
    double marginRight, double marginBottom, double pageGap)
    : m_width(width)
    , m_height(height)
    , m_marginLeft(marginLeft)
    , m_marginTop(marginTop)
    , m_marginRight(marginRight)
    , m_marginBottom(marginBottom)
    , m_pageGap(pageGap)
{ }

size_t qHash(const PageGeometry &geometry, size_t seed) noexcept
{
    return qHashMulti(seed, geometry.width(), geometry.height(), geometry.marginLeft(),
        geometry.marginTop(), geometry.marginRight(), geometry.marginBottom(), geometry.pageGap());
}

// Only the gap changes, 28 to 1 by default; page size and margins stay, so the text area is the
// same in both modes.
PageGeometry geometryForCanvas(const PageGeometry &geometry, const DocumentAppearance &appearance)
{
    if (appearance.canvasMode() == CanvasMode::continuous)
        return geometry.withPageGap(PageGeometry::kContinuousPageGap);
    return geometry;
}

} // namespace morvane
