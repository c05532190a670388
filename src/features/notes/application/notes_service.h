// The notes of the book as the workspace and the agent change them: anchored notes are tied to a
// quoted passage of the open chapter by the mark "note:" + id, placed and taken away through the
// chapter's editing controller; personal notes belong to the book as a whole. Notes that are not
// there answer false; a quote that cannot be anchored answers a refusal; write errors fail the
// returned future after the list has already changed.
#pragma once

#include "core/text/ids.h"
#include "features/notes/domain/book_note.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace morvane {

class BookNotes;
class MorvaneEditorController;

// anchorNotFound: the quote is empty or not in the open chapter; chapterUnavailable: no chapter
// is open, or another one than asked for.
enum class NoteCreationError { anchorNotFound, chapterUnavailable };

class NoteCreated
{
public:
    explicit NoteCreated(BookNote note)
        : m_note(std::move(note))
    { }
    const BookNote &note() const { return m_note; }
    bool operator==(const NoteCreated &) const = default;

private:
    BookNote m_note;
};

class NoteCreationFailed
{
public:
    explicit NoteCreationFailed(NoteCreationError error)
        : m_error(error)
    { }
    NoteCreationError error() const { return m_error; }
    bool operator==(const NoteCreationFailed &) const = default;

private:
    NoteCreationError m_error;
};

using NoteCreationResult = std::variant<NoteCreated, NoteCreationFailed>;

class NotesService
{
public:
    virtual ~NotesService() = default;

    // In insertion order.
    virtual QList<BookNote> listNotes() const = 0;
    // A note on the first occurrence of the trimmed quote in the open chapter `chapterId`;
    // a refusal leaves the text and the notes as they were.
    virtual QFuture<NoteCreationResult> createNote(
        const QString &quote, const QString &chapterId, const QString &text)
        = 0;
    // The text is kept as given.
    virtual QFuture<BookNote> createPersonalNote(const QString &text) = 0;
    virtual QFuture<bool> updateNoteText(const QString &id, const QString &text) = 0;
    // Also takes the note's mark out of the text when its chapter is the open one, as one undo
    // step of that chapter: undoing it brings the note back with its mark, redoing it takes both
    // away again. The mark of a note of another chapter stays in that chapter until the
    // workspace sweeps it.
    virtual QFuture<bool> deleteNote(const QString &id) = 0;
};

class WorkspaceNotesService : public QObject, public NotesService
{
    Q_OBJECT

public:
    // The editing controller of the open chapter (none without one) and the open chapter's id,
    // asked anew by every operation. `notes` must outlive the service.
    using ControllerAccess = std::function<MorvaneEditorController *()>;
    using OpenChapterAccess = std::function<std::optional<QString>()>;

    WorkspaceNotesService(BookNotes &notes, ControllerAccess controller,
        OpenChapterAccess openChapter, IdSources idSources = {}, QObject *parent = nullptr);

    QList<BookNote> listNotes() const override;
    std::optional<BookNote> getNote(const QString &id) const;
    QFuture<NoteCreationResult> createNote(
        const QString &quote, const QString &chapterId, const QString &text) override;
    QFuture<BookNote> createPersonalNote(const QString &text) override;
    QFuture<bool> updateNoteText(const QString &id, const QString &text) override;
    QFuture<bool> deleteNote(const QString &id) override;

    // A fresh note id, "note-" and the time in microseconds: never one given before by this
    // service nor one the book holds, even for two notes made in the same microsecond. The
    // workspace uses it for the notes the author adds at the selection.
    QString newNoteId();

    // Stops passing on the collection's changes.
    void dispose();

signals:
    // After every change of the notes.
    void changed();

private:
    // The creation time of the note that got the last id: the id is made of it.
    UtcTime idTime() const;
    // An undo or redo of a deletion's step in the chapter the note was deleted from.
    void deletionUndone(const QString &tag);
    void deletionRedone(const QString &tag);

    struct DeletedNote
    {
        BookNote note;
        qsizetype index = 0;
    };

    BookNotes &m_notes;
    ControllerAccess m_controller;
    OpenChapterAccess m_openChapter;
    IdSources m_ids;
    qint64 m_lastMicros = 0;
    // Notes deleted with their mark, by id, for as long as the book is open: an undo in their
    // chapter may ask for them back.
    QHash<QString, DeletedNote> m_deleted;
};

} // namespace morvane
