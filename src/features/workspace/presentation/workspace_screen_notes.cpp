// The book's notes in the workspace: the notes section, a note added at the selection through the
// note card, a note's details beside the section, finding a note in the text, and the sweep that
// keeps the open chapter's note marks in step with the notes. Also the writing of notes, tasks
// and characters before the book is closed.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/disposal.h"
#include "core/base/future_coroutine.h"
#include "core/model/morvane_marks.h"
#include "core/ui/morvane_toast.h"
#include "features/characters/application/book_characters.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/application/note_anchor_sweep.h"
#include "features/notes/application/notes_service.h"
#include "features/notes/presentation/note_card.h"
#include "features/notes/presentation/note_details_sheet.h"
#include "features/notes/presentation/notes_inspector.h"
#include "features/project/domain/error_text.h"
#include "features/project/presentation/project_file_notices.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/manuscript_editor.h"

#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace morvane {
namespace {

const QString kNotesSection = QStringLiteral("notes");
constexpr int kRevealWaitMs = 3000;

// A change started from a list and not awaited still tells the author when it failed.
template <typename T> void noticeFailure(QWidget *screen, QFuture<T> change)
{
    deliveredTo(screen, change).andThen([screen](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            showMorvaneToast(screen, errorText(std::current_exception()));
        }
    });
}

} // namespace

void WorkspaceScreen::wireNotes()
{
    if (m_state->notes()) {
        connect(m_state->bookSession(), &BookSession::changed, this,
            &WorkspaceScreen::followOpenChapterForNotes);
        // A reverted block may bring back the mark of a note that is gone, or lose a mark.
        if (m_state->liveChangeMarks())
            connect(m_state->liveChangeMarks(), &LiveChangeMarks::settled, this,
                &WorkspaceScreen::sweepOrphanNoteAnchors);
    }
}

void WorkspaceScreen::installNotesAndTasks()
{
    if (m_state->notesService()) {
        installSection(kNotesSection,
                       {.icon = QStringLiteral("notes"),
                        .label = QStringLiteral("Заметки"),
                        .content =
                            [this]() -> QWidget * {
                                NotesInspector::Inputs inputs;
                                inputs.notes = m_state->notes();
                                inputs.chapterTitle = [this](const QString &chapterId) {
                                    return outlineTitleOf(chapterId);
                                };
                                inputs.pageOf = [this](const BookNote &note) {
                                    return notePageOf(note);
                                };
                                inputs.onCreate = [this] { openNoteDetails(std::nullopt); };
                                inputs.onOpen = [this](const BookNote &note) {
                                    openNoteDetails(note);
                                };
                                inputs.onDelete = [this](const BookNote &note) {
                                    noticeFailure(
                                        this, m_state->notesService()->deleteNote(note.id()));
                                };
                                auto *inspector = new NotesInspector(std::move(inputs));
                                inspector->setObjectName(QStringLiteral("notes-panel"));
                                m_notesInspector = inspector;
                                return inspector;
                            },
                        .closeSheets = [this] { closeNoteDetailsSheet(); }});
        // The page shown beside each note follows the open chapter's pages.
        connect(m_manuscript, &ManuscriptEditor::pageStructureChanged, this, [this] {
            if (m_notesInspector)
                m_notesInspector->refresh();
        });
        followOpenChapterForNotes();
    }
}

// The page editor of the book is kept across chapters, but a new one is made should the engine
// change; the sweep runs once per attached chapter, when the book is not busy (a busy book's
// editor refuses changes).
void WorkspaceScreen::followOpenChapterForNotes()
{
    if (!m_state->bookSession() || !m_state->notesService())
        return;
    VirtualizedDocumentEditor *editor = pageEditor();
    if (editor != m_noteHooksEditor.data()) {
        m_noteHooksEditor = editor;
        if (editor) {
            connect(editor, &VirtualizedDocumentEditor::addNoteRequested, this,
                    [this](const QPoint &at) { addNoteAt(at); });
            connect(editor, &VirtualizedDocumentEditor::noteTapped, this,
                    [this](const QString &noteId, const QPoint &) { openNoteCard(noteId); });
        }
    }
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    if (controller && controller != m_sweptController.data() && !m_state->bookSession()->isBusy()
        && m_state->notes()->isLoadedCleanly()) {
        sweepOrphanNoteAnchors();
    }
}

