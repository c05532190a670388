// The book's tasks in memory, in insertion order, saved as a whole after every change: listeners
// hear of a change at once, the write follows. Nothing is written before the file was read, and
// a file that cannot be read is set aside (the store's notice says so) rather than written over.
#pragma once

#include "features/project/application/project_file_list.h"
#include "features/tasks/domain/book_task.h"
#include "features/tasks/infrastructure/workspace_tasks_store_io.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace morvane {

class BookTasks : public QObject
{
    Q_OBJECT

public:
    using PersistHook = ProjectFileList<BookTask>::PersistHook;

    // `persist` runs after each successful write, to carry the file into the project file.
    explicit BookTasks(
        const WorkspaceTasksStore &store, PersistHook persist = {}, QObject *parent = nullptr);
    ~BookTasks() override;

    // Reads the file once; a load that ends after `dispose` changes nothing.
    QFuture<void> load();
    bool isLoaded() const { return m_list.isLoaded(); }
    // Its notices (a damaged file set aside) are for the author.
    ProjectFileStore &fileStore() const { return m_list.store(); }

    QList<BookTask> tasks() const { return m_list.items(); }
    std::optional<BookTask> byId(const QString &id) const { return m_list.byId(id); }

    // Each changes the list and notifies at once, then saves the whole list and runs the persist
    // hook; the future fails with the first failure.
    QFuture<void> add(const BookTask &task);
    // Every task with the id of `task` gives way to it.
    QFuture<void> replace(const BookTask &task);
    QFuture<void> remove(const QString &id);

    // Ends once every change made so far is written (or failed to be); never fails.
    QFuture<void> whenWritten() { return m_list.whenWritten(); }

    void dispose();
    bool isDisposed() const { return m_list.isDisposed(); }

signals:
    void changed();

private:
    QFuture<void> notifyAfter(QFuture<void> written);

    ProjectFileList<BookTask> m_list;
};

} // namespace morvane
