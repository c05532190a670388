// The physical page of a book: paper size and margins in millimetres, and the unit the author
// prefers to see them in. Stored in the manifest under "page".
#pragma once

#include "core/base/value_copy.h"
#include "core/model/morvane_metadata.h"
#include "core/model/page_format.h"
#include "core/model/page_geometry.h"
#include "core/model/page_units.h"

namespace morvane {

class PageSetup
{
public:
    static constexpr double kDefaultWidthMm = 210.0;
    static constexpr double kDefaultHeightMm = 297.0;
    static constexpr double kDefaultMarginTopMm = 20.0;
    static constexpr double kDefaultMarginBottomMm = 23.0;
    static constexpr double kDefaultMarginLeftMm = 25.0;
    static constexpr double kDefaultMarginRightMm = 25.0;
    // The text area must be larger than this both ways.
    static constexpr double kMinTextAreaMm = 10.0;
    // A stored measure above this is damage, not paper (it would overflow the pixel geometry).
    static constexpr double kMaxMeasureMm = 5000.0;

    PageSetup() = default;
    PageSetup(double widthMm, double heightMm, double marginTopMm, double marginBottomMm,
        double marginLeftMm, double marginRightMm, PageUnits units = PageUnits::millimeters);

    // Never fails: a missing or implausible measure takes its default, and a setup whose text
    // area would be 10 mm or less either way falls back to the whole default setup.
    static PageSetup fromJson(const Json &value);
    Json toJson() const;

    double widthMm() const { return m_widthMm; }
    double heightMm() const { return m_heightMm; }
    double marginTopMm() const { return m_marginTopMm; }
    double marginBottomMm() const { return m_marginBottomMm; }
    double marginLeftMm() const { return m_marginLeftMm; }
    double marginRightMm() const { return m_marginRightMm; }
    // Display unit only; every stored measure is in millimetres.
    PageUnits units() const { return m_units; }

    PageFormat format() const { return pageFormatMatching(m_widthMm, m_heightMm); }
    // That format's paper size with these margins and units; custom changes nothing.
    PageSetup withFormat(PageFormat format) const;
    PageGeometry geometry() const;

    PageSetup withWidthMm(double value) const
    {
        return copyWithField(*this, &PageSetup::m_widthMm, std::move(value));
    }
    PageSetup withHeightMm(double value) const
    {
        return copyWithField(*this, &PageSetup::m_heightMm, std::move(value));
    }
    PageSetup withMarginTopMm(double value) const
    {
        return copyWithField(*this, &PageSetup::m_marginTopMm, std::move(value));
    }
    PageSetup withMarginBottomMm(double value) const
    {
        return copyWithField(*this, &PageSetup::m_marginBottomMm, std::move(value));
    }
    PageSetup withMarginLeftMm(double value) const
    {
        return copyWithField(*this, &PageSetup::m_marginLeftMm, std::move(value));
    }
    PageSetup withMarginRightMm(double value) const
    {
        return copyWithField(*this, &PageSetup::m_marginRightMm, std::move(value));
    }
    PageSetup withUnits(PageUnits value) const
    {
        return copyWithField(*this, &PageSetup::m_units, std::move(value));
    }

    friend bool operator==(const PageSetup &, const PageSetup &) = default;

private:
    double m_widthMm = kDefaultWidthMm;
    double m_heightMm = kDefaultHeightMm;
    double m_marginTopMm = kDefaultMarginTopMm;
    double m_marginBottomMm = kDefaultMarginBottomMm;
    double m_marginLeftMm = kDefaultMarginLeftMm;
    double m_marginRightMm = kDefaultMarginRightMm;
    PageUnits m_units = PageUnits::millimeters;
};

size_t qHash(const PageSetup &setup, size_t seed = 0) noexcept;

} // namespace morvane
