// One task of the author for the book: a title, a priority, a status and an optional due day.
// Days are calendar days: a due day is stored as midnight UTC of the chosen date, and "today" is
// the local date of the clock, so a task is due on the day the author picked in any time zone
// and across a clock change.
#pragma once

#include "core/text/utc_time.h"

#include <QDate>
#include <QString>

#include <optional>
#include <string_view>

namespace morvane {

// In index order; stored by name.
enum class BookTaskPriority { low, normal, high };
enum class BookTaskStatus { open, done, archived };

const char *bookTaskPriorityName(BookTaskPriority priority);
std::optional<BookTaskPriority> bookTaskPriorityFromName(std::string_view name);
const char *bookTaskStatusName(BookTaskStatus status);
std::optional<BookTaskStatus> bookTaskStatusFromName(std::string_view name);

// What a copy of a task changes; an empty field keeps the old value, and a clear flag wins over a
// value given with it.
struct BookTaskChange
{
    std::optional<QString> title;
    std::optional<BookTaskPriority> priority;
    std::optional<BookTaskStatus> status;
    std::optional<UtcTime> dueDate;
    bool clearDueDate = false;
    std::optional<UtcTime> completedAt;
    bool clearCompletedAt = false;
};

class BookTask
{
public:
    BookTask(QString id, QString title, BookTaskPriority priority, BookTaskStatus status,
        std::optional<UtcTime> dueDate, UtcTime createdAt, std::optional<UtcTime> completedAt)
        : m_id(std::move(id))
        , m_title(std::move(title))
        , m_priority(priority)
        , m_status(status)
        , m_dueDate(dueDate)
        , m_createdAt(createdAt)
        , m_completedAt(completedAt)
    { }

    // "task-", the creation time in microseconds, "-" and a counter of the service.
    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    BookTaskPriority priority() const { return m_priority; }
    BookTaskStatus status() const { return m_status; }
    const std::optional<UtcTime> &dueDate() const { return m_dueDate; }
    UtcTime createdAt() const { return m_createdAt; }
    const std::optional<UtcTime> &completedAt() const { return m_completedAt; }

    // The calendar date of the due day, read in UTC.
    std::optional<QDate> dueDay() const;
    // Open, with a due day before `today`.
    bool isOverdue(QDate today) const;
    // Due on `today`, whatever the status.
    bool isDueToday(QDate today) const;

    BookTask copyWith(const BookTaskChange &change) const;

    bool operator==(const BookTask &) const = default;

private:
    QString m_id;
    QString m_title;
    BookTaskPriority m_priority;
    BookTaskStatus m_status;
    std::optional<UtcTime> m_dueDate;
    UtcTime m_createdAt;
    std::optional<UtcTime> m_completedAt;
};

// Midnight UTC of `date`: how a chosen day is kept as a due date.
UtcTime dueDateOf(QDate date);
// The local calendar date of `moment`: "today" for the due rules.
QDate localDayOf(UtcTime moment);

// Display order within one status: overdue first; then by due day, tasks without one last; then
// higher priority; then the older task. Negative, zero or positive, as a three-way comparison.
int compareBookTasks(const BookTask &a, const BookTask &b, QDate today);

} // namespace morvane
