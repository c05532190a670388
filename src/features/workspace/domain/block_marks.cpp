/*
 * Turns the working changes into margin marks keyed by block id, and into a change kind per
 * chapter. For each change, a walk over the block order at the fixation first groups the removed
 * blocks by the survivor they attach to. Marks are then written into one shared hash: changed
 * blocks, added blocks, and last the deletion marks, which go only to survivors that have no mark
 * yet.
 */
#include "features/workspace/domain/block_marks.h"

namespace morvane {
namespace {

void markChapter(const WorkingChange &change, QHash<QString, BlockChangeMark> &marks)
{
    const QMap<QString, QString> &beforeTexts = change.beforeBlockTexts();
    // Changed blocks can have a before text too, so a before text alone does not mean the block is
    // gone.
    const auto removed = [&](const QString &id) {
        return beforeTexts.contains(id) && !change.changedBlockIds().contains(id);
    };

    QList<RemovedBlockText> leading;
    QHash<QString, QList<RemovedBlockText>> following;
    QStringList anchors; // in fixation order, so that the result does not hang on hashing
    std::optional<QString> anchor;
    std::optional<QString> firstSurvivor;
    // With the order A, x, B, y, z and x, y, z removed, x is filed under A, and y and z under B.
    for (const QString &id : change.beforeBlockOrder()) {
        if (!removed(id)) {
            anchor = id;
            if (!firstSurvivor)
                firstSurvivor = id;
            continue;
        }
        const RemovedBlockText gone{id, beforeTexts.value(id)};
        if (!anchor) {
            leading.append(gone);
            continue;
        }
        // Must come before the append below: operator[] creates the entry, and the anchor would
        // then never be listed.
        if (!following.contains(*anchor))
            anchors.append(*anchor);
        following[*anchor].append(gone);
    }
    const auto leadingFor = [&](const QString &id) {
        return id == firstSurvivor ? leading : QList<RemovedBlockText>();
    };

    for (const QString &id : change.changedBlockIds()) {
        marks.insert(id, BlockChangeMark(change.beforeBlockJson().contains(id)
                                             ? std::optional(change.beforeBlockJson().value(id))
                                             : std::nullopt,
                                         WorkingChangeKind::modified,
                                         beforeTexts.contains(id)
                                             ? std::optional(beforeTexts.value(id))
                                             : std::nullopt,
                                         following.value(id), leadingFor(id)));
    }
    for (const QString &id : change.addedBlockIds())
        marks.insert(id, BlockChangeMark(std::nullopt, WorkingChangeKind::added, std::nullopt));
    for (const QString &id : anchors) {
        // A modified mark already carries these removals, and replacing it would lose its before
        // text and JSON.
        if (!marks.contains(id)) {
            marks.insert(id, BlockChangeMark(std::nullopt, WorkingChangeKind::deleted,
                                             std::nullopt, following.value(id), leadingFor(id)));
        }
    }
    // A first survivor with nothing removed right after it is not among the anchors, so its
    // leading removals need a mark of their own.
    if (firstSurvivor && !leading.isEmpty() && !marks.contains(*firstSurvivor)) {
        marks.insert(*firstSurvivor, BlockChangeMark(std::nullopt, WorkingChangeKind::deleted,
                                                     std::nullopt, {}, leading));
    }
}

} // namespace

QHash<QString, BlockChangeMark> blockMarks(const QList<WorkingChange> &changes)
{
    QHash<QString, BlockChangeMark> marks;
    for (const WorkingChange &change : changes)
        markChapter(change, marks);
    return marks;
}

QHash<QString, WorkingChangeKind> documentKinds(const QList<WorkingChange> &changes)
{
    QHash<QString, WorkingChangeKind> kinds;
    for (const WorkingChange &change : changes) {
        if (change.documentId())
            kinds.insert(*change.documentId(), change.kind());
    }
    return kinds;
}

} // namespace morvane
