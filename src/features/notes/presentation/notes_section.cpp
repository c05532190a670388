#include "features/notes/presentation/notes_section.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/model/morvane_marks.h"
#include "core/ui/morvane_side_sheet.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/application/note_anchor_sweep.h"
#include "features/notes/application/notes_service.h"
#include "features/notes/infrastructure/workspace_notes_store_io.h"
#include "features/notes/presentation/note_card.h"
#include "features/notes/presentation/note_details_sheet.h"
#include "features/notes/presentation/notes_inspector.h"
#include "features/notes/presentation/notes_placeholder.h"
#include "features/project/domain/error_text.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace morvane {
namespace {

const QString kNotes = QStringLiteral("notes");
constexpr int kRevealWaitMs = 3000;

} // namespace

NotesSection::NotesSection(BookSectionContext &book, LiveChangeMarks *changeMarks)
    : m_book(book)
{
    BookSession *session = book.bookSession();
    if (!session)
        return;
    const auto store = createWorkspaceNotesStore(book.project().workspacePath());
    if (!store)
        return;
    m_notes = book.services().add(
        QStringLiteral("notes"), std::make_unique<BookNotes>(*store, book.persistHook()));
    book.showFileNotices(m_notes->fileStore());
    m_service = book.services().add(QStringLiteral("notes service"),
        std::make_unique<WorkspaceNotesService>(
            *m_notes, openControllerOf(*session), openChapterIdOf(*session)));
    // Once the notes are read, marks of notes that are gone can be told apart.
    deliveredTo(this, m_notes->load()).andThen([this] { sweepOrphanNoteAnchors(); });
    // A reverted block may bring back the mark of a note that is gone, or lose a mark.
    if (changeMarks) {
        connect(
            changeMarks, &LiveChangeMarks::settled, this, &NotesSection::sweepOrphanNoteAnchors);
    }
}

std::optional<BookSection::Panel> NotesSection::panel() const
{
    return Panel { .id = kNotes,
        .icon = kNotes,
        .label = QStringLiteral("Заметки"),
        .railPlace = 30,
        .opensOnRestore = true };
}

QWidget *NotesSection::makePanelContent()
{
    // Notes show their empty panel until a book's notes are there.
    if (!m_service)
        return new NotesPlaceholder;
    NotesInspector::Inputs inputs;
    inputs.notes = m_notes;
    inputs.chapterTitle = [this](const QString &chapterId) { return outlineTitleOf(chapterId); };
    inputs.pageOf = [this](const BookNote &note) { return notePageOf(note); };
    inputs.onCreate = [this] { openNoteDetails(std::nullopt); };
    inputs.onOpen = [this](const BookNote &note) { openNoteDetails(note); };
    inputs.onDelete = [this](const BookNote &note) {
        // Started from the list and not awaited, it still tells the author when it failed.
        deliveredTo(this, m_service->deleteNote(note.id())).andThen([this](QFuture<bool> deleted) {
            try {
                deleted.waitForFinished();
            } catch (...) {
                m_book.showNotice(errorText(std::current_exception()));
            }
        });
    };
    m_inspector = new NotesInspector(std::move(inputs));
    m_inspector->setObjectName(QStringLiteral("notes-panel"));
    return m_inspector;
}

// The page editor of the book is kept across chapters, but a new one is made should the engine
// change.
void NotesSection::editorShown(VirtualizedDocumentEditor *editor)
{
    if (!m_service || editor == m_tapsFrom.data())
        return;
    m_tapsFrom = editor;
    if (!editor)
        return;
    connect(editor, &VirtualizedDocumentEditor::addNoteRequested, this,
        [this](const QPoint &at) { addNoteAt(at); });
    connect(editor, &VirtualizedDocumentEditor::noteTapped, this,
        [this](const QString &noteId, const QPoint &) { openNoteCard(noteId); });
    // The page shown beside each note follows the open chapter's pages.
    connect(editor, &VirtualizedDocumentEditor::pageStructureChanged, this, [this] {
        if (m_inspector)
            m_inspector->refresh();
    });
}

