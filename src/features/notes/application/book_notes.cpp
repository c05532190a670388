/*
 * Passes each change to the shared list and wraps its future in notifyAfter. Edits beyond append
 * and remove are functions from the old list to the new one, with their arguments captured by
 * value.
 */
#include "features/notes/application/book_notes.h"

#include <algorithm>

namespace morvane {

BookNotes::BookNotes(const WorkspaceNotesStore &store, PersistHook persist, QObject *parent)
    : BookFileList(
        store.open(), QStringLiteral("Заметки книги уже закрыты."), std::move(persist), parent)
{ }

QFuture<void> BookNotes::add(const BookNote &note)
{
    return notifyAfter(m_list.append(note));
}

QFuture<void> BookNotes::updateText(const QString &id, const QString &text)
{
    // An unknown id gives back the same list, so callers that must tell the difference check
    // byId() first.
    return notifyAfter(m_list.change([id, text](QList<BookNote> notes) {
        for (BookNote &note : notes) {
            if (note.id() == id)
                note = note.withText(text);
        }
        return notes;
    }));
}

QFuture<void> BookNotes::remove(const QString &id)
{
    return notifyAfter(m_list.remove(id));
}

QFuture<void> BookNotes::restore(const BookNote &note, qsizetype index)
{
    if (byId(note.id()))
        return QtFuture::makeReadyFuture();
    return notifyAfter(m_list.change([note, index](QList<BookNote> notes) {
        // QList::insert needs an index from 0 to size: with 3 notes, 5 becomes 3 and -1 becomes 0.
        notes.insert(std::clamp(index, qsizetype(0), notes.size()), note);
        return notes;
    }));
}

} // namespace morvane