void WorkspaceScreen::sweepOrphanNoteAnchors()
{
    // Over notes that started empty because their file was set aside, every mark would look
    // orphaned, and taking them out would leave the file kept aside nothing to come back to.
    if (!m_state->bookSession() || !m_state->notes() || !m_state->notes()->isLoadedCleanly())
        return;
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    if (!controller)
        return;
    m_sweptController = controller;
    sweepNoteAnchors(*controller, m_state->bookSession()->openChapterId(),
        m_state->notes()->notes(), m_pendingNoteIds);
}

QFuture<void> WorkspaceScreen::addNoteAt(QPoint globalPosition)
{
    if (!m_state->bookSession() || !m_state->notes() || !m_state->notesService())
        co_return;
    QPointer<MorvaneEditorController> controller = m_state->bookSession()->documentController();
    if (!controller)
        co_return;
    const QString chapterId = m_state->bookSession()->openChapterId();
    const QString id = m_state->notesService()->newNoteId();
    const QString mark = MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, id);
    const std::optional<QString> quote = controller->addAnchorToSelection(mark);
    if (!quote)
        co_return;

    m_pendingNoteIds.insert(id);
    std::optional<NoteCardOutcome> outcome;
    try {
        outcome = co_await awaitOn(this, showNoteCard(this, globalPosition, *quote));
    } catch (const OperationCanceledException &) {
    }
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
        co_await awaitOn(this,
            m_state->notes()->add(BookNote(id, chapterId, saved->text, *quote, UtcTime::now())));
    } catch (...) {
        showMorvaneToast(this, errorText(std::current_exception()));
    }
}

void WorkspaceScreen::openNoteCard(const QString &noteId)
{
    if (!m_state->notes())
        return;
    if (std::optional<BookNote> note = m_state->notes()->byId(noteId))
        openNoteDetails(*note);
}

QFuture<void> WorkspaceScreen::postedEventsHandled()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    afterPostedEvents(this, [done] { done->finish(); });
    return done->future();
}

QFuture<void> WorkspaceScreen::nextTurn()
{
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    QMetaObject::invokeMethod(this, [turn] { turn->finish(); }, Qt::QueuedConnection);
    return turn->future();
}

QFuture<void> WorkspaceScreen::openNoteDetails(std::optional<BookNote> note)
{
    if (!m_state->notesService())
        co_return;
    const int generation = ++m_noteDetailsGeneration;
    if (m_closeNoteDetails) {
        std::exchange(m_closeNoteDetails, {})();
        // The sheet taken away may have kept a draft of this very note: show the note with it.
        co_await awaitOn(this, nextTurn());
        if (generation != m_noteDetailsGeneration)
            co_return;
        if (note && !(note = m_state->notes()->byId(note->id())))
            co_return;
    }
    if (m_openSection != kNotesSection) {
        openSection(kNotesSection);
        co_await awaitOn(this, postedEventsHandled());
        if (generation != m_noteDetailsGeneration)
            co_return;
    }

    const std::optional<QString> chapterTitle = note ? noteChapterTitle(*note) : std::nullopt;
    const NoteDetailsSheetController sheet = showNoteDetailsSheet(
        this, adjacentPanelGeometry(m_notesInspector), note, chapterTitle);
    m_closeNoteDetails = [sheet] { sheet.closeKeepingDraft(); };
    std::optional<NoteDetailsResult> result;
    try {
        result = co_await awaitOn(this, sheet.result());
    } catch (const OperationCanceledException &) {
    }
    if (generation == m_noteDetailsGeneration)
        m_closeNoteDetails = {};
    // A sheet that another took the place of is done with, all but the text written in it.
    if (!result
        || (generation != m_noteDetailsGeneration && !std::holds_alternative<SaveNoteDetailsResult>(*result)))
        co_return;

    try {
        if (const auto *save = std::get_if<SaveNoteDetailsResult>(&*result)) {
            if (note)
                co_await awaitOn(
                    this, m_state->notesService()->updateNoteText(note->id(), save->text));
            else
                co_await awaitOn(this, m_state->notesService()->createPersonalNote(save->text));
        } else if (std::holds_alternative<DeleteNoteDetailsResult>(*result) && note) {
            co_await awaitOn(this, m_state->notesService()->deleteNote(note->id()));
        } else if (std::holds_alternative<RevealNoteDetailsResult>(*result) && note) {
            co_await awaitOn(this, revealNoteInText(*note));
        }
    } catch (...) {
        showMorvaneToast(this, errorText(std::current_exception()));
    }
}

