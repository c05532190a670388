/*
 * Formats dates with fixed Russian wording and order, independent of the system's locale.
 */
#include "core/text/russian_dates.h"

#include <array>

namespace morvane {

QString russianMonthGenitive(int month)
{
    static const std::array<const char16_t *, 12> kMonths = { u"января", u"февраля", u"марта",
        u"апреля", u"мая", u"июня", u"июля", u"августа", u"сентября", u"октября", u"ноября",
        u"декабря" };
    // An invalid QDate reports month 0, which would otherwise index before the array.
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf16(kMonths[std::size_t(month - 1)]);
}

QString russianDayAndMonth(QDate date)
{
    return QString::number(date.day()) + u' ' + russianMonthGenitive(date.month());
}

QString russianShortDateTime(const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Only the month and minutes are padded to two digits; the day and hour keep their natural
    // width, as in "5.03.2025 9:07".
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(date.day())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year())
        .arg(time.hour())
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace morvane
