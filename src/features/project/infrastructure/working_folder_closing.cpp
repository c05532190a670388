#include "features/project/infrastructure/working_folder_closing.h"

#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>

namespace morvane {
namespace {

void removeNow(const QString &folder)
{
    ProjectWriteQueue &queue = ProjectWriteQueue::of(folder);
    if (queue.lastPackingFailed()) {
        // The folder stays for its text, but nothing packs it any more: the project file it held
        // open and its watch go.
        queue.releaseKept();
        const QString message = QStringLiteral(
            "Последнее сохранение не удалось, поэтому рабочая папка проекта с несохранённым "
            "текстом оставлена: %1")
                                    .arg(QDir::toNativeSeparators(folder));
        qCWarning(lcProject).noquote() << message;
        throw MorvaneException(message);
    }
    try {
        ProjectWorkspace::removeFolder(folder);
    } catch (const std::exception &e) {
        qCWarning(lcProject).noquote()
            << QStringLiteral("Не удалось удалить рабочую папку: ") + QString::fromLocal8Bit(e.what());
    }
    WorkspaceHistoryRestore::forget(folder);
    history::forgetCountedVersions();
}

} // namespace

QFuture<void> closeWorkingFolder(const QString &folder, QObject *context)
{
    // A gathering of the history under way ends, and the file is packed with it, before the
    // folder goes: the book is left in the background, and its file keeps the history compact.
    // A failed restore still ends the wait: the folder goes either way.
    return deliveredTo(context, WorkspaceHistoryRestore::whenReady(folder))
        .ifFailed([] {})
        .andThen([folder](QFuture<void>) { return ProjectWriteQueue::of(folder).whenSettled(); })
        .ifFailed([] {})
        .andThen([folder](QFuture<void>) { removeNow(folder); });
}

QString closeWorkingFolderAtQuit(const QString &folder)
{
    // Packing a long history takes seconds that a quitting program does not wait for; the file
    // holds it loose meanwhile, which loses nothing.
    history::GatheringTurn::stop(folder);
    QObject context;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QFuture<void> closed = closeWorkingFolder(folder, &context);
    watcher.setFuture(closed);
    if (!closed.isFinished())
        loop.exec();
    try {
        closed.waitForFinished();
    } catch (const MorvaneException &e) {
        return e.message();
    }
    return {};
}

} // namespace morvane
