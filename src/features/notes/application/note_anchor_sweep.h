// Keeps the note marks of the open chapter in step with the notes, after the notes were loaded,
// after a chapter switch and after a revert: a mark whose note is gone leaves the text, and a note
// of this chapter that lost its mark is anchored again at the first occurrence of its snippet,
// when the snippet is still in the text.
#pragma once

#include "features/notes/domain/book_note.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace morvane {

class MorvaneEditorController;

struct NoteAnchorSweep
{
    // Note ids, in the order they were handled.
    QStringList removed;
    QStringList reanchored;
};

// `pending` are ids of notes being written (their card is open): their marks stay.
NoteAnchorSweep sweepNoteAnchors(MorvaneEditorController &controller,
    const QString &openChapterId, const QList<BookNote> &notes,
    const QSet<QString> &pending = {});

} // namespace morvane
