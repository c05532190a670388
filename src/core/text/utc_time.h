// A moment in UTC with microsecond precision. QDateTime keeps only milliseconds, while times the
// system writes carry microseconds and must survive a save and a load unchanged.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace morvane {

class UtcTime
{
public:
    constexpr UtcTime() = default;

    static constexpr UtcTime fromMicroseconds(qint64 microsecondsSinceEpoch)
    {
        UtcTime time;
        time.m_micros = microsecondsSinceEpoch;
        return time;
    }
    static UtcTime fromDateTime(const QDateTime &dateTime);
    static UtcTime now();

    // ISO-8601: a date, "T" or a space, hours and minutes, optional seconds and fraction (digits
    // past the sixth are dropped), then "Z", an offset like "+03:00" or "+0300", or nothing (UTC).
    static std::optional<UtcTime> parseIso(QStringView text);

    constexpr qint64 microsecondsSinceEpoch() const { return m_micros; }
    qint64 millisecondsSinceEpoch() const;
    QDateTime toDateTime() const;

    // "2026-12-13T10:04:05.123Z", with six fraction digits when the microseconds are not zero.
    QString toIsoString() const;

    constexpr auto operator<=>(const UtcTime &) const = default;

private:
    qint64 m_micros = 0;
};

// Microseconds since the epoch now, from the system clock.
qint64 systemMicrosecondsNow();

} // namespace morvane
