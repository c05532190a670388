/*
 * Cuts a newest-first list into consecutive groups in one forward pass, so groups keep that order
 * and each entry lands in exactly one. The members of each group then go through
 * mergeDocumentChanges, which folds their chapter changes into one per chapter. Neither function
 * sorts the entries, so both depend on the caller's order.
 */
#include "features/history/domain/project_history_grouping.h"

#include <QHash>

#include <algorithm>

namespace morvane {

QList<ProjectHistoryDocumentChange> mergeDocumentChanges(const QList<ProjectHistoryEntry> &entries)
{
    using Kind = ProjectHistoryDocumentChangeKind;
    QHash<QString, qsizetype> indexById;
    QList<ProjectHistoryDocumentChange> merged;
    // Oldest to newest, so the later title and kind win: +10 −2 followed by +5 −1 gives +15 −3,
    // and added followed by removed ends as removed.
    for (qsizetype e = entries.size(); e-- > 0;) {
        for (const ProjectHistoryDocumentChange &change : entries.at(e).documentChanges()) {
            const auto found = indexById.constFind(change.documentId());
            if (found == indexById.constEnd()) {
                indexById.insert(change.documentId(), merged.size());
                merged.append(change);
                continue;
            }
            const ProjectHistoryDocumentChange &earlier = merged.at(*found);
            const Kind kind = earlier.kind() == Kind::added && change.kind() == Kind::modified
                ? Kind::added
                : change.kind();
            merged[*found] = ProjectHistoryDocumentChange(
                change.documentId(), change.title(), kind,
                earlier.wordsAdded() + change.wordsAdded(),
                earlier.wordsRemoved() + change.wordsRemoved());
        }
    }
    // Positions in indexById no longer hold after this sort.
    std::stable_sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) {
        return a.title() < b.title();
    });
    return merged;
}

QList<ProjectHistoryGroup> groupHistoryEntries(const QList<ProjectHistoryEntry> &entries)
{
    QList<ProjectHistoryGroup> groups;
    qsizetype start = 0;
    while (start < entries.size()) {
        qsizetype end = start + 1;
        if (entries.at(start).kind() == ProjectHistoryKind::automatic) {
            // The gap is measured to the previous member, not to the newest: snapshots at minutes
            // 45, 30 and 15 form one group although it spans 30 minutes.
            while (end < entries.size() && entries.at(end).kind() == ProjectHistoryKind::automatic
                   && std::abs(entries.at(end - 1).occurredAt().microsecondsSinceEpoch()
                               - entries.at(end).occurredAt().microsecondsSinceEpoch())
                       <= kHistoryChainGapMicroseconds)
                ++end;
        }
        const QList<ProjectHistoryEntry> members = entries.mid(start, end - start);
        groups.append(ProjectHistoryGroup(
            members, mergeDocumentChanges(members),
            end < entries.size() ? std::optional(entries.at(end).id()) : std::nullopt));
        start = end;
    }
    return groups;
}

} // namespace morvane
