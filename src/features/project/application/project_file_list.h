// A list of values with ids kept in one file of the working folder (notes, tasks): the list in
// insertion order, looked up by id, changed as a whole and saved after every change through the
// shared project file store. The owner notifies its listeners; this only keeps the list honest:
// once disposed, a change is refused with `closedMessage` and nothing is written.
#pragma once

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

    ProjectFileList(std::unique_ptr<File> file, QString closedMessage)
        : m_file(std::move(file))
        , m_closedMessage(std::move(closedMessage))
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

    // The future ends once a write holding the change has finished, and fails with its error.
    QFuture<void> change(std::function<QList<T>(QList<T>)> change)
    {
        if (m_disposed) {
            return QtFuture::makeExceptionalFuture<void>(
                std::make_exception_ptr(MorvaneException(m_closedMessage)));
        }
        return m_file->change(std::move(change));
    }

    void dispose() { m_disposed = true; }
    bool isDisposed() const { return m_disposed; }

private:
    std::unique_ptr<File> m_file;
    QString m_closedMessage;
    bool m_disposed = false;
};

} // namespace morvane
