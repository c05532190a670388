// The book's pending edit proposals in memory, in insertion order, saved as a whole after every
// change. Nothing is written before the file was read: a file that could not be read keeps its
// content, and changes are then refused with the reason instead of replacing it.
#pragma once

#include "features/edits/domain/book_edit.h"
#include "features/edits/infrastructure/workspace_edits_store_io.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace morvane {

class BookEdits : public QObject
{
    Q_OBJECT

public:
    explicit BookEdits(WorkspaceEditsStore store, QObject *parent = nullptr);

    // Reads the file once; a failure is kept as loadError() and the list stays empty.
    QFuture<void> load();
    bool isLoaded() const { return m_loaded; }
    const std::optional<QString> &loadError() const { return m_loadError; }

    QList<BookEdit> edits() const { return m_edits; }
    std::optional<BookEdit> byId(const QString &id) const;

    // Both change the list and notify at once, then save the whole list; the future fails with
    // the write error, or with EditsStoreException while the file has not been read.
    QFuture<void> add(const BookEdit &edit);
    QFuture<void> remove(const QString &id);

    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    void changed();

private:
    QFuture<void> install(QList<BookEdit> edits);

    WorkspaceEditsStore m_store;
    QList<BookEdit> m_edits;
    std::optional<QString> m_loadError;
    bool m_loaded = false;
    bool m_disposed = false;
};

} // namespace morvane
