// Which regions the workspace shows for a window width: the structure or the working changes as a
// column on the left or as an overlay, the side panel as a column on the right or as an overlay,
// and what each rail marks as selected. A pure function of the panel flags and the width.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

enum class WorkspaceLeftRegion { none, structure, changes };

struct WorkspaceLayoutInputs
{
    double width = 0;
    bool structureOpen = true;
    bool structureOverlayOpen = false;
    bool changesOpen = false;
    bool hasWorkingChanges = false;
    // The open side section, when it has content to show.
    std::optional<QString> rightSection;
};

struct WorkspaceLayout
{
    static constexpr double kWide = 1040;
    static constexpr double kExtraWide = 1280;

    bool wide = false;
    bool extraWide = false;
    WorkspaceLeftRegion leftColumn = WorkspaceLeftRegion::none;
    WorkspaceLeftRegion leftOverlay = WorkspaceLeftRegion::none;
    bool sidePanelColumn = false;
    bool sidePanelOverlay = false;
    std::optional<QString> leftRailSelection;
    std::optional<QString> rightRailSelection;

    bool operator==(const WorkspaceLayout &) const = default;
};

WorkspaceLayout planWorkspaceLayout(const WorkspaceLayoutInputs &inputs);

} // namespace morvane
