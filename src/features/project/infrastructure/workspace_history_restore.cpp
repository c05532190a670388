#include "features/project/infrastructure/workspace_history_restore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QThread>

namespace morvane {
namespace {

struct Registry
{
    QHash<QString, QFuture<void>> tasks;
    QHash<QString, quint64> generations;
    quint64 nextGeneration = 1;
    // Continuations come back to the UI thread through this object.
    QObject context;
};

Registry &registry()
{
    Q_ASSERT(!QCoreApplication::instance()
        || QThread::currentThread() == QCoreApplication::instance()->thread());
    static Registry instance;
    return instance;
}

bool failed(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return true;
    }
    return future.isCanceled();
}

} // namespace

QString WorkspaceHistoryRestore::canonicalPath(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void WorkspaceHistoryRestore::registerTask(const QString &folder, QFuture<void> task)
{
    Registry &r = registry();
    const QString key = canonicalPath(folder);
    const quint64 generation = r.nextGeneration++;
    r.tasks.insert(key, task);
    r.generations.insert(key, generation);
    task.then(&r.context, [key, generation](QFuture<void> done) {
        Registry &r = registry();
        if (r.generations.value(key) != generation || failed(done))
            return;
        r.tasks.remove(key);
        r.generations.remove(key);
    });
}

QFuture<void> WorkspaceHistoryRestore::whenReady(const QString &folder)
{
    const auto found = registry().tasks.constFind(canonicalPath(folder));
    if (found != registry().tasks.cend())
        return *found;
    QPromise<void> ready;
    ready.start();
    ready.finish();
    return ready.future();
}

bool WorkspaceHistoryRestore::hasFailed(const QString &folder)
{
    const auto found = registry().tasks.constFind(canonicalPath(folder));
    return found != registry().tasks.cend() && found->isFinished() && failed(*found);
}

void WorkspaceHistoryRestore::forget(const QString &folder)
{
    const QString key = canonicalPath(folder);
    registry().tasks.remove(key);
    registry().generations.remove(key);
}

} // namespace morvane
