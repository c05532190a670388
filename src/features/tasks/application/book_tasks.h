// The book's tasks (BookFileList): added, replaced and taken away.
#pragma once

#include "features/project/application/book_file_list.h"
#include "features/tasks/domain/book_task.h"
#include "features/tasks/infrastructure/workspace_tasks_store_io.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace morvane {

class BookTasks : public BookFileList<BookTask>
{
public:
    explicit BookTasks(
        const WorkspaceTasksStore &store, PersistHook persist = {}, QObject *parent = nullptr);

    QList<BookTask> tasks() const { return m_list.items(); }

    QFuture<void> add(const BookTask &task);
    // Every task with the id of `task` gives way to it.
    QFuture<void> replace(const BookTask &task);
    QFuture<void> remove(const QString &id);
};

} // namespace morvane
