// Dates as the author reads them in Russian: "5 марта", "5.03.2025 9:07".
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace morvane {

// The month's name in the genitive case, "января" … "декабря"; empty outside 1 to 12.
QString russianMonthGenitive(int month);
// The day and the month's name, without the year: "5 марта".
QString russianDayAndMonth(QDate date);
// Day, two-digit month and year, then the hour and two-digit minutes: "5.03.2025 9:07".
QString russianShortDateTime(const QDateTime &moment);

} // namespace morvane
