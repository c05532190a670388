/*
 * Scales a byte count by 1024 until the rounded figure has at most three digits or the units run
 * out, then prints it with a Russian decimal comma.
 */
#include "core/text/russian_file_size.h"

#include "core/text/russian_plural.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace morvane {

QString russianFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return russianCount(
            bytes, QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт"));
    static const std::array<QString, 4> units { QStringLiteral("КБ"), QStringLiteral("МБ"),
        QStringLiteral("ГБ"), QStringLiteral("ТБ") };
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // Move up while the rounded figure would reach a thousand and more of the unit.
    while (unit + 1 < units.size() && std::round(value) >= 1000) {
        value /= 1024;
        ++unit;
    }
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The test uses rounded tenths: 9.94 gives 99 and prints "9,9", while 9.96 gives 100 and
    // prints "10".
    const int decimals = std::round(value * 10) < 100 ? 1 : 0;
    QString figure = russian.toString(value, 'f', decimals);
    // Whole figures lose the empty decimal, "2,0" becoming "2".
    if (decimals == 1 && figure.endsWith(QStringLiteral(",0")))
        figure.chop(2);
    return figure + u' ' + units[unit];
}

} // namespace morvane
