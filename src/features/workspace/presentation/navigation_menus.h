// The menus of the structure list's rows: a chapter's (rename, history, moves, deletion) and a
// page's (history, a version, moves, deletion), each offering only what the navigation's actions
// and the book's size allow.
#pragma once

#include "core/ui/morvane_menu_action.h"
#include "features/workspace/domain/navigation_outline.h"

#include <functional>

namespace morvane {

class WorkspaceNavigation;

MorvaneMenuGroups navigationChapterMenu(WorkspaceNavigation &navigation, const ChapterEntry &entry,
    std::function<void()> startRenaming);

// The menu of the open chapter's page at 0-based `index`.
MorvaneMenuGroups navigationPageMenu(WorkspaceNavigation &navigation, int index);

} // namespace morvane
