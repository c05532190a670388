#include "features/project/infrastructure/project_write_queue.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/shared_outcome.h"
#include "core/base/window_thread.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QTimer>

#include <utility>

namespace morvane {
namespace {

// Milliseconds from a save's report to its tidying up: long enough for the report to reach
// whoever waits for it, short beside the seconds between saves.
constexpr int kAfterReportDelayMs = 20;

} // namespace

ProjectWriteQueue::ProjectWriteQueue(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{ }

ProjectWriteQueue &ProjectWriteQueue::of(const QString &folder)
{
    // Unlocked, and each queue is an object of the window thread.
    expectWindowThread("ProjectWriteQueue::of");
    static QHash<QString, ProjectWriteQueue *> queues;
    const QString key = WorkspaceHistoryRestore::canonicalPath(folder);
    ProjectWriteQueue *&queue = queues[key];
    if (!queue)
        queue = new ProjectWriteQueue(key);
    return *queue;
}

QFuture<void> ProjectWriteQueue::enqueue(const QString &workerName, std::function<void()> work)
{
    return enqueueStarted(
        [workerName, work = std::move(work)] { return runWorker(workerName, work); });
}

QFuture<void> ProjectWriteQueue::enqueueStarted(std::function<QFuture<void>()> start)
{
    m_joinableTarget.clear();
    m_joinablePack.reset();
    return append(std::move(start));
}

QFuture<void> ProjectWriteQueue::enqueuePacking(
    const QString &projectFile, std::function<QFuture<void>()> start)
{
    return append([this, projectFile, start = std::move(start)] {
        QFuture<void> packing;
        try {
            packing = start();
        } catch (...) {
            setLastPackingFailed(true, projectFile);
            throw;
        }
        return deliveredTo(this, packing).andThen([this, projectFile](QFuture<void> packed) {
            try {
                packed.waitForFinished();
            } catch (...) {
                setLastPackingFailed(true, projectFile);
                throw;
            }
            setLastPackingFailed(false, projectFile);
        });
    });
}

QFuture<void> ProjectWriteQueue::append(std::function<QFuture<void>()> start)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_jobs.append({ std::move(start), done });
    pump();
    return done->future();
}

QFuture<void> ProjectWriteQueue::whenIdle()
{
    return append([] {
        QPromise<void> nothing;
        nothing.start();
        nothing.finish();
        return nothing.future();
    });
}

void ProjectWriteQueue::setLastPackingFailed(bool failed, const QString &projectFile)
{
    if (failed == m_lastPackingFailed)
        return;
    m_lastPackingFailed = failed;
    // Kept beside the folder as well, so that a later start never removes it either, and an
    // opening of the same book offers its text back.
    WorkingFolderMarks::setUnsaved(m_folder, failed, projectFile);
}

void ProjectWriteQueue::track(const QFuture<void> &operation)
{
    if (operation.isFinished())
        return;
    ++m_trackedOperations;
    // A watcher, not a continuation: the operation's one continuation belongs to its caller.
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        --m_trackedOperations;
        settleWaiters();
    });
    watcher->setFuture(operation);
}

QFuture<void> ProjectWriteQueue::whenSettled()
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_settleWaiters.append(waiter);
    settleWaiters();
    return waiter->future();
}

void ProjectWriteQueue::settleWaiters()
{
    if (m_trackedOperations > 0 || m_running || !m_jobs.isEmpty())
        return;
    for (const auto &waiter : std::exchange(m_settleWaiters, {}))
        waiter->finish();
}

void ProjectWriteQueue::hold()
{
    m_held = true;
}

void ProjectWriteQueue::release()
{
    m_held = false;
    pump();
}

void ProjectWriteQueue::pump()
{
    if (m_running || m_held || m_jobs.isEmpty())
        return;
    Job job = m_jobs.takeFirst();
    m_running = true;
    QFuture<void> started;
    try {
        started = job.start();
    } catch (...) {
        QPromise<void> failed;
        failed.start();
        failed.setException(std::current_exception());
        failed.finish();
        started = failed.future();
    }
    // Whatever its outcome, a cancellation too: a job that never finished its turn would hold
    // every write behind it.
    deliveredTo(this, started).andFinally([this, done = job.done](QFuture<void> result) {
        finish(done, result);
    });
}

void ProjectWriteQueue::finish(const std::shared_ptr<QPromise<void>> &done, QFuture<void> result)
{
    try {
        result.waitForFinished();
        if (result.isCanceled())
            done->future().cancel();
    } catch (...) {
        done->setException(std::current_exception());
    }
    done->finish();
    m_running = false;
    pump();
    settleWaiters();
}

std::shared_ptr<SharedOutcome> ProjectWriteQueue::joinablePack(const QString &projectFile) const
{
    if (m_joinableTarget.isEmpty() || m_joinableTarget != projectFile)
        return nullptr;
    return m_joinablePack;
}

void ProjectWriteQueue::setJoinablePack(const QString &projectFile,
                                        std::shared_ptr<SharedOutcome> pack)
{
    m_joinableTarget = projectFile;
    m_joinablePack = std::move(pack);
}

void ProjectWriteQueue::clearJoinablePack(const QString &projectFile)
{
    if (m_joinableTarget == projectFile) {
        m_joinableTarget.clear();
        m_joinablePack.reset();
    }
}

void ProjectWriteQueue::afterReport(std::function<void()> work)
{
    m_afterReport.append(std::move(work));
    if (m_afterReport.size() > 1)
        return;
    // Counted as an operation on the folder, without a watcher of its own: it is one more
    // object on the window thread, which the report itself would wait for.
    ++m_trackedOperations;
    QTimer::singleShot(kAfterReportDelayMs, this, [this] {
        runWorker(QStringLiteral("morvane-after-save"),
            [this, jobs = std::exchange(m_afterReport, {})] {
                for (const std::function<void()> &job : jobs)
                    job();
                QMetaObject::invokeMethod(this, [this] {
                    --m_trackedOperations;
                    settleWaiters();
                });
            });
    });
}

void ProjectWriteQueue::freeReplacedFile(const std::shared_ptr<KeptFile> &file)
{
    if (file)
        afterReport([file] { file->close(); });
}

void ProjectWriteQueue::releaseKept()
{
    m_sealedHistory = {};
    m_pinnedHistory = {};
    m_sealedContent = {};
}

} // namespace morvane