void WorkspaceScreen::closeNoteDetailsSheet()
{
    ++m_noteDetailsGeneration;
    if (m_closeNoteDetails)
        std::exchange(m_closeNoteDetails, {})();
}

QFuture<void> WorkspaceScreen::revealNoteInText(BookNote note)
{
    if (!m_state->bookSession() || note.isPersonal())
        co_return;
    const QString chapterId = *note.chapterId();
    const bool open = co_await awaitOn(this, m_state->pagination().ensureChapterOpen(chapterId));
    if (!open || !m_state->bookSession()->documentController())
        co_return;
    // A chapter just opened may not have been swept yet: a note that lost its mark gets it back
    // before it is looked for.
    if (m_state->bookSession()->documentController() != m_sweptController.data())
        sweepOrphanNoteAnchors();
    const std::optional<DocumentTextAnchor> anchor
        = m_state->bookSession()->documentController()->findAnchor(note.mark());
    if (!anchor) {
        showMorvaneToast(this, QStringLiteral("Текст с этой заметкой был удалён."));
        co_return;
    }
    // The page first (served as soon as the chapter's pages are known), then the mark itself,
    // which opens the note beside it. The mark's own scroll comes after the page's, which would
    // otherwise cut it short.
    const QString blockId = anchor->blockId();
    const bool revealing
        = co_await awaitOn(this, m_state->pagination().revealBlock(chapterId, blockId));
    if (!revealing)
        co_return;
    co_await awaitOn(this, postedEventsHandled());
    QPointer<VirtualizedDocumentEditor> editor = pageEditor();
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
                       [this, editor, waiting, laidOut,
                        id = note.id()](const QList<QStringList> &pages) {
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

std::optional<int> WorkspaceScreen::notePageOf(const BookNote &note) const
{
    if (!m_state->bookSession() || note.chapterId() != m_state->bookSession()->openChapterId()
        || !m_state->bookSession()->documentController())
        return std::nullopt;
    const std::optional<DocumentTextAnchor> anchor
        = m_state->bookSession()->documentController()->findAnchor(note.mark());
    if (!anchor)
        return std::nullopt;
    const QList<QStringList> &pages = m_state->pagination().pageStructure();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).contains(anchor->blockId()))
            return i + 1;
    }
    return std::nullopt;
}

std::optional<QString> WorkspaceScreen::noteChapterTitle(const BookNote &note) const
{
    if (note.isPersonal())
        return std::nullopt;
    return outlineTitleOf(*note.chapterId());
}

QString WorkspaceScreen::outlineTitleOf(const QString &chapterId) const
{
    if (m_state->bookSession()) {
        for (const ChapterRef &chapter : m_state->bookSession()->outline().chapters()) {
            if (chapter.id() == chapterId)
                return chapter.title();
        }
    }
    return QStringLiteral("Глава");
}

} // namespace morvane
