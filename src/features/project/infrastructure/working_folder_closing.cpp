#include "features/project/infrastructure/working_folder_closing.h"

#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QObject>

namespace morvane {
namespace {

void removeNow(const QString &folder)
{
    try {
        ProjectWorkspace::removeFolder(folder);
    } catch (const std::exception &e) {
        qCWarning(lcProject).noquote()
            << QStringLiteral("Не удалось удалить рабочую папку: ") + QString::fromLocal8Bit(e.what());
    }
    WorkspaceHistoryRestore::forget(folder);
}

} // namespace

QFuture<void> closeWorkingFolder(const QString &folder, QObject *context)
{
    // A failed restore still ends the wait: the folder goes either way.
    return WorkspaceHistoryRestore::whenReady(folder)
        .onFailed(context, [] { })
        .then(context, [folder](QFuture<void>) { return ProjectWriteQueue::of(folder).whenIdle(); })
        .unwrap()
        .onFailed(context, [] { })
        .then(context, [folder](QFuture<void>) { removeNow(folder); });
}

void removeIdleWorkingFolder(const QString &folder)
{
    if (!ProjectWriteQueue::of(folder).whenIdle().isFinished())
        return;
    removeNow(folder);
}

} // namespace morvane
