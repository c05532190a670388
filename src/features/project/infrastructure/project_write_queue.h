// The one order in which a working folder is written and sealed: chapter writes and packings of a
// folder run one after another, never side by side, so a packing never reads a half-written
// file. A packing requested while another one still waits to start joins it instead of queueing
// a second one; it reads the folder only when it starts, so it seals the newest state. Also keeps
// the folder's sealed history between packings. Used on the UI thread only.
#pragma once

#include "features/project/infrastructure/sealed_content.h"
#include "features/project/infrastructure/sealed_history.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class QPromise;

namespace morvane {

class SharedOutcome;

class ProjectWriteQueue : public QObject
{
    Q_OBJECT

public:
    // The queue of `folder` (by its canonical path), made on first use. Queues live as long as
    // the process; they are small, and a queue with work in flight must never go away.
    static ProjectWriteQueue &of(const QString &folder);

    // Runs `work` in a one-shot worker named `workerName` once everything queued before it has
    // finished. The future carries the work's failure; a failure does not stop the queue.
    QFuture<void> enqueue(const QString &workerName, std::function<void()> work);
    // Calls `start` on the UI thread at the job's turn and holds the queue until its future ends.
    // A job queued behind a packing that has not started means that packing can no longer
    // serve later requests (they expect to see what the job writes).
    QFuture<void> enqueueStarted(std::function<QFuture<void>()> start);
    // The packing into `projectFile` itself, which stays joinable until it starts.
    QFuture<void> enqueuePacking(const QString &projectFile, std::function<QFuture<void>()> start);
    // Completes once everything queued so far has finished.
    QFuture<void> whenIdle();

    // Counts `operation` (a repository operation on the folder) until it ends: it may still put
    // writes into the queue after the ones it has put there so far have finished, so an empty
    // queue alone does not mean the folder is done with.
    void track(const QFuture<void> &operation);
    // Completes once every tracked operation has ended and nothing is queued or running.
    QFuture<void> whenSettled();

    // Whether the last packing of the folder failed: the folder then holds text the project file
    // lacks. Any later packing that succeeds clears it.
    bool lastPackingFailed() const { return m_lastPackingFailed; }

    // For tests: while held, queued jobs wait to start, so that a race is played out in order.
    void hold();
    void release();
    // For tests: a job waits to start only because the queue is held; release() starts it at once.
    bool holdsBack() const { return m_held && !m_running && !m_jobs.isEmpty(); }

    // The packing into `projectFile` that has not begun reading the folder yet, if any.
    std::shared_ptr<SharedOutcome> joinablePack(const QString &projectFile) const;
    void setJoinablePack(const QString &projectFile, std::shared_ptr<SharedOutcome> pack);
    void clearJoinablePack(const QString &projectFile);

    const SealedHistory &sealedHistory() const { return m_sealedHistory; }
    void setSealedHistory(const SealedHistory &history) { m_sealedHistory = history; }
    // The history section as the project file held it, carried unchanged while the folder's own
    // history could not be restored.
    const SealedHistory &pinnedHistory() const { return m_pinnedHistory; }
    void setPinnedHistory(const SealedHistory &history) { m_pinnedHistory = history; }
    // The content archive of the last packing, whose unchanged entries the next one copies.
    const SealedContent &sealedContent() const { return m_sealedContent; }
    void setSealedContent(const SealedContent &content) { m_sealedContent = content; }
    // Runs `work` on a worker a little after the save now being reported has reached whoever
    // waits for it, together with the rest of that save's tidying up: a worker started at once
    // would share the reporting thread's processor and hold the report up. The queue is not
    // settled before it has run.
    void afterReport(std::function<void()> work);
    // Closes `file`, which a packing replaced, after the report of the save that replaced it.
    void freeReplacedFile(const std::shared_ptr<KeptFile> &file);
    // Drops what is kept between packings, the open project file and the watch on the folder
    // among them: the folder is closed.
    void releaseKept();

private:
    explicit ProjectWriteQueue(QString folder, QObject *parent = nullptr);

    struct Job
    {
        std::function<QFuture<void>()> start;
        std::shared_ptr<QPromise<void>> done;
    };

    QFuture<void> append(std::function<QFuture<void>()> start);
    void pump();
    void finish(const std::shared_ptr<QPromise<void>> &done, QFuture<void> result);
    void settleWaiters();
    void setLastPackingFailed(bool failed, const QString &projectFile);

    QString m_folder;
    QList<Job> m_jobs;
    bool m_running = false;
    bool m_held = false;
    bool m_lastPackingFailed = false;
    int m_trackedOperations = 0;
    QList<std::shared_ptr<QPromise<void>>> m_settleWaiters;
    QList<std::function<void()>> m_afterReport;
    QString m_joinableTarget;
    std::shared_ptr<SharedOutcome> m_joinablePack;
    SealedHistory m_sealedHistory;
    SealedHistory m_pinnedHistory;
    SealedContent m_sealedContent;
};

} // namespace morvane
