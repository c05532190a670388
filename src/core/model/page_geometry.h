// A page in logical pixels (96 per inch): what page planning and the paginated canvas lay out.
#pragma once

#include "core/base/value_copy.h"
#include <QHashFunctions>

namespace morvane {

class DocumentAppearance;

class PageGeometry
{
public:
    static constexpr double kPixelsPerMillimeter = 96.0 / 25.4;
    static constexpr double kPageGap = 28.0;
    static constexpr double kContinuousPageGap = 1.0;

    PageGeometry() = default;
    PageGeometry(double width, double height, double marginLeft, double marginTop,
        double marginRight, double marginBottom, double pageGap);

    double width() const { return m_width; }
    double height() const { return m_height; }
    double marginLeft() const { return m_marginLeft; }
    double marginTop() const { return m_marginTop; }
    double marginRight() const { return m_marginRight; }
    double marginBottom() const { return m_marginBottom; }
    // Vertical space between consecutive pages on the canvas.
    double pageGap() const { return m_pageGap; }
    // The text area inside the margins.
    double contentWidth() const { return m_width - m_marginLeft - m_marginRight; }
    double contentHeight() const { return m_height - m_marginTop - m_marginBottom; }

    PageGeometry withPageGap(double pageGap) const
    {
        return copyWithField(*this, &PageGeometry::m_pageGap, std::move(pageGap));
    }

    friend bool operator==(const PageGeometry &, const PageGeometry &) = default;

private:
    double m_width = 0;
    double m_height = 0;
    double m_marginLeft = 0;
    double m_marginTop = 0;
    double m_marginRight = 0;
    double m_marginBottom = 0;
    double m_pageGap = kPageGap;
};

size_t qHash(const PageGeometry &geometry, size_t seed = 0) noexcept;

// The geometry to lay pages out with in this appearance: a continuous canvas shows pages as one
// strip with hairline separators, a classic one as sheets with the usual gap.
PageGeometry geometryForCanvas(const PageGeometry &geometry, const DocumentAppearance &appearance);

} // namespace morvane
