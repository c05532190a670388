/*
 * Holds stored widths within fixed bounds: a side panel stored as 0 returns as 300, navigation of
 * 500 as 440.
 */
#include "features/workspace/domain/workspace_panel_state.h"

#include <algorithm>

namespace morvane {

double WorkspacePanelState::restoredWidth(double stored)
{
    return std::clamp(stored, 300.0, 600.0);
}

double WorkspacePanelState::restoredNavigationWidth(double stored)
{
    return std::clamp(stored, 250.0, 440.0);
}

} // namespace morvane