// The sweep runs once per attached chapter, when the book is not busy (a busy book's editor
// refuses changes).
void NotesSection::bookChanged()
{
    BookSession *book = m_book.bookSession();
    if (!book || !m_service)
        return;
    MorvaneEditorController *controller = book->documentController();
    if (controller && controller != m_sweptController.data() && !book->isBusy()
        && m_notes->isLoadedCleanly()) {
        sweepOrphanNoteAnchors();
    }
}

void NotesSection::sweepOrphanNoteAnchors()
{
    // Over notes that started empty because their file was set aside, every mark would look
    // orphaned, and taking them out would leave the file kept aside nothing to come back to.
    BookSession *book = m_book.bookSession();
    if (!book || !m_notes || !m_notes->isLoadedCleanly())
        return;
    MorvaneEditorController *controller = book->documentController();
    if (!controller)
        return;
    m_sweptController = controller;
    sweepNoteAnchors(*controller, book->openChapterId(), m_notes->notes(), m_pendingNoteIds);
}

QFuture<void> NotesSection::addNoteAt(QPoint globalPosition)
{
    BookSession *book = m_book.bookSession();
    BookScreen *screen = m_book.screen();
    if (!book || !m_notes || !m_service || !screen)
        co_return;
    QPointer<MorvaneEditorController> controller = book->documentController();
    if (!controller)
        co_return;
    const QString chapterId = book->openChapterId();
    const QString id = m_service->newNoteId();
    const QString mark = MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, id);
    const std::optional<QString> quote = controller->addAnchorToSelection(mark);
    if (!quote)
        co_return;

    m_pendingNoteIds.insert(id);
    std::optional<NoteCardOutcome> outcome;
    try {
        outcome
            = co_await awaitOn(this, showNoteCard(screen->screenWidget(), globalPosition, *quote));
    } catch (const OperationCanceledException &) { }
    m_pendingNoteIds.remove(id);
    const NoteSaved *saved = outcome ? std::get_if<NoteSaved>(&*outcome) : nullptr;
    if (!saved) {
        // Dismissed or deleted: no mark stays behind. A chapter left meanwhile keeps it until its
        // next sweep.
        if (controller)
            controller->removeAnchor(mark);
        co_return;
    }
    try {
        co_await awaitOn(
            this, m_notes->add(BookNote(id, chapterId, saved->text, *quote, UtcTime::now())));
    } catch (...) {
        m_book.showNotice(errorText(std::current_exception()));
    }
}

void NotesSection::openNoteCard(const QString &noteId)
{
    if (!m_notes)
        return;
    if (std::optional<BookNote> note = m_notes->byId(noteId))
        openNoteDetails(*note);
}

QFuture<void> NotesSection::openNoteDetails(std::optional<BookNote> note)
{
    BookScreen *screen = m_book.screen();
    if (!m_service || !screen)
        co_return;
    const DetailsSheetTurn::Turn turn = m_details.take();
    if (turn.replacedShown) {
        // The sheet taken away may have kept a draft of this very note: show the note with it.
        co_await awaitOn(this, postedEventsHandled(this));
        if (!m_details.isNewest(turn))
            co_return;
        if (note && !(note = m_notes->byId(note->id())))
            co_return;
    }
    if (screen->openSectionId() != kNotes) {
        screen->openSection(kNotes);
        co_await awaitOn(this, postedEventsHandled(this));
        if (!m_details.isNewest(turn))
            co_return;
    }

    const std::optional<QString> chapterTitle = note && !note->isPersonal()
        ? std::optional(outlineTitleOf(*note->chapterId()))
        : std::nullopt;
    const NoteDetailsSheetController sheet = showNoteDetailsSheet(
        screen->screenWidget(), screen->adjacentPanelGeometry(m_inspector), note, chapterTitle);
    m_details.shown([sheet] { sheet.closeKeepingDraft(); });
    std::optional<NoteDetailsResult> result;
    try {
        result = co_await awaitOn(this, sheet.result());
    } catch (const OperationCanceledException &) { }
    m_details.answered(turn);
    // A sheet that another took the place of is done with, all but the text written in it.
    if (!result
        || (!m_details.isNewest(turn) && !std::holds_alternative<SaveNoteDetailsResult>(*result)))
        co_return;

    try {
        if (const auto *save = std::get_if<SaveNoteDetailsResult>(&*result)) {
            if (note)
                co_await awaitOn(this, m_service->updateNoteText(note->id(), save->text));
            else
                co_await awaitOn(this, m_service->createPersonalNote(save->text));
        } else if (std::holds_alternative<DeleteNoteDetailsResult>(*result) && note) {
            co_await awaitOn(this, m_service->deleteNote(note->id()));
        } else if (std::holds_alternative<RevealNoteDetailsResult>(*result) && note) {
            co_await awaitOn(this, revealNoteInText(*note));
        }
    } catch (...) {
        m_book.showNotice(errorText(std::current_exception()));
    }
}

