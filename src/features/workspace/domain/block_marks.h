// The margin marks of the whole book, derived from its working changes: a mark for every block
// that is new or changed since the last fixation, and for every surviving block that removed
// blocks followed (or, for the chapter's first survivor, preceded).
#pragma once

#include "features/project/domain/block_change_mark.h"
#include "features/project/domain/working_change.h"

#include <QHash>
#include <QList>
#include <QString>

namespace morvane {

// Block id → mark. Removed blocks attach to the nearest surviving block before them, in their
// order at the fixation; those before the first survivor go to it as `removedBefore`. A changed
// block keeps its `modified` mark when removals attach to it as well.
QHash<QString, BlockChangeMark> blockMarks(const QList<WorkingChange> &changes);

// Chapter id → kind of its change; a later change of the same chapter wins.
QHash<QString, WorkingChangeKind> documentKinds(const QList<WorkingChange> &changes);

} // namespace morvane
