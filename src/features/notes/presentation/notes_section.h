// The notes of the open book's screen: the book's notes and their service, the notes panel, a
// note added at the selection through the note card, a note's details beside the panel, finding a
// note in the text, and the sweep that keeps the open chapter's note marks in step with the notes.
// In the sample book, or when the notes cannot be reached, the panel says notes are coming.
#pragma once

#include "core/ui/details_sheet_turn.h"
#include "features/notes/domain/book_note.h"
#include "features/workspace/application/book_section.h"

#include <QPoint>
#include <QPointer>
#include <QSet>

#include <functional>

namespace morvane {

class BookNotes;
class BookSectionContext;
class LiveChangeMarks;
class NotesInspector;
class WorkspaceNotesService;

class NotesSection : public BookSection
{
public:
    // The change bars' revert may bring back the mark of a note that is gone, or take one away:
    // the marks are swept again after it. None without change bars.
    NotesSection(BookSectionContext &book, LiveChangeMarks *changeMarks);

    // None in the sample book or when the notes' file could not be reached.
    BookNotes *notes() const { return m_notes; }
    WorkspaceNotesService *service() const { return m_service; }

    // A note on the selection of the open chapter: anchored at once, kept when the card at
    // `globalPosition` saves it, unanchored otherwise.
    QFuture<void> addNoteAt(QPoint globalPosition);
    // The details sheet beside the notes section, which opens first; none for a new personal
    // note. A later request wins over one still waiting.
    QFuture<void> openNoteDetails(std::optional<BookNote> note);
    // Opens the note's chapter and brings its mark into view ("Текст с этой заметкой был
    // удалён." when the mark is gone).
    QFuture<void> revealNoteInText(BookNote note);
    // Marks of notes that are gone leave the open chapter; notes of the chapter that lost their
    // mark are anchored again at their snippet.
    void sweepOrphanNoteAnchors();

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    void closeSheets() override;
    void bookChanged() override;
    void editorShown(VirtualizedDocumentEditor *editor) override;
    QFuture<void> written() override;

private:
    void openNoteCard(const QString &noteId);
    std::optional<int> notePageOf(const BookNote &note) const;
    QString outlineTitleOf(const QString &chapterId) const;

    BookSectionContext &m_book;
    BookNotes *m_notes = nullptr;
    WorkspaceNotesService *m_service = nullptr;
    QPointer<NotesInspector> m_inspector;
    // The details sheet on screen, and which request for one is the newest.
    DetailsSheetTurn m_details;
    // Notes whose card is open.
    QSet<QString> m_pendingNoteIds;
    // What the page editor's note signals and the last sweep were bound to.
    QPointer<QObject> m_tapsFrom;
    QPointer<QObject> m_sweptController;
};

} // namespace morvane
