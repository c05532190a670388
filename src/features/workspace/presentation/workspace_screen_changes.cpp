// The book's changes since the last fixation at the left of the screen: the list of the changed
// pages, made the first time it is opened, beside the structure, and its rail badge. What the list
// shows and the change bars are the changes' section's (working_changes_section.h).
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_island.h"
#include "features/workspace/presentation/workspace_panel_surface.h"

namespace morvane {
namespace {

constexpr WorkspacePanelSurface::Limits kChangesLimits { 250, 440 };

} // namespace

WorkingChangesSection *WorkspaceScreen::changesSection() const
{
    WorkingChangesSection *section = m_state->sections().screenParts.changes;
    return section && section->changes() ? section : nullptr;
}

QList<PageChange> WorkspaceScreen::pageChanges() const
{
    WorkingChangesSection *changes = changesSection();
    return changes ? changes->pageChanges() : QList<PageChange>();
}

void WorkspaceScreen::toggleChanges()
{
    WorkingChangesSection *changes = changesSection();
    if (!changes)
        return;
    m_changesOpen = !m_changesOpen;
    if (m_changesOpen)
        changes->changes()->refresh();
    applyLayout();
}

void WorkspaceScreen::followChanges()
{
    WorkingChangesSection *changes = changesSection();
    if (!changes)
        return;
    // The rail's badge counts the changes whether or not their list was ever shown.
    connect(changes->changes(), &WorkingChangesController::changed, this, [this] {
        if (m_content)
            applyLayout();
    });
}

void WorkspaceScreen::ensureChangesSurface()
{
    // The list is made the first time the author opens it: most openings of a book never show
    // it, and its widgets cost the window a noticeable moment while the book opens. It reads
    // everything it shows from the working changes when made, so nothing is lost meanwhile.
    WorkingChangesSection *changes = changesSection();
    if (!changes || m_changesSurface)
        return;
    m_changesPanel = changes->makeList();
    m_changesSurface = new WorkspacePanelSurface(new WorkspaceIsland(m_changesPanel),
        int(m_navigationWidth), WorkspacePanelEdge::right, kChangesLimits,
        QStringLiteral("changes-resize-handle"), m_content);
    m_changesSurface->hide();
    connect(m_changesSurface, &WorkspacePanelSurface::widthRequested, this, [this](int width) {
        m_navigationWidth = width;
        applyLayout();
    });
    connect(m_changesSurface, &WorkspacePanelSurface::resizeEnded, this,
        &WorkspaceScreen::storePanelState);
}

} // namespace morvane
