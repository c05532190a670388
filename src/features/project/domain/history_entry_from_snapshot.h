// One snapshot of the history engine as the author sees it in the history.
#pragma once

#include "features/history/domain/git_snapshot.h"
#include "features/history/domain/project_history.h"

namespace morvane {

ProjectHistoryEntry historyEntryFromSnapshot(const GitSnapshot &snapshot);

} // namespace morvane
