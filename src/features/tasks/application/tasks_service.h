// The book's tasks as the workspace, the tasks panel and the agent change them. Tasks that are
// not there answer false; every change completes after its file write, whose error fails the
// returned future after the list has already changed.
#pragma once

#include "core/text/ids.h"
#include "features/tasks/domain/book_task.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace morvane {

class BookTasks;

class TasksService
{
public:
    virtual ~TasksService() = default;

    // Open tasks, then done, then (when asked for) archived, each in display order.
    virtual QList<BookTask> listTasks(bool includeArchived = false) const = 0;
    virtual std::optional<BookTask> getTask(const QString &id) const = 0;
    virtual QFuture<BookTask> createTask(const QString &title, BookTaskPriority priority,
        std::optional<UtcTime> dueDate)
        = 0;
    // An empty value keeps the old one; `clearDueDate` removes the due day even when one is given.
    virtual QFuture<bool> updateTask(const QString &id, std::optional<QString> title,
        std::optional<BookTaskPriority> priority, std::optional<UtcTime> dueDate,
        bool clearDueDate = false)
        = 0;
    // Done stamps the completion time; open clears it; archived keeps it.
    virtual QFuture<bool> setStatus(const QString &id, BookTaskStatus status) = 0;
    virtual QFuture<bool> deleteTask(const QString &id) = 0;
};

class WorkspaceTasksService : public QObject, public TasksService
{
    Q_OBJECT

public:
    // `ids` is also the clock: creation and completion times and "today". `tasks` must outlive
    // the service.
    explicit WorkspaceTasksService(BookTasks &tasks, IdSources ids = {}, QObject *parent = nullptr);

    QList<BookTask> listTasks(bool includeArchived = false) const override;
    std::optional<BookTask> getTask(const QString &id) const override;
    QFuture<BookTask> createTask(const QString &title, BookTaskPriority priority,
        std::optional<UtcTime> dueDate) override;
    QFuture<bool> updateTask(const QString &id, std::optional<QString> title,
        std::optional<BookTaskPriority> priority, std::optional<UtcTime> dueDate,
        bool clearDueDate = false) override;
    QFuture<bool> setStatus(const QString &id, BookTaskStatus status) override;
    QFuture<bool> deleteTask(const QString &id) override;

    // The local date of the service's clock.
    QDate today() const;

    // Stops passing on the collection's changes.
    void dispose();

signals:
    // After every change of the tasks.
    void changed();

private:
    UtcTime now() const;
    QFuture<bool> replaceWith(const QString &id, const BookTaskChange &change);

    BookTasks &m_tasks;
    IdSources m_ids;
    CountedIdGenerator m_idGenerator;
};

} // namespace morvane
