#include "features/workspace/presentation/working_changes_section.h"

#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/working_page_changes.h"
#include "features/workspace/presentation/block_change_card.h"
#include "features/workspace/presentation/manuscript_writing_place.h"
#include "features/workspace/presentation/working_changes_panel.h"

namespace morvane {

WorkingChangesSection::WorkingChangesSection(BookSectionContext &book)
    : m_book(book)
{
    BookSession *session = book.bookSession();
    if (!session)
        return;
    // Read once the book is on screen: in a book just unpacked every file is new to the
    // repository's index, and hashing them all again held both processors of a small machine
    // while the reveal waited for them.
    m_changes = book.services().add(QStringLiteral("working changes"),
        std::make_unique<WorkingChangesController>(*session, *book.repository(),
            WorkingChangesController::kRefreshDelay, nullptr,
            WorkingChangesController::FirstReading::whenAsked));
    QPointer<WorkingChangesController> changes(m_changes);
    book.deferUntilShown([changes] {
        if (changes)
            changes->refresh();
    });
    m_marks
        = book.services().add(QStringLiteral("change marks"), std::make_unique<LiveChangeMarks>());
    connect(m_changes, &WorkingChangesController::changed, m_marks, [this] {
        // Marks made since a save that has not ended yet are still true; keep them.
        const ProjectAutosave *autosave = m_book.bookSession()->autosave();
        m_marks->setWorkingChanges(
            m_changes->changes(), autosave && autosave->status() != SaveStatus::saved);
    });
    connect(m_marks, &LiveChangeMarks::marksChanged, this, [this] {
        if (m_editor)
            m_editor->setChangeMarks(m_marks->marks());
    });
    connect(m_marks, &LiveChangeMarks::settled, this, &WorkingChangesSection::settleAfterRevert);
}

void WorkingChangesSection::bookChanged()
{
    BookSession *book = m_book.bookSession();
    if (!book || !m_changes)
        return;
    m_changes->bookChanged();
    m_marks->attach(book->documentController(), book->openChapterId());
}

void WorkingChangesSection::editorShown(VirtualizedDocumentEditor *editor)
{
    if (!m_marks || editor == m_editor)
        return;
    m_editor = editor;
    if (!editor)
        return;
    editor->setChangeMarks(m_marks->marks());
    connect(editor, &VirtualizedDocumentEditor::changeBarTapped, this,
        &WorkingChangesSection::showChangeCard);
}

void WorkingChangesSection::projectChanged(const ProjectSession &)
{
    if (m_changes)
        m_changes->refresh();
}

void WorkingChangesSection::showChangeCard(const QString &blockId, const QPoint &globalPosition)
{
    BookScreen *screen = m_book.screen();
    if (!m_marks || !screen)
        return;
    const std::optional<BlockChangeChoice> choice = m_marks->choiceFor(blockId);
    if (!choice)
        return;
    BlockChangeCardInputs inputs { choice->mark, choice->block, choice->revertLabel, {}, {} };
    QPointer<LiveChangeMarks> marks(m_marks);
    if (choice->canRevert) {
        inputs.revert = [marks, blockId] {
            if (marks)
                marks->revertBlock(blockId);
        };
    }
    if (choice->canRestoreRemoved) {
        inputs.restoreRemoved = [marks, blockId] {
            if (marks)
                marks->restoreRemoved(blockId);
        };
    }
    showBlockChangeCard(screen->screenWidget(), globalPosition, std::move(inputs));
}

void WorkingChangesSection::settleAfterRevert()
{
    BookSession *book = m_book.bookSession();
    QPointer<WorkingChangesController> changes(m_changes);
    if (ProjectAutosave *autosave = book ? book->autosave() : nullptr) {
        deliveredTo(this, autosave->saveNow()).andThen([changes](bool) {
            if (changes)
                changes->refresh();
        });
    }
}

QList<PageChange> WorkingChangesSection::pageChanges() const
{
    BookSession *book = m_book.bookSession();
    if (!book || !m_changes)
        return {};
    const WorkspacePagination &pagination = m_book.pagination();
    WorkingPageChangesInputs inputs;
    inputs.changes = m_changes->changes();
    QStringList order;
    for (const ChapterRef &chapter : book->outline().chapters())
        order.append(chapter.id());
    QHash<QString, int> counts = pagination.pageCounts();
    inputs.openChapterId = book->openChapterId();
    if (pagination.openChapterPageCount() > 0)
        counts.insert(inputs.openChapterId, pagination.openChapterPageCount());
    inputs.pagination = BookPagination(order, counts);
    inputs.openPageStructure = pagination.pageStructure();
    if (const MorvaneEditorController *controller = book->documentController())
        inputs.openBlocks = controller->blocks();
    inputs.pagePlans = pagination.pagePlans();
    return workingPageChanges(inputs);
}

int WorkingChangesSection::badge() const
{
    if (!m_changes)
        return 0;
    return int(pageChanges().size() + deletedChapters(m_changes->changes()).size());
}

void WorkingChangesSection::openChangedPage(const PageChange &change)
{
    if (m_book.bookSession())
        m_book.pagination().openChapterPage(change.chapterId, change.pageIndex);
}

WorkingChangesPanel *WorkingChangesSection::makeList()
{
    if (!m_changes)
        return nullptr;
    auto *list = new WorkingChangesPanel(
        *m_changes, [this] { return pageChanges(); },
        [this](const PageChange &change) { openChangedPage(change); });
    // The comment field and the button are put out of use while the fixation runs, and the
    // keyboard went on to whatever came next, where the words typed after it were lost: it goes
    // back to the text, where the author was writing, or to the start of the prose when the
    // chapter has no caret.
    connect(list, &WorkingChangesPanel::fixated, this, [this] {
        if (BookSession *book = m_book.bookSession())
            writeIn(book->documentController(), WritingPlace::proseStart);
    });
    // The list follows the pages as they are measured; a hidden one need not follow every page
    // report, it is rebuilt when shown.
    connect(&m_book.pagination(), &WorkspacePagination::changed, list, [list] {
        if (list->isVisible())
            list->rebuild();
    });
    return list;
}

} // namespace morvane
