/*
 * Turns task enums into their stored names and back, and works out due days, changed copies and
 * the display order of tasks. The due rules go through one conversion from the stored moment to a
 * calendar date, and they take `today` from the caller, so no clock is read here. The comparison
 * uses the same rules, so one sort needs the same `today` for each pair.
 */
#include "features/tasks/domain/book_task.h"

#include "core/model/enum_names.h"

#include <QTimeZone>

namespace morvane {
namespace {

// The position of a name is the numeric value of its enum, so both arrays must keep the order of
// the enums.
constexpr std::array<const char *, 3> kPriorityNames = { "low", "normal", "high" };
constexpr std::array<const char *, 3> kStatusNames = { "open", "done", "archived" };

template <typename T> int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

const char *bookTaskPriorityName(BookTaskPriority priority)
{
    return enumName(kPriorityNames, priority);
}

std::optional<BookTaskPriority> bookTaskPriorityFromName(std::string_view name)
{
    return enumFromName<BookTaskPriority>(kPriorityNames, name);
}

const char *bookTaskStatusName(BookTaskStatus status)
{
    return enumName(kStatusNames, status);
}

std::optional<BookTaskStatus> bookTaskStatusFromName(std::string_view name)
{
    return enumFromName<BookTaskStatus>(kStatusNames, name);
}

std::optional<QDate> BookTask::dueDay() const
{
    if (!m_dueDate)
        return std::nullopt;
    return m_dueDate->toDateTime().date();
}

bool BookTask::isOverdue(QDate today) const
{
    const std::optional<QDate> day = dueDay();
    return m_status == BookTaskStatus::open && day && *day < today;
}

bool BookTask::isDueToday(QDate today) const
{
    return dueDay() == today;
}

BookTask BookTask::copyWith(const BookTaskChange &change) const
{
    std::optional<UtcTime> dueDate = change.dueDate ? change.dueDate : m_dueDate;
    if (change.clearDueDate)
        dueDate.reset();
    std::optional<UtcTime> completedAt = change.completedAt ? change.completedAt : m_completedAt;
    if (change.clearCompletedAt)
        completedAt.reset();
    return BookTask(m_id, change.title.value_or(m_title), change.priority.value_or(m_priority),
        change.status.value_or(m_status), dueDate, m_createdAt, completedAt);
}

UtcTime dueDateOf(QDate date)
{
    return UtcTime::fromDateTime(date.startOfDay(QTimeZone::utc()));
}

QDate localDayOf(UtcTime moment)
{
    return moment.toDateTime().toLocalTime().date();
}

int compareBookTasks(const BookTask &a, const BookTask &b, QDate today)
{
    const bool aOverdue = a.isOverdue(today);
    if (aOverdue != b.isOverdue(today))
        return aOverdue ? -1 : 1;
    const std::optional<QDate> aDay = a.dueDay();
    const std::optional<QDate> bDay = b.dueDay();
    if (aDay.has_value() != bDay.has_value())
        return aDay ? -1 : 1;
    // When neither task has a day, this is passed over and priority decides.
    if (aDay && *aDay != *bDay)
        return threeWay(*aDay, *bDay);
    // Swapped arguments put the higher priority first: high (2) against low (0) gives threeWay(0,
    // 2), which is -1.
    if (a.priority() != b.priority())
        return threeWay(int(b.priority()), int(a.priority()));
    return threeWay(a.createdAt(), b.createdAt());
}

} // namespace morvane
