// How the history panel gathers snapshots into rows: a run of automatic snapshots made less than
// twenty minutes apart, one from the next, is one row however long it lasts; every other entry
// stands alone.
#pragma once

#include "features/history/domain/project_history.h"

#include <QList>

namespace morvane {

// Two automatic snapshots this far apart (or closer) still share a row.
inline constexpr qint64 kHistoryChainGapMicroseconds = 20LL * 60 * 1000 * 1000;

// `entries` newest first, as the history lists them.
QList<ProjectHistoryGroup> groupHistoryEntries(const QList<ProjectHistoryEntry> &entries);

// The chapter changes of `entries` (newest first) merged per chapter, sorted by title: counts
// summed, the newest title and kind kept, except that a chapter added and then edited stays
// added.
QList<ProjectHistoryDocumentChange> mergeDocumentChanges(const QList<ProjectHistoryEntry> &entries);

} // namespace morvane
