// One queue of history operations per working folder, for the whole process: an operation starts
// only after the one before it on the same folder has ended (whatever its outcome) and after the
// future it was given to wait for (the folder's history-restore gate) has completed; it then runs
// in a named one-shot worker. No thread ever blocks waiting for its turn.
//
// The gate is watched, never given a continuation: a QFuture holds a single continuation, and
// the gate's owner may have attached its own.
#pragma once

#include "core/base/background.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace morvane {

class GitOperationQueue
{
public:
    static GitOperationQueue &shared();

    // Queues `work` on `folder`, to start once `gate` has completed as well; a failed gate fails
    // the operation with the same error. Called on the UI thread.
    template<typename Result>
    QFuture<Result> enqueue(const QString &folder, const QFuture<void> &gate,
                            const QString &workerName, std::function<Result()> work);

    // Queues `start` as enqueue queues its work, for an operation whose result is made after its
    // turn: `start` runs in the turn, on the worker, with the promise of the returned future,
    // which it, or the workers it starts, finishes later; the turn ends when `start` returns. A
    // failed gate, or a failure `start` lets out, fails the future. Called on the UI thread.
    template <typename Result>
    QFuture<Result> enqueueStarting(const QString &folder, const QFuture<void> &gate,
        const QString &workerName,
        std::function<void(const std::shared_ptr<QPromise<Result>> &)> start);

    // Runs `work` on `pool` once `gate` has completed, beside the folder's queued operations
    // rather than in their turn: for work that only adds to a repository and reads objects, which
    // never change. A failed gate fails it with the same error. Called on the UI thread.
    template <typename Result>
    static QFuture<Result> runBeside(const QFuture<void> &gate, QThreadPool *pool,
        const QString &workerName, std::function<Result()> work);

    // The folder under which operations are serialised: absolute and normalised.
    static QString queueKey(const QString &folder);

private:
    struct Operation
    {
        // Starts the worker that runs the operation and then calls `done`, on that worker.
        std::function<void(std::function<void()> done)> run;
        std::function<void(std::exception_ptr)> fail;
        bool gateOpen = false;
        std::exception_ptr gateError;
        bool started = false;
    };
    using OperationPtr = std::shared_ptr<Operation>;

    // Calls `open` with the gate's failure (none when it succeeded) once it has completed.
    static void afterGate(const QFuture<void> &gate, std::function<void(std::exception_ptr)> open);
    void submit(const QString &key, const OperationPtr &operation, const QFuture<void> &gate);
    void openGate(const QString &key, const OperationPtr &operation, std::exception_ptr error);
    void finishTurn(const QString &key);
    void launch(const QString &key, const OperationPtr &operation);

    QMutex m_mutex;
    QHash<QString, std::deque<OperationPtr>> m_queues;
};

// Runs `work` and hands its result, or its failure, to `promise`, and ends it: on the worker that
// runs it, so that nothing is chained on the worker's future.
template <typename Result>
void settleFrom(QPromise<Result> &promise, const std::function<Result()> &work)
{
    try {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            promise.addResult(work());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

template<typename Result>
QFuture<Result> GitOperationQueue::enqueue(const QString &folder, const QFuture<void> &gate,
                                           const QString &workerName, std::function<Result()> work)
{
    return enqueueStarting<Result>(folder, gate, workerName,
        [work = std::move(work)](const std::shared_ptr<QPromise<Result>> &promise) {
            settleFrom(*promise, work);
        });
}

template <typename Result>
QFuture<Result> GitOperationQueue::enqueueStarting(const QString &folder,
    const QFuture<void> &gate, const QString &workerName,
    std::function<void(const std::shared_ptr<QPromise<Result>> &)> start)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> result = promise->future();

    auto operation = std::make_shared<Operation>();
    operation->fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    // One task runs the operation and hands the folder's turn on: the next operation is started
    // from this worker, outside the queue's lock.
    operation->run = [promise, workerName, start = std::move(start)](std::function<void()> done) {
        runWorker(workerName, [promise, start, done] {
            try {
                start(promise);
            } catch (...) {
                // Ignored by a promise `start` has finished already.
                promise->setException(std::current_exception());
                promise->finish();
            }
            done();
        });
    };
    submit(queueKey(folder), operation, gate);
    return result;
}

template <typename Result>
QFuture<Result> GitOperationQueue::runBeside(const QFuture<void> &gate, QThreadPool *pool,
    const QString &workerName, std::function<Result()> work)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> result = promise->future();
    afterGate(gate, [promise, pool, workerName, work = std::move(work)](std::exception_ptr error) {
        if (error) {
            promise->setException(error);
            promise->finish();
            return;
        }
        runWorkerOn(pool, workerName, [promise, work] { settleFrom(*promise, work); });
    });
    return result;
}

} // namespace morvane
