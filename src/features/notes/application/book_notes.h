// The book's notes (BookFileList): added, rewritten, taken away and brought back where they were.
#pragma once

#include "features/notes/domain/book_note.h"
#include "features/notes/infrastructure/workspace_notes_store_io.h"
#include "features/project/application/book_file_list.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace morvane {

class BookNotes : public BookFileList<BookNote>
{
public:
    explicit BookNotes(
        const WorkspaceNotesStore &store, PersistHook persist = {}, QObject *parent = nullptr);

    // Loaded from the file as it was: a file set aside may still hold notes whose marks are in
    // the text.
    bool isLoadedCleanly() const { return m_list.store().isLoadedCleanly(); }

    QList<BookNote> notes() const { return m_list.items(); }

    QFuture<void> add(const BookNote &note);
    QFuture<void> updateText(const QString &id, const QString &text);
    QFuture<void> remove(const QString &id);
    // A note taken away earlier, back at `index` in the list (at its end when the list is now
    // shorter); nothing happens while a note with its id is there.
    QFuture<void> restore(const BookNote &note, qsizetype index);
};

} // namespace morvane
