/*
 * Keeps, per working folder, the future of its running or failed restore and hands each caller a
 * separate future with the same outcome. registerTask stores the task and watches it; when it
 * ends, the watcher settles the promises whenReady handed out meanwhile and drops the entry on
 * success. A failed entry stays for whenReady and hasFailed to report until it is replaced or
 * forgotten. The table has no lock: access goes through restoreRegistry, which expects the window
 * thread.
 */
#include "features/project/infrastructure/workspace_history_restore.h"

#include "core/base/morvane_exception.h"
#include "core/base/window_thread.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>

namespace morvane {
namespace {

using Waiters = QList<std::shared_ptr<QPromise<void>>>;

struct Entry
{
    QFuture<void> task;
    quint64 generation = 0;
    // Each waiter has a future of its own: a QFuture keeps only one continuation, so handing out
    // the task itself would let a later waiter silently replace an earlier one's (and its owner's).
    std::shared_ptr<Waiters> waiters;
};

struct RestoreRegistry
{
    QHash<QString, Entry> entries;
    quint64 nextGeneration = 1;
    // Watchers live here and report on the UI thread.
    QObject context;
};

RestoreRegistry &restoreRegistry()
{
    expectWindowThread("WorkspaceHistoryRestore");
    static RestoreRegistry instance;
    return instance;
}

// Waiting blocks on an unfinished future, so callers ask only once it has finished. A task
// cancelled without an exception would pass as success; it is given an error here.
std::exception_ptr failureOf(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    if (future.isCanceled()) {
        return std::make_exception_ptr(MorvaneException(
            QStringLiteral("Восстановление истории версий было прервано.")));
    }
    return nullptr;
}

void settle(QPromise<void> &promise, const std::exception_ptr &failure)
{
    if (failure)
        promise.setException(failure);
    promise.finish();
}

// Gives the caller a fresh future, leaving the finished task's single continuation untouched.
QFuture<void> settledLike(const QFuture<void> &task)
{
    QPromise<void> promise;
    promise.start();
    settle(promise, failureOf(task));
    return promise.future();
}

} // namespace

QString WorkspaceHistoryRestore::canonicalPath(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void WorkspaceHistoryRestore::registerTask(const QString &folder, QFuture<void> task)
{
    RestoreRegistry &r = restoreRegistry();
    const QString key = canonicalPath(folder);
    const quint64 generation = r.nextGeneration++;
    auto waiters = std::make_shared<Waiters>();
    r.entries.insert(key, Entry { task, generation, waiters });

    // A watcher rather than a continuation, so that the task's own continuation stays its owner's.
    auto *watcher = new QFutureWatcher<void>(&r.context);
    // The lambda holds this task's own waiters, so they are settled even if the entry was replaced
    // or forgotten meanwhile.
    QObject::connect(watcher, &QFutureWatcherBase::finished, &r.context,
        [watcher, task, key, generation, waiters] {
            watcher->deleteLater();
            const std::exception_ptr failure = failureOf(task);
            for (const auto &waiter : std::as_const(*waiters))
                settle(*waiter, failure);
            waiters->clear();
            RestoreRegistry &r = restoreRegistry();
            // With restore 1 replaced by restore 2 on the same folder, the end of 1 finds
            // generation 2 and leaves the newer entry in place.
            const auto found = r.entries.constFind(key);
            if (!failure && found != r.entries.cend() && found->generation == generation)
                r.entries.remove(key);
        });
    // Set after connecting, so that the end of an already finished task is not missed.
    watcher->setFuture(task);
}

QFuture<void> WorkspaceHistoryRestore::whenReady(const QString &folder)
{
    const auto found = restoreRegistry().entries.constFind(canonicalPath(folder));
    if (found == restoreRegistry().entries.cend()) {
        QPromise<void> ready;
        ready.start();
        ready.finish();
        return ready.future();
    }
    if (found->task.isFinished())
        return settledLike(found->task);
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    found->waiters->append(waiter);
    return waiter->future();
}

bool WorkspaceHistoryRestore::hasFailed(const QString &folder)
{
    const auto found = restoreRegistry().entries.constFind(canonicalPath(folder));
    return found != restoreRegistry().entries.cend() && found->task.isFinished()
        && failureOf(found->task) != nullptr;
}

void WorkspaceHistoryRestore::forget(const QString &folder)
{
    restoreRegistry().entries.remove(canonicalPath(folder));
}

} // namespace morvane
