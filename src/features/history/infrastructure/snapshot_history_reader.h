// Lists the snapshots of a working folder's history, newest first, with the chapters each one
// changed, its word delta and its named version. Snapshots in the history cache are taken as
// they are; only new commits are measured, and the cache is rewritten when anything changed.
#pragma once

#include "features/history/domain/git_snapshot.h"

#include <QList>
#include <QString>

namespace morvane::history {

QList<GitSnapshot> readHistory(const QString &folder);

} // namespace morvane::history
