/*
 * Turns a stored page description into a usable PageSetup and back, and converts it to pixels for
 * layout. Reading goes in two stages: each measure is checked alone, then the text area they leave
 * together. The JSON keys in fromJson() and toJson() must stay in step, because a key that is not
 * found silently becomes a default.
 */
#include "core/model/page_setup.h"

#include "core/model/project_json.h"

namespace morvane {
namespace {

// A missing key, a value of the wrong type and one outside the range all give the fallback;
// exactly 5000 is still accepted.
double measureOr(const Json &object, const char *key, double fallback)
{
    // optionalDouble() already refuses non-finite numbers; zero, negative and absurd sizes are
    // refused here.
    const std::optional<double> value = json::optionalDouble(object, key);
    return value && *value > 0 && *value <= PageSetup::kMaxMeasureMm ? *value : fallback;
}

} // namespace

PageSetup::PageSetup(double widthMm, double heightMm, double marginTopMm, double marginBottomMm,
    double marginLeftMm, double marginRightMm, PageUnits units)
    : m_widthMm(widthMm)
    , m_heightMm(heightMm)
    , m_marginTopMm(marginTopMm)
    , m_marginBottomMm(marginBottomMm)
    , m_marginLeftMm(marginLeftMm)
    , m_marginRightMm(marginRightMm)
    , m_units(units)
{ }

PageSetup PageSetup::fromJson(const Json &value)
{
    if (!value.is_object())
        return PageSetup();
    // Stands in for margins that are absent or not an object, so that each margin takes its own
    // default.
    static const Json noMargins = Json::object();
    const auto marginsIt = value.find("margins");
    const Json &margins
        = marginsIt != value.end() && marginsIt->is_object() ? *marginsIt : noMargins;
    const std::optional<QString> unitsName = json::optionalString(value, "units");
    const PageSetup setup(measureOr(value, "widthMm", kDefaultWidthMm),
        measureOr(value, "heightMm", kDefaultHeightMm),
        measureOr(margins, "topMm", kDefaultMarginTopMm),
        measureOr(margins, "bottomMm", kDefaultMarginBottomMm),
        measureOr(margins, "leftMm", kDefaultMarginLeftMm),
        measureOr(margins, "rightMm", kDefaultMarginRightMm),
        unitsName ? pageUnitsFromName(unitsName->toStdString()).value_or(PageUnits::millimeters)
                  : PageUnits::millimeters);
    // Measures that pass singly can still clash: a width of 60 with default margins leaves 60 - 25
    // - 25 = 10, which is not above the minimum, so everything, units included, returns to the
    // defaults. A width of 61 leaves 11 and is kept.
    const double textWidth = setup.m_widthMm - setup.m_marginLeftMm - setup.m_marginRightMm;
    const double textHeight = setup.m_heightMm - setup.m_marginTopMm - setup.m_marginBottomMm;
    if (textWidth > kMinTextAreaMm && textHeight > kMinTextAreaMm)
        return setup;
    return PageSetup();
}

Json PageSetup::toJson() const
{
    Json margins = Json::object();
    margins["topMm"] = m_marginTopMm;
    margins["bottomMm"] = m_marginBottomMm;
    margins["leftMm"] = m_marginLeftMm;
    margins["rightMm"] = m_marginRightMm;
    Json object = Json::object();
    object["units"] = pageUnitsName(m_units);
    object["widthMm"] = m_widthMm;
    object["heightMm"] = m_heightMm;
    object["margins"] = std::move(margins);
    return object;
}

PageSetup PageSetup::withFormat(PageFormat format) const
{
    // Custom has the size 0 x 0, which would wipe out the current paper size.
    if (format == PageFormat::custom)
        return *this;
    return withWidthMm(pageFormatWidthMm(format)).withHeightMm(pageFormatHeightMm(format));
}

// A width of 210 mm becomes 210 * 96 / 25.4, about 793.7 pixels. The gap is the classic one;
// geometryForCanvas() narrows it for a continuous canvas.
PageGeometry PageSetup::geometry() const
{
    const double k = PageGeometry::kPixelsPerMillimeter;
    return PageGeometry(m_widthMm * k, m_heightMm * k, m_marginLeftMm * k, m_marginTopMm * k,
        m_marginRightMm * k, m_marginBottomMm * k, PageGeometry::kPageGap);
}

// Units count here as they do in operator==: the same sheet shown in inches is a different setup.
size_t qHash(const PageSetup &setup, size_t seed) noexcept
{
    return qHashMulti(seed, setup.widthMm(), setup.heightMm(), setup.marginTopMm(),
        setup.marginBottomMm(), setup.marginLeftMm(), setup.marginRightMm(), int(setup.units()));
}

} // namespace morvane
