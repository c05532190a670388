#include "features/tasks/application/book_tasks.h"

namespace morvane {

BookTasks::BookTasks(const WorkspaceTasksStore &store, PersistHook persist, QObject *parent)
    : QObject(parent)
    , m_list(store.open(), QStringLiteral("Задачи книги уже закрыты."), std::move(persist))
{
    connect(&m_list.store(), &ProjectFileStore::loaded, this, &BookTasks::changed);
}

BookTasks::~BookTasks() = default;

QFuture<void> BookTasks::load()
{
    return m_list.load();
}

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

QFuture<void> BookTasks::notifyAfter(QFuture<void> written)
{
    if (!m_list.isDisposed())
        emit changed();
    return written;
}

void BookTasks::dispose()
{
    m_list.dispose();
    blockSignals(true);
}

} // namespace morvane
