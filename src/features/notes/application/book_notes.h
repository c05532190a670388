// The book's notes in memory, in insertion order, saved as a whole after every change: listeners
// hear of a change at once, the write follows. Nothing is written before the file was read, and
// a file that cannot be read is set aside (the store's notice says so) rather than written over.
#pragma once

#include "features/notes/domain/book_note.h"
#include "features/notes/infrastructure/workspace_notes_store_io.h"
#include "features/project/application/project_file_list.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace morvane {

class BookNotes : public QObject
{
    Q_OBJECT

public:
    using PersistHook = ProjectFileList<BookNote>::PersistHook;

    // `persist` runs after each successful write, to carry the file into the project file.
    explicit BookNotes(
        const WorkspaceNotesStore &store, PersistHook persist = {}, QObject *parent = nullptr);
    ~BookNotes() override;

    // Reads the file once; a load that ends after `dispose` changes nothing.
    QFuture<void> load();
    bool isLoaded() const { return m_list.isLoaded(); }
    // Loaded from the file as it was: a file set aside may still hold notes whose marks are in
    // the text.
    bool isLoadedCleanly() const { return m_list.store().isLoadedCleanly(); }
    // Its notices (a damaged file set aside) are for the author.
    ProjectFileStore &fileStore() const { return m_list.store(); }

    QList<BookNote> notes() const { return m_list.items(); }
    std::optional<BookNote> byId(const QString &id) const { return m_list.byId(id); }

    // Each changes the list and notifies at once, then saves the whole list and runs the persist
    // hook; the future fails with the first failure.
    QFuture<void> add(const BookNote &note);
    QFuture<void> updateText(const QString &id, const QString &text);
    QFuture<void> remove(const QString &id);
    // A note taken away earlier, back at `index` in the list (at its end when the list is now
    // shorter); nothing happens while a note with its id is there.
    QFuture<void> restore(const BookNote &note, qsizetype index);

    // Ends once every change made so far is written (or failed to be); never fails.
    QFuture<void> whenWritten() { return m_list.whenWritten(); }

    void dispose();
    bool isDisposed() const { return m_list.isDisposed(); }

signals:
    void changed();

private:
    QFuture<void> notifyAfter(QFuture<void> written);

    ProjectFileList<BookNote> m_list;
};

} // namespace morvane
