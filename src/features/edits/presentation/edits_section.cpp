/*
 * Connects the open book with its pending corrections: it loads them, removes marks left without a
 * correction, and carries out the author's choice on a card. Without a book session or a store the
 * constructor stops early and both service pointers stay null, which the methods check before
 * using them. A tap in the page editor leads to the card, and its answer either to accepting,
 * which opens the chapter first, or to rejecting. The longer steps are coroutines that wait for
 * each future in turn.
 */
#include "features/edits/presentation/edits_section.h"

#include "core/base/future_coroutine.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edit_anchor_sweep.h"
#include "features/edits/application/edits_service.h"
#include "features/edits/infrastructure/workspace_edits_store_io.h"
#include "features/edits/presentation/edit_card.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <memory>

namespace morvane {

EditsSection::EditsSection(BookSectionContext &book)
    : m_book(book)
{
    BookSession *session = book.bookSession();
    if (!session)
        return;
    const auto store = createWorkspaceEditsStore(book.project().workspacePath());
    if (!store)
        return;
    // Ownership passes to the book's services, and this section keeps plain pointers. The
    // corrections are added first because the service created below takes a reference to them.
    m_edits = book.services().add(QStringLiteral("edits"), std::make_unique<BookEdits>(*store));
    book.showFileNotices(m_edits->fileStore());
    m_service = book.services().add(QStringLiteral("edits service"),
        std::make_unique<WorkspaceEditsService>(
            *m_edits, openControllerOf(*session), openChapterIdOf(*session)));
    m_edits->load();
    // Once the corrections are read, marks of corrections that are gone can be told apart.
    auto loaded = std::make_shared<QMetaObject::Connection>();
    *loaded = connect(m_edits, &BookEdits::changed, this, [this, loaded] {
        if (!m_edits->isLoaded())
            return;
        // The handle lives in a shared pointer because the lambda is made before `connect` returns
        // the connection. Disconnecting here makes the sweep after loading happen once, not on
        // every later change.
        disconnect(*loaded);
        // Forgetting the editor lets `bookChanged` try again if the sweep below does not succeed.
        m_sweptIn.clear();
        sweepOrphanEditAnchors();
    });
}

void EditsSection::editorShown(VirtualizedDocumentEditor *editor)
{
    if (!m_edits || !editor || editor == m_tapsFrom)
        return;
    m_tapsFrom = editor;
    connect(editor, &VirtualizedDocumentEditor::editTapped, this,
        [this](const QString &editId, const QPoint &position) { openEditCard(editId, position); });
}

void EditsSection::bookChanged()
{
    BookSession *book = m_book.bookSession();
    if (m_edits && book && book->documentController() != m_sweptIn)
        sweepOrphanEditAnchors();
}

void EditsSection::sweepOrphanEditAnchors()
{
    BookSession *book = m_book.bookSession();
    MorvaneEditorController *editor = book ? book->documentController() : nullptr;
    // The editor is remembered only when the sweep reports true. Until then it differs from the
    // current controller, so each `bookChanged` starts another attempt.
    if (editor && m_edits && sweepEditAnchors(*editor, *m_edits))
        m_sweptIn = editor;
}

// The id and position are taken by value because a coroutine keeps its parameters across
// suspensions, while a reference could outlive the caller's object.
QFuture<void> EditsSection::openEditCard(QString editId, QPoint position)
{
    BookScreen *screen = m_book.screen();
    if (!m_edits || !m_service || !screen)
        co_return;
    // This local copy keeps the proposal available while the card is open, whatever happens to the
    // stored list meanwhile.
    const std::optional<BookEdit> edit = m_edits->byId(editId);
    if (!edit)
        co_return;
    const std::optional<EditCardOutcome> outcome
        = co_await awaitOn(this, showEditCard(screen->screenWidget(), *edit, position));
    if (!outcome || !m_service)
        co_return;
    // Accepting changes the text, so it goes through the method that opens the chapter. Rejecting
    // goes straight to the service with the id.
    const QFuture<void> done = *outcome == EditCardOutcome::accepted
        ? acceptEdit(*edit)
        : QFuture<void>(m_service->rejectEdit(editId));
    co_await awaitOn(this, done);
}

QFuture<void> EditsSection::acceptEdit(BookEdit edit)
{
    if (!m_book.bookSession() || !m_service)
        co_return;
    // The service was built on the session's open controller and chapter id, so the correction's
    // chapter has to be the open one before the service is asked to accept.
    const QFuture<bool> opening = m_book.pagination().ensureChapterOpen(edit.chapterId());
    const bool open = co_await awaitOn(this, opening);
    if (!open || !m_service)
        co_return;
    const bool accepted = co_await awaitOn(this, m_service->acceptEdit(edit.id()));
    if (!accepted)
        m_book.showNotice(QStringLiteral("Не удалось применить: текст корректировки был изменён."));
}

QFuture<void> EditsSection::openEditInText(BookEdit edit)
{
    BookSession *book = m_book.bookSession();
    if (!book)
        co_return;
    const QFuture<bool> opening = m_book.pagination().ensureChapterOpen(edit.chapterId());
    const bool open = co_await awaitOn(this, opening);
    MorvaneEditorController *editor = book->documentController();
    if (!open || !editor)
        co_return;
    std::optional<QString> blockId;
    // An append is looked up by the first block that belongs to its id; the other kinds are found
    // through their mark in the text.
    if (edit.kind() == BookEditKind::append)
        blockId = editor->firstProposalBlockId(edit.id());
    else if (const auto anchor = editor->findAnchor(edit.mark()))
        blockId = anchor->blockId();
    // A negative index means the chapter does not hold the block. Checking it here gives the
    // author a notice instead of an attempt to reveal a missing block.
    if (!blockId || editor->indexOfBlock(*blockId) < 0) {
        m_book.showNotice(QStringLiteral("Текст этой корректировки был изменён или удалён."));
        co_return;
    }
    const QFuture<bool> revealed = m_book.pagination().revealBlock(edit.chapterId(), *blockId);
    co_await awaitOn(this, revealed);
    // The page editor is fetched only after the block is revealed, and the highlight is skipped
    // when there is no screen or no editor by then.
    if (VirtualizedDocumentEditor *shown
        = m_book.screen() ? m_book.screen()->pageEditor() : nullptr)
        shown->revealEdit(edit.id());
}

} // namespace morvane
