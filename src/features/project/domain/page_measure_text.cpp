/*
 * Converts page measures between stored millimetres and text in a display unit, both ways through
 * millimetersPerUnit, and checks that the margins leave space for text.
 */
#include "features/project/domain/page_measure_text.h"

#include <QRegularExpression>

#include <cmath>

namespace morvane {

QString formatPageMeasure(double millimeters, PageUnits units)
{
    const double value = millimeters / millimetersPerUnit(units);
    QString text = QString::number(value, 'f', std::abs(value) >= 10 ? 1 : 2);
    // Turns "20.0" into "20" and "2.50" into "2.5". On a whole number it would cut real digits,
    // "210" to "21", hence the check for a point.
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    if (text.contains(QLatin1Char('.')))
        text.remove(trailingZeros);
    return text;
}

std::optional<double> parsePageMeasure(const QString &text, PageUnits units)
{
    QString normalized = text.trimmed();
    // A text with both marks, such as "1,234.5", becomes "1.234.5" and is refused.
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    // "nan" and "inf" parse as numbers, but no page is that long.
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    const double millimeters = value * millimetersPerUnit(units);
    // Compared after conversion, so the limit is the same length in every unit.
    if (millimeters > PageSetup::kMaxMeasureMm)
        return std::nullopt;
    return millimeters;
}

bool pageLeavesRoomForText(const PageSetup &setup)
{
    const double across = setup.widthMm() - setup.marginLeftMm() - setup.marginRightMm();
    const double down = setup.heightMm() - setup.marginTopMm() - setup.marginBottomMm();
    return across > PageSetup::kMinTextAreaMm && down > PageSetup::kMinTextAreaMm;
}

} // namespace morvane
