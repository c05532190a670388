// The order in which uncommitted changes are listed: by the chapter's position in the book;
// changes of chapters outside the order, and changes that are not a chapter, after all others;
// ties by chapter id.
#pragma once

#include "features/project/domain/working_change.h"

#include <QList>
#include <QStringList>

namespace morvane {

QList<WorkingChange> sortedWorkingChanges(QList<WorkingChange> changes, const QStringList &order);

} // namespace morvane
