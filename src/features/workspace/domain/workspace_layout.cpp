/*
 * Works out the layout from the inputs alone, keeping no state between calls. The left side gets
 * one region, a column from kWide up and an overlay below it. The right panel makes the same
 * switch at kExtraWide, so at a width of 1100 the left is a column and the right an overlay.
 */
#include "features/workspace/domain/workspace_layout.h"

namespace morvane {

WorkspaceLayout planWorkspaceLayout(const WorkspaceLayoutInputs &inputs)
{
    WorkspaceLayout layout;
    layout.wide = inputs.width >= WorkspaceLayout::kWide;
    layout.extraWide = inputs.width >= WorkspaceLayout::kExtraWide;
    const bool changes = inputs.changesOpen && inputs.hasWorkingChanges;
    // Narrow windows keep the wide flag as it was and show the structure only on their own flag.
    const bool structureShown = layout.wide ? inputs.structureOpen : inputs.structureOverlayOpen;

    if (inputs.changesOpen)
        layout.leftRailSelection = QStringLiteral("changes");
    else if (structureShown)
        layout.leftRailSelection = QStringLiteral("structure");

    // Working changes take the place of the structure when both could show.
    WorkspaceLeftRegion left = WorkspaceLeftRegion::none;
    if (changes)
        left = WorkspaceLeftRegion::changes;
    else if (structureShown)
        left = WorkspaceLeftRegion::structure;
    (layout.wide ? layout.leftColumn : layout.leftOverlay) = left;

    if (inputs.rightSection) {
        layout.sidePanelColumn = layout.extraWide;
        layout.sidePanelOverlay = !layout.extraWide;
        layout.rightRailSelection = inputs.rightSection;
    }
    return layout;
}

} // namespace morvane
