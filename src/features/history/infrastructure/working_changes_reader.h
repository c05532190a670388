// The uncommitted changes of a working folder against the last snapshot: one change per history
// file that differs, and for a chapter which blocks were added or changed and what the changed
// and removed blocks were before. Only the changed files are decoded, never the whole book.
#pragma once

#include "features/project/domain/working_change.h"

#include <QList>
#include <QString>

namespace morvane::history {

QList<WorkingChange> readWorkingChanges(const QString &folder);

} // namespace morvane::history