void NotesSection::closeSheets()
{
    m_details.closeAll();
}

QFuture<void> NotesSection::written()
{
    return storeWritten(m_notes);
}

QFuture<void> NotesSection::revealNoteInText(BookNote note)
{
    BookSession *book = m_book.bookSession();
    if (!book || note.isPersonal())
        co_return;
    const QString chapterId = *note.chapterId();
    const bool open = co_await awaitOn(this, m_book.pagination().ensureChapterOpen(chapterId));
    if (!open || !book->documentController())
        co_return;
    // A chapter just opened may not have been swept yet: a note that lost its mark gets it back
    // before it is looked for.
    if (book->documentController() != m_sweptController.data())
        sweepOrphanNoteAnchors();
    const std::optional<DocumentTextAnchor> anchor
        = book->documentController()->findAnchor(note.mark());
    if (!anchor) {
        m_book.showNotice(QStringLiteral("Текст с этой заметкой был удалён."));
        co_return;
    }
    // The page first (served as soon as the chapter's pages are known), then the mark itself,
    // which opens the note beside it. The mark's own scroll comes after the page's, which would
    // otherwise cut it short.
    const QString blockId = anchor->blockId();
    const bool revealing
        = co_await awaitOn(this, m_book.pagination().revealBlock(chapterId, blockId));
    if (!revealing)
        co_return;
    co_await awaitOn(this, postedEventsHandled(this));
    QPointer<VirtualizedDocumentEditor> editor
        = m_book.screen() ? m_book.screen()->pageEditor() : nullptr;
    if (!editor)
        co_return;
    const auto laidOut = [blockId](const QList<QStringList> &pages) {
        return std::any_of(pages.cbegin(), pages.cend(),
            [&](const QStringList &page) { return page.contains(blockId); });
    };
    if (laidOut(editor->pages())) {
        editor->revealNote(note.id());
        co_return;
    }
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(editor, &VirtualizedDocumentEditor::pageStructureChanged, this,
        [this, editor, waiting, laidOut, id = note.id()](const QList<QStringList> &pages) {
            if (!laidOut(pages))
                return;
            disconnect(*waiting);
            afterPostedEvents(this, [editor, id] {
                if (editor)
                    editor->revealNote(id);
            });
        });
    // A chapter left before it was laid out is not revealed later.
    QTimer::singleShot(kRevealWaitMs, this, [waiting] { disconnect(*waiting); });
}

std::optional<int> NotesSection::notePageOf(const BookNote &note) const
{
    BookSession *book = m_book.bookSession();
    if (!book || note.chapterId() != book->openChapterId() || !book->documentController())
        return std::nullopt;
    const std::optional<DocumentTextAnchor> anchor
        = book->documentController()->findAnchor(note.mark());
    if (!anchor)
        return std::nullopt;
    const QList<QStringList> &pages = m_book.pagination().pageStructure();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).contains(anchor->blockId()))
            return i + 1;
    }
    return std::nullopt;
}

QString NotesSection::outlineTitleOf(const QString &chapterId) const
{
    if (BookSession *book = m_book.bookSession()) {
        for (const ChapterRef &chapter : book->outline().chapters()) {
            if (chapter.id() == chapterId)
                return chapter.title();
        }
    }
    return QStringLiteral("Глава");
}

} // namespace morvane
