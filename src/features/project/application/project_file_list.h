// A list of values with ids kept in one file of the working folder (notes, tasks): the list in
// insertion order, looked up by id, changed as a whole and saved after every change through the
// shared project file store. The owner notifies its listeners; this only keeps the list honest:
// once disposed, a change is refused with `closedMessage` and nothing is written. After each
// successful write the persist hook, when given, carries the file on into the project file.
#pragma once

#include "core/base/delivered_to.h"
#include "features/project/application/project_file_store.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

template <typename T> class ProjectFileList
{
public:
    using File = ProjectFile<QList<T>>;
    // A hook that returns a cancelled future has nothing to wait for.
    using PersistHook = std::function<QFuture<void>()>;

    ProjectFileList(std::unique_ptr<File> file, QString closedMessage, PersistHook persist = {})
        : m_file(std::move(file))
        , m_closedMessage(std::move(closedMessage))
        , m_persist(std::move(persist))
    { }

    ProjectFileStore &store() const { return m_file->store(); }
    QFuture<void> load() { return m_file->load(); }
    bool isLoaded() const { return m_file->isLoaded(); }
    const QList<T> &items() const { return m_file->value(); }

    std::optional<T> byId(const QString &id) const
    {
        for (const T &item : m_file->value()) {
            if (item.id() == id)
                return item;
        }
        return std::nullopt;
    }

    QFuture<void> append(const T &item)
    {
        return change([item](QList<T> items) {
            items.append(item);
            return items;
        });
    }
    // Every item with the id of `item` gives way to it.
    QFuture<void> replace(const T &item)
    {
        return change([item](QList<T> items) {
            for (T &stored : items) {
                if (stored.id() == item.id())
                    stored = item;
            }
            return items;
        });
    }
    QFuture<void> remove(const QString &id)
    {
        return change([id](QList<T> items) {
            items.removeIf([&id](const T &item) { return item.id() == id; });
            return items;
        });
    }

    // The future ends once a write holding the change has finished and the persist hook has
    // run, and fails with the first failure.
    QFuture<void> change(std::function<QList<T>(QList<T>)> change)
    {
        if (m_disposed) {
            return QtFuture::makeExceptionalFuture<void>(
                std::make_exception_ptr(MorvaneException(m_closedMessage)));
        }
        QFuture<void> written = m_file->change(std::move(change));
        if (!m_persist)
            return written;
        return deliveredTo(&m_file->store(), written).andThen([persist = m_persist] {
            QFuture<void> persisted = persist();
            return persisted.isCanceled() ? QtFuture::makeReadyFuture() : persisted;
        });
    }
    // Ends once every change made so far is on disk or has failed; never fails.
    QFuture<void> whenWritten() { return m_file->whenWritten(); }

    void dispose() { m_disposed = true; }
    bool isDisposed() const { return m_disposed; }

private:
    std::unique_ptr<File> m_file;
    QString m_closedMessage;
    PersistHook m_persist;
    bool m_disposed = false;
};

} // namespace morvane
