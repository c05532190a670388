/*
 * Reads and changes the book's tasks on top of BookTasks, which holds the list; the service keeps
 * no copy of it. Edits and status changes are both packed into a BookTaskChange and meet in
 * replaceWith, which looks the task up and stores a changed copy. The clock comes from the id
 * sources, so creation times, completion times and the current day share one source.
 */
#include "features/tasks/application/tasks_service.h"

#include "core/base/delivered_to.h"
#include "features/project/infrastructure/future_steps.h"
#include "features/tasks/application/book_tasks.h"

#include <algorithm>

namespace morvane {

WorkspaceTasksService::WorkspaceTasksService(BookTasks &tasks, IdSources ids, QObject *parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_ids(ids)
    , m_idGenerator(std::move(ids))
{
    connect(&m_tasks, &BookTasks::changed, this, &WorkspaceTasksService::changed);
}

void WorkspaceTasksService::dispose()
{
    // Cuts the link to the tasks first, then mutes the service itself, so later changes to the
    // list no longer reach its listeners.
    disconnect(&m_tasks, nullptr, this, nullptr);
    blockSignals(true);
}

UtcTime WorkspaceTasksService::now() const
{
    return UtcTime::fromMicroseconds(m_ids.micros());
}

QDate WorkspaceTasksService::today() const
{
    return localDayOf(now());
}

QList<BookTask> WorkspaceTasksService::listTasks(bool includeArchived) const
{
    QList<BookTask> tasks = m_tasks.tasks();
    if (!includeArchived)
        tasks.removeIf([](const BookTask &task) { return task.status() == BookTaskStatus::archived; });
    // The day is taken once, so every comparison in this sort uses the same one even if midnight
    // passes meanwhile. Status decides first; tasks that compare equal keep their order in the
    // list.
    const QDate day = today();
    std::stable_sort(tasks.begin(), tasks.end(), [day](const BookTask &a, const BookTask &b) {
        if (a.status() != b.status())
            return a.status() < b.status();
        return compareBookTasks(a, b, day) < 0;
    });
    return tasks;
}

std::optional<BookTask> WorkspaceTasksService::getTask(const QString &id) const
{
    return m_tasks.byId(id);
}

QFuture<BookTask> WorkspaceTasksService::createTask(
    const QString &title, BookTaskPriority priority, std::optional<UtcTime> dueDate)
{
    return attemptStep([&]() -> QFuture<BookTask> {
        const BookTask task(m_idGenerator.next(u"task-"), title, priority, BookTaskStatus::open,
            dueDate, now(), std::nullopt);
        return deliveredTo(this, m_tasks.add(task)).andThen([task] { return task; });
    });
}

QFuture<bool> WorkspaceTasksService::updateTask(const QString &id, std::optional<QString> title,
    std::optional<BookTaskPriority> priority, std::optional<UtcTime> dueDate, bool clearDueDate)
{
    BookTaskChange change;
    change.title = std::move(title);
    change.priority = priority;
    change.dueDate = dueDate;
    change.clearDueDate = clearDueDate;
    return replaceWith(id, change);
}

QFuture<bool> WorkspaceTasksService::setStatus(const QString &id, BookTaskStatus status)
{
    BookTaskChange change;
    change.status = status;
    // Done stamps the completion time and open asks to clear it; archived does neither, so the
    // change carries no word on completion.
    if (status == BookTaskStatus::done)
        change.completedAt = now();
    change.clearCompletedAt = status == BookTaskStatus::open;
    return replaceWith(id, change);
}

QFuture<bool> WorkspaceTasksService::replaceWith(const QString &id, const BookTaskChange &change)
{
    return attemptStep([&]() -> QFuture<bool> {
        const std::optional<BookTask> task = m_tasks.byId(id);
        // An unknown id is an ordinary false, not a failure, and nothing is written.
        if (!task)
            return QtFuture::makeReadyFuture(false);
        return deliveredTo(this, m_tasks.replace(task->copyWith(change))).andThen([] {
            return true;
        });
    });
}

QFuture<bool> WorkspaceTasksService::deleteTask(const QString &id)
{
    return attemptStep([&]() -> QFuture<bool> {
        if (!m_tasks.byId(id))
            return QtFuture::makeReadyFuture(false);
        return deliveredTo(this, m_tasks.remove(id)).andThen([] { return true; });
    });
}

} // namespace morvane
