/*
 * Ranks changes by where their document id stands in the book's order, and separately marks a
 * deleted chapter that the order still lists as unreadable.
 */
#include "features/project/domain/working_changes_order.h"

#include "features/project/domain/chapter_unreadable.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace morvane {

QList<WorkingChange> sortedWorkingChanges(QList<WorkingChange> changes, const QStringList &order)
{
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // The first place of a repeated id counts: with the order a, b, a, the id a keeps position
        // 0, not 2.
        if (!positions.contains(order.at(i)))
            positions.insert(order.at(i), i);
    }
    const auto positionOf = [&positions](const WorkingChange &change) {
        const std::optional<QString> &id = change.documentId();
        // No list index reaches this maximum, so changes without an id and changes with an
        // unlisted one share a rank after every listed chapter.
        return id && positions.contains(*id) ? positions.value(*id)
                                             : std::numeric_limits<qsizetype>::max();
    };
    std::stable_sort(changes.begin(), changes.end(),
                     [&positionOf](const WorkingChange &a, const WorkingChange &b) {
                         const qsizetype left = positionOf(a);
                         const qsizetype right = positionOf(b);
                         if (left != right)
                             return left < right;
                         // Reached only on equal ranks; changes whose ids are equal too keep their
                         // incoming order, because the sort is stable.
                         return a.documentId().value_or(QString())
                             < b.documentId().value_or(QString());
                     });
    return changes;
}

QList<WorkingChange> missingChaptersMarked(QList<WorkingChange> changes, const QStringList &order)
{
    for (WorkingChange &change : changes) {
        if (change.kind() == WorkingChangeKind::deleted && change.documentId()
            && order.contains(*change.documentId())) {
            change = change.withUnreadableReason(
                chapterUnreadableReason(ChapterUnreadableException::Cause::missing));
        }
    }
    return changes;
}

} // namespace morvane
