// The book's pending edit proposals in memory, in insertion order, saved as a whole after every
// change through the shared project file store: nothing is written before the file was read, a
// change made meanwhile is applied to what was read, and a damaged file is set aside.
#pragma once

#include "features/edits/domain/book_edit.h"
#include "features/edits/infrastructure/workspace_edits_store_io.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace morvane {

class BookEdits : public QObject
{
    Q_OBJECT

public:
    explicit BookEdits(const WorkspaceEditsStore &store, QObject *parent = nullptr);
    ~BookEdits() override;

    // Reads the file once; a file that cannot be read is set aside and the list starts empty.
    QFuture<void> load();
    bool isLoaded() const { return m_file->isLoaded(); }
    // Loaded from the file as it was: a file set aside may still hold proposals whose marks are
    // in the text.
    bool isLoadedCleanly() const { return m_file->store().isLoadedCleanly(); }
    // Its notices (a damaged file set aside) are for the author.
    ProjectFileStore &fileStore() const { return m_file->store(); }

    QList<BookEdit> edits() const { return m_file->value(); }
    std::optional<BookEdit> byId(const QString &id) const;

    // Both change the list and notify at once, then save the whole list; the future fails with
    // the write error.
    QFuture<void> add(const BookEdit &edit);
    QFuture<void> remove(const QString &id);

    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    void changed();

private:
    QFuture<void> change(std::function<QList<BookEdit>(QList<BookEdit>)> change);

    std::unique_ptr<BookEditsFile> m_file;
    bool m_disposed = false;
};

} // namespace morvane
