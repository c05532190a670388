/*
 * Converts between a microsecond count since the epoch and QDateTime or ISO text. QDateTime
 * handles the calendar in whole milliseconds, while the remaining microseconds are split off
 * before formatting and added back after parsing. Parsed offsets are folded into the count, so a
 * UtcTime keeps no trace of the zone it was written in.
 */
#include "core/text/utc_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace morvane {
namespace {

// Rounds towards minus infinity, where C++ division truncates towards zero: -1 by 1000 gives -1,
// not 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

qint64 systemMicrosecondsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

UtcTime UtcTime::now()
{
    return fromMicroseconds(systemMicrosecondsNow());
}

UtcTime UtcTime::fromDateTime(const QDateTime &dateTime)
{
    return fromMicroseconds(dateTime.toMSecsSinceEpoch() * 1000);
}

qint64 UtcTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_micros, 1000);
}

QDateTime UtcTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), QTimeZone::utc());
}

QString UtcTime::toIsoString() const
{
    const qint64 millis = millisecondsSinceEpoch();
    // Flooring keeps this within 0 to 999 even before 1970: -1 microsecond is millisecond -1 plus
    // 999, printed as "1969-12-31T23:59:59.999999Z".
    const int microsInMilli = int(m_micros - millis * 1000);
    const QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(time.hour(), 2, 10, QLatin1Char('0'))
                       .arg(time.minute(), 2, 10, QLatin1Char('0'))
                       .arg(time.second(), 2, 10, QLatin1Char('0'))
                       .arg(time.msec(), 3, 10, QLatin1Char('0'));
    if (microsInMilli != 0)
        text += QStringLiteral("%1").arg(microsInMilli, 3, 10, QLatin1Char('0'));
    text += u'Z';
    return text;
}

std::optional<UtcTime> UtcTime::parseIso(QStringView text)
{
    // The zone is nested in the optional time group, so a date alone cannot carry an offset.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([+-]?\\d{4,6})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        "\\s*(?:(Z|z)|([+-])(\\d{2}):?(\\d{2})?)?)?\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // Groups that did not take part read as 0, so a bare date means midnight.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    const QTime time(hour, minute, second);
    // The pattern checks only digits; a 30 February or an hour of 24 is rejected here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QString fraction = match.captured(7).left(6);
    qint64 fractionMicros = 0;
    // Padding on the right turns digits into microseconds: "5" becomes 500000, and "1234567",
    // already cut to six, becomes 123456.
    if (!fraction.isEmpty())
        fractionMicros = fraction.leftJustified(6, QLatin1Char('0')).toLongLong();

    qint64 offsetSeconds = 0;
    if (!match.captured(9).isEmpty()) {
        const int offsetHours = match.captured(10).toInt();
        const int offsetMinutes = match.captured(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" is -12600 seconds.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.captured(9) == u"-" ? -1 : 1);
    }

    const qint64 millis = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    // Local time is ahead of UTC by the offset, hence the subtraction: 12:00+03:00 is 09:00 UTC.
    return fromMicroseconds(millis * 1000 + fractionMicros - offsetSeconds * 1000000);
}

} // namespace morvane
