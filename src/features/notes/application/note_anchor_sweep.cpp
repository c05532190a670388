/*
 * Works in two passes over one snapshot of the mark ids: marks without a known id are removed,
 * then notes absent from the snapshot are anchored.
 */
#include "features/notes/application/note_anchor_sweep.h"

#include "features/editor/application/morvane_editor_controller.h"

#include <QSet>

namespace morvane {

NoteAnchorSweep sweepNoteAnchors(MorvaneEditorController &controller,
    const QString &openChapterId, const QList<BookNote> &notes, const QSet<QString> &pending)
{
    NoteAnchorSweep sweep;
    // Notes of every chapter count as known, not just those of the open one.
    QSet<QString> known = pending;
    for (const BookNote &note : notes)
        known.insert(note.id());
    QStringList anchored = controller.allAnchorIds(MorvaneMarks::kNotePrefix);
    for (const QString &id : std::as_const(anchored)) {
        if (known.contains(id))
            continue;
        controller.removeAnchor(MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, id));
        sweep.removed.append(id);
    }
    // Ids removed above are still in this set, but they belong to no note, so the second pass is
    // not misled.
    const QSet<QString> present(anchored.cbegin(), anchored.cend());
    for (const BookNote &note : notes) {
        if (note.chapterId() != openChapterId || note.snippet().isEmpty()
            || present.contains(note.id()))
            continue;
        if (controller.addAnchorAtQuote(note.mark(), note.snippet()))
            sweep.reanchored.append(note.id());
    }
    return sweep;
}

} // namespace morvane
