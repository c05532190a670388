/*
 * Sends each change to the list held by the base class and passes the resulting future through
 * notifyAfter. The store is opened once, in the constructor, before any change.
 */
#include "features/tasks/application/book_tasks.h"

namespace morvane {

BookTasks::BookTasks(const WorkspaceTasksStore &store, PersistHook persist, QObject *parent)
    : BookFileList(
        store.open(), QStringLiteral("Задачи книги уже закрыты."), std::move(persist), parent)
{ }

QFuture<void> BookTasks::add(const BookTask &task)
{
    return notifyAfter(m_list.append(task));
}

QFuture<void> BookTasks::replace(const BookTask &task)
{
    return notifyAfter(m_list.replace(task));
}

QFuture<void> BookTasks::remove(const QString &id)
{
    return notifyAfter(m_list.remove(id));
}

} // namespace morvane
