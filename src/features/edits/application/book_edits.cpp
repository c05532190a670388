/*
 * Holds the proposals behind one file object: lookups scan its current value, while additions and
 * removals are passed to it as functions from the old list to the new one.
 */
#include "features/edits/application/book_edits.h"

namespace morvane {

BookEdits::BookEdits(const WorkspaceEditsStore &store, QObject *parent)
    : QObject(parent)
    , m_file(store.open())
{
    connect(&m_file->store(), &ProjectFileStore::loaded, this, &BookEdits::changed);
}

BookEdits::~BookEdits() = default;

QFuture<void> BookEdits::load()
{
    return m_file->load();
}

std::optional<BookEdit> BookEdits::byId(const QString &id) const
{
    for (const BookEdit &edit : m_file->value()) {
        if (edit.id() == id)
            return edit;
    }
    return std::nullopt;
}

QFuture<void> BookEdits::add(const BookEdit &edit)
{
    // Captured by value, because the function may run after this call returns, on the list just
    // read from the file.
    return change([edit](QList<BookEdit> edits) {
        edits.append(edit);
        return edits;
    });
}

QFuture<void> BookEdits::remove(const QString &id)
{
    return change([id](QList<BookEdit> edits) {
        edits.removeIf([&id](const BookEdit &edit) { return edit.id() == id; });
        return edits;
    });
}

QFuture<void> BookEdits::change(std::function<QList<BookEdit>(QList<BookEdit>)> change)
{
    // A late change fails through its future, so callers need only one error path.
    if (m_disposed) {
        return QtFuture::makeExceptionalFuture<void>(
            std::make_exception_ptr(MorvaneException(QStringLiteral("Правки книги уже закрыты."))));
    }
    QFuture<void> written = m_file->change(std::move(change));
    emit changed();
    return written;
}

void BookEdits::dispose()
{
    m_disposed = true;
    // Also silences the relay of the store's loaded signal.
    blockSignals(true);
}

} // namespace morvane
