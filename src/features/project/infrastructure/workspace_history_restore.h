// The history-restore gate. After an open, the history section is unpacked into the working
// folder in the background; until it is back, nothing may touch ".git" or seal the folder, or the
// history would be lost from the project file. Every packing and every history operation of a
// folder waits for whenReady(folder) first. Used on the UI thread only.
#pragma once

#include <QFuture>
#include <QString>

namespace morvane {

class WorkspaceHistoryRestore
{
public:
    // Stores `task` as the pending restore of `folder`, replacing an older one. A task that
    // succeeds is forgotten; one that fails stays, so that every later waiter sees its error and
    // nothing builds a new history over the missing one, until the folder registers again or is
    // forgotten.
    static void registerTask(const QString &folder, QFuture<void> task);

    // Completes when the task registered for `folder` has completed, carrying its failure; at once
    // when none is registered.
    static QFuture<void> whenReady(const QString &folder);

    // True while the last restore of `folder` has failed (its history is not in the folder).
    static bool hasFailed(const QString &folder);

    // Drops whatever is registered for `folder` (its working folder is being removed).
    static void forget(const QString &folder);

    // Absolute, with "." segments and trailing separators gone: the key of every per-folder table.
    static QString canonicalPath(const QString &folder);
};

} // namespace morvane
