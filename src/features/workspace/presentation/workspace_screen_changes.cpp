// The book's changes since the last fixation on screen: the change bars in the margin kept in
// step with typing, the card of one bar with its revert, and the changes list at the left with
// its rail badge.
#include "core/base/delivered_to.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/page_change.h"
#include "features/workspace/domain/working_page_changes.h"
#include "features/workspace/presentation/block_change_card.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/manuscript_writing_place.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "features/workspace/presentation/workspace_island.h"
#include "features/workspace/presentation/workspace_panel_surface.h"

#include <QPointer>

namespace morvane {
namespace {

constexpr WorkspacePanelSurface::Limits kChangesLimits{250, 440};

} // namespace

void WorkspaceScreen::wireChangeMarks()
{
    LiveChangeMarks *marks = m_state->liveChangeMarks();
    if (!marks)
        return;
    connect(marks, &LiveChangeMarks::marksChanged, this, [this, marks] {
        if (m_manuscript)
            m_manuscript->setChangeMarks(marks->marks());
    });
    connect(marks, &LiveChangeMarks::settled, this, &WorkspaceScreen::settleAfterRevert);
}

void WorkspaceScreen::showChangeCard(const QString &blockId, const QPoint &globalPosition)
{
    if (!m_state->liveChangeMarks())
        return;
    const std::optional<BlockChangeChoice> choice = m_state->liveChangeMarks()->choiceFor(blockId);
    if (!choice)
        return;
    BlockChangeCardInputs inputs{choice->mark, choice->block, choice->revertLabel, {}, {}};
    QPointer<LiveChangeMarks> marks(m_state->liveChangeMarks());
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
    showBlockChangeCard(this, globalPosition, std::move(inputs));
}

void WorkspaceScreen::settleAfterRevert()
{
    if (!m_state->bookSession())
        return;
    // The repository's view replaces the live one once the reverted text is saved.
    QPointer<WorkingChangesController> changes(m_state->workingChanges());
    if (ProjectAutosave *autosave = m_state->bookSession()->autosave()) {
        deliveredTo(this, autosave->saveNow()).andThen([changes](bool) {
            if (changes)
                changes->refresh();
        });
    }
}

QList<PageChange> WorkspaceScreen::pageChanges() const
{
    if (!m_state->bookSession() || !m_state->workingChanges())
        return {};
    WorkingPageChangesInputs inputs;
    inputs.changes = m_state->workingChanges()->changes();
    QStringList order;
    for (const ChapterRef &chapter : m_state->bookSession()->outline().chapters())
        order.append(chapter.id());
    QHash<QString, int> counts = m_state->pagination().pageCounts();
    inputs.openChapterId = m_state->bookSession()->openChapterId();
    if (m_state->pagination().openChapterPageCount() > 0)
        counts.insert(inputs.openChapterId, m_state->pagination().openChapterPageCount());
    inputs.pagination = BookPagination(order, counts);
    inputs.openPageStructure = m_state->pagination().pageStructure();
    if (const MorvaneEditorController *controller = m_state->bookSession()->documentController())
        inputs.openBlocks = controller->blocks();
    inputs.pagePlans = m_state->pagination().pagePlans();
    return workingPageChanges(inputs);
}

int WorkspaceScreen::changesBadge() const
{
    if (!m_state->workingChanges())
        return 0;
    return int(pageChanges().size() + deletedChapters(m_state->workingChanges()->changes()).size());
}

void WorkspaceScreen::openChangedPage(const PageChange &change)
{
    if (m_state->bookSession())
        m_state->pagination().openChapterPage(change.chapterId, change.pageIndex);
}

void WorkspaceScreen::toggleChanges()
{
    if (!m_state->workingChanges())
        return;
    m_changesOpen = !m_changesOpen;
    if (m_changesOpen)
        m_state->workingChanges()->refresh();
    applyLayout();
}

void WorkspaceScreen::followChanges()
{
    if (!m_state->workingChanges())
        return;
    // The rail's badge counts the changes whether or not their list was ever shown.
    connect(m_state->workingChanges(), &WorkingChangesController::changed, this, [this] {
        if (m_content)
            applyLayout();
    });
    connect(
        m_manuscript, &ManuscriptEditor::changeBarTapped, this, &WorkspaceScreen::showChangeCard);
}

void WorkspaceScreen::ensureChangesSurface()
{
    // The list is made the first time the author opens it: most openings of a book never show
    // it, and its widgets cost the window a noticeable moment while the book opens. It reads
    // everything it shows from the working changes when made, so nothing is lost meanwhile.
    if (!m_state->workingChanges() || m_changesSurface)
        return;
    m_changesPanel = new WorkingChangesPanel(
        *m_state->workingChanges(), [this] { return pageChanges(); },
        [this](const PageChange &change) { openChangedPage(change); });
    // The comment field and the button are put out of use while the fixation runs, and the
    // keyboard went on to whatever came next, where the words typed after it were lost: it goes
    // back to the text, where the author was writing, or to the start of the prose when the
    // chapter has no caret.
    connect(m_changesPanel, &WorkingChangesPanel::fixated, this, [this] {
        if (m_state->bookSession())
            writeIn(m_state->bookSession()->documentController(), WritingPlace::proseStart);
    });
    m_changesSurface = new WorkspacePanelSurface(
        new WorkspaceIsland(m_changesPanel), int(m_navigationWidth), WorkspacePanelEdge::right,
        kChangesLimits, QStringLiteral("changes-resize-handle"), m_content);
    m_changesSurface->hide();
    connect(m_changesSurface, &WorkspacePanelSurface::widthRequested, this, [this](int width) {
        m_navigationWidth = width;
        applyLayout();
    });
    connect(m_changesSurface, &WorkspacePanelSurface::resizeEnded, this,
            &WorkspaceScreen::storePanelState);
    // The list and the badge follow the pages as they are measured and the changes as read.
    connect(&m_state->pagination(), &WorkspacePagination::changed, m_changesPanel, [this] {
        // A hidden list need not follow every page report; it is rebuilt when shown.
        if (m_changesPanel->isVisible())
            m_changesPanel->rebuild();
    });
}

} // namespace morvane
