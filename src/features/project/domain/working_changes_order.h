// The order in which uncommitted changes are listed: by the chapter's position in the book;
// changes of chapters outside the order, and changes that are not a chapter, after all others;
// ties by chapter id. And what the order tells of a chapter whose file is gone.
#pragma once

#include "features/project/domain/working_change.h"

#include <QList>
#include <QStringList>

namespace morvane {

QList<WorkingChange> sortedWorkingChanges(QList<WorkingChange> changes, const QStringList &order);

// A chapter whose file is gone while the book still lists it was not deleted: it is a chapter
// that cannot be read, and its change says so.
QList<WorkingChange> missingChaptersMarked(QList<WorkingChange> changes, const QStringList &order);

} // namespace morvane
