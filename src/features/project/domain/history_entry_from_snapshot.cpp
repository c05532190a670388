/*
 * Builds a history entry from one snapshot. The commit message, version name and version comment
 * pass through describeHistoryCommit, which yields the kind, title and description; the other
 * values come from the snapshot directly, with each document change converted in its original
 * order.
 */
#include "features/project/domain/history_entry_from_snapshot.h"

#include "features/project/domain/history_commit_description.h"

namespace morvane {

ProjectHistoryEntry historyEntryFromSnapshot(const GitSnapshot &snapshot)
{
    const HistoryCommitDescription described = describeHistoryCommit(
        snapshot.message(), snapshot.versionName(), snapshot.versionComment());
    QList<ProjectHistoryDocumentChange> changes;
    changes.reserve(snapshot.documentChanges().size());
    for (const GitDocumentChange &change : snapshot.documentChanges())
        changes.append(ProjectHistoryDocumentChange(change.documentId(), change.title(),
                                                    historyDocumentChangeKind(change.kind()),
                                                    change.wordsAdded(), change.wordsRemoved()));
    // These values are matched by position: title and description are both QString, so swapping
    // them would still compile.
    return ProjectHistoryEntry({snapshot.id(), snapshot.occurredAt(), described.kind,
                                described.title, described.description, snapshot.wordsAdded(),
                                snapshot.wordsRemoved(), changes, snapshot.versionName(),
                                snapshot.measured()});
}

} // namespace morvane
