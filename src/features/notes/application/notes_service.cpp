/*
 * Ties two things together: the list of notes and the marks in the open chapter's text. Creating
 * an anchored note places the mark first and adds the note only if that worked; deleting one
 * records the note, takes the mark out as a tagged undo step, then removes the note. When the
 * controller reports that step undone or redone, the tag leads back to the record and the list
 * follows the text. The controller and open chapter are asked for per operation, since both change
 * with the chapter.
 */
#include "features/notes/application/notes_service.h"

#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/notes/application/book_notes.h"
#include "features/project/infrastructure/future_steps.h"

namespace morvane {
namespace {

QString noteIdAt(qint64 micros)
{
    return QStringLiteral("note-") + QString::number(micros);
}

template <typename T> QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// The tag of the undo step that took a deleted note's mark out of its chapter, with the id after.
const QString kDeletionTag = QStringLiteral("note deleted:");

} // namespace

WorkspaceNotesService::WorkspaceNotesService(BookNotes &notes, ControllerAccess controller,
    OpenChapterAccess openChapter, IdSources idSources, QObject *parent)
    : QObject(parent)
    , m_notes(notes)
    , m_controller(std::move(controller))
    , m_openChapter(std::move(openChapter))
    , m_ids(std::move(idSources))
{
    connect(&m_notes, &BookNotes::changed, this, &WorkspaceNotesService::changed);
}

void WorkspaceNotesService::dispose()
{
    // With the records cleared as well, a later undo or redo finds no note to bring back or
    // remove.
    disconnect(&m_notes, nullptr, this, nullptr);
    m_deleted.clear();
    blockSignals(true);
}

QString WorkspaceNotesService::newNoteId()
{
    // If the last id used 100 and the clock still says 100, this gives 101; if the book already
    // holds "note-101", the loop moves on to 102. A clock set back cannot repeat an id either.
    qint64 micros = std::max(m_ids.micros(), m_lastMicros + 1);
    while (m_notes.byId(noteIdAt(micros)))
        ++micros;
    m_lastMicros = micros;
    return noteIdAt(micros);
}

UtcTime WorkspaceNotesService::idTime() const
{
    // Only right after newNoteId() does this belong to the note being made, as the next id
    // overwrites it.
    return UtcTime::fromMicroseconds(m_lastMicros);
}

QList<BookNote> WorkspaceNotesService::listNotes() const
{
    return m_notes.notes();
}

std::optional<BookNote> WorkspaceNotesService::getNote(const QString &id) const
{
    return m_notes.byId(id);
}

QFuture<NoteCreationResult> WorkspaceNotesService::createNote(
    const QString &quote, const QString &chapterId, const QString &text)
{
    // The lambda borrows the arguments by reference, so it has to run within this call; the
    // continuation runs later and holds its own copy of the note.
    return attemptStep([&]() -> QFuture<NoteCreationResult> {
        MorvaneEditorController *controller = m_controller();
        if (!controller || m_openChapter() != chapterId)
            return ready(NoteCreationResult(NoteCreationFailed(NoteCreationError::chapterUnavailable)));
        // The id comes before the anchoring because the mark is built from it; a refused quote
        // merely uses up an id.
        const QString id = newNoteId();
        const std::optional<QString> anchored = controller->addAnchorAtQuote(
            MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, id), quote);
        if (!anchored)
            return ready(NoteCreationResult(NoteCreationFailed(NoteCreationError::anchorNotFound)));
        // The snippet is the text the controller reports as anchored, not the quote as passed in,
        // and the sweep later searches for it.
        const BookNote note(id, chapterId, text, *anchored, idTime());
        return deliveredTo(this, m_notes.add(note)).andThen([note] {
            return NoteCreationResult(NoteCreated(note));
        });
    });
}

QFuture<BookNote> WorkspaceNotesService::createPersonalNote(const QString &text)
{
    return attemptStep([&]() -> QFuture<BookNote> {
        const QString id = newNoteId();
        // No chapter and an empty snippet make the note personal, so the anchor sweep passes it
        // over.
        const BookNote note(id, std::nullopt, text, QString(), idTime());
        return deliveredTo(this, m_notes.add(note)).andThen([note] { return note; });
    });
}

QFuture<bool> WorkspaceNotesService::updateNoteText(const QString &id, const QString &text)
{
    return attemptStep([&]() -> QFuture<bool> {
        if (!m_notes.byId(id))
            return ready(false);
        return deliveredTo(this, m_notes.updateText(id, text)).andThen([] { return true; });
    });
}

QFuture<bool> WorkspaceNotesService::deleteNote(const QString &id)
{
    return attemptStep([&]() -> QFuture<bool> {
        const std::optional<BookNote> note = m_notes.byId(id);
        if (!note)
            return ready(false);
        MorvaneEditorController *controller = m_controller();
        // The chapterId() test matters because two empty optionals compare equal: a personal note
        // would otherwise match when no chapter is open.
        if (controller && note->chapterId() && m_openChapter() == note->chapterId()) {
            const QList<BookNote> notes = m_notes.notes();
            // The place must be read before the note is removed, since indexOf would then give -1.
            // Deleting a restored note again overwrites its record with the new place.
            m_deleted.insert(id, { *note, notes.indexOf(*note) });
            // Several deletions in one chapter reach the same controller; without UniqueConnection
            // a single undo would call the slot once per deletion.
            connect(controller, &MorvaneEditorController::stepUndone, this,
                &WorkspaceNotesService::deletionUndone, Qt::UniqueConnection);
            connect(controller, &MorvaneEditorController::stepRedone, this,
                &WorkspaceNotesService::deletionRedone, Qt::UniqueConnection);
            controller->runAsTaggedUndoStep(kDeletionTag + id,
                [controller, mark = note->mark()] { controller->removeAnchor(mark); });
        }
        return deliveredTo(this, m_notes.remove(id)).andThen([] { return true; });
    });
}

// The mark is back in the text: so is its note, where it stood in the list. Its file is written
// as after any change, and a failed write is the store's to tell.
void WorkspaceNotesService::deletionUndone(const QString &tag)
{
    if (!tag.startsWith(kDeletionTag))
        return;
    // The id is what follows the prefix: "note deleted:note-101" gives "note-101".
    const auto deleted = m_deleted.constFind(tag.mid(kDeletionTag.size()));
    // The record stays after the restore, so undo and redo can alternate any number of times.
    if (deleted != m_deleted.cend())
        m_notes.restore(deleted->note, deleted->index);
}

// The mark has left the text again, and the note goes with it as when it was deleted.
void WorkspaceNotesService::deletionRedone(const QString &tag)
{
    if (!tag.startsWith(kDeletionTag))
        return;
    const QString id = tag.mid(kDeletionTag.size());
    // Steps of notes without a record are ignored, and a note that is already gone causes no
    // second removal.
    if (m_deleted.contains(id) && m_notes.byId(id))
        m_notes.remove(id);
}

} // namespace morvane
