// Named one-shot background workers over plain values, and "after the next frame" on the UI
// thread. A worker never touches a QObject of the UI thread: it takes values and returns a value;
// the caller picks the result up on its own thread through deliveredTo (delivered_to.h).
#pragma once

#include "core/base/delivered_to.h"
#include "core/base/window_thread.h"
#include "core/base/worker_pools.h"

#include <QException>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace morvane {

// Carries a worker's exception across threads, so that QFuture::result() on the receiving side
// rethrows the original exception (a MorvaneException keeps its Russian message).
class WorkerFailure : public QException
{
public:
    explicit WorkerFailure(std::exception_ptr error)
        : m_error(std::move(error))
    { }
    void raise() const override { std::rethrow_exception(m_error); }
    WorkerFailure *clone() const override { return new WorkerFailure(*this); }
    std::exception_ptr error() const { return m_error; }

private:
    std::exception_ptr m_error;
};

// Gives the calling thread `name` where the system shows it (debuggers, crash reports, `top -H`),
// without the "morvane-" prefix and cut to the 15 bytes the system keeps. Its QThread object is
// left alone: a pool thread's belongs to the thread that started it, and is not to be changed from
// here. The window thread (the main one) is never renamed: it runs a worker's task only when it
// waited for that task (QFuture::waitForFinished takes a queued task from its pool), which is
// logged, since the window thread waits on nothing of the kind.
void nameCurrentThread(const QString &name);

// Runs `work` once on `pool` under `name` (see nameCurrentThread). A pool of the caller's keeps
// work that would take every thread of the workers' pool from the workers the window waits for.
template <typename Work>
auto runWorkerOn(QThreadPool *pool, const QString &name, Work work)
    -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run(
        pool, [name, work = std::move(work), counted = CountedWorker()]() mutable -> Result {
            nameCurrentThread(name);
            try {
                return work();
            } catch (const QException &) {
                throw;
            } catch (...) {
                throw WorkerFailure(std::current_exception());
            }
        });
}

// The pool of the program's one-shot workers, Qt's own number of threads. Qt's shared pool is
// left to the painting: the raster engine splits a large fill (a sheet's shadow, a translucent
// layer) over that pool and the window thread waits for the pieces, so a worker holding one of
// its threads (a dictionary being read, a history counted) held the frame as long.
QThreadPool *workerPool();

// Runs `work` once on workerPool() under `name`.
template <typename Work>
auto runWorker(const QString &name, Work work) -> QFuture<std::invoke_result_t<Work>>
{
    return runWorkerOn(workerPool(), name, std::move(work));
}

// Five steps below the window thread give it three times a worker's share of a core it shares
// with one; on a machine kept busy by other programs a book still opens at about the speed it
// would unlowered, where ten steps took twice as long.
inline constexpr int kWorkerBelowWindow = 5;

// Puts the calling thread `steps` nice values below the window thread for the system's
// scheduler: on a machine whose cores are all busy, the window thread is given a core first, and
// this thread takes what is left. Only for threads of a pool of the caller's own: a thread of the
// shared pool or of the workers' pool would stay lowered for the painting and the saves that run
// on it later, so it is left as it is, and so is the window thread (the main one).
void lowerCurrentThread(int steps = kWorkerBelowWindow);

// The pool of the long work the window must never wait behind while it goes on: reading and
// planning every chapter of a book, and what goes through the whole book as it is shown (its
// search index, the cast's mentions). Its threads run lowered (see lowerCurrentThread), so a book
// opening on a two-processor machine takes the processors the window leaves, and the workers'
// pool stays free for the saves. As many threads as processors: lowered, they take nothing the
// window wants.
QThreadPool *lowPriorityPool();

// Runs `work` once on lowPriorityPool() under `name`, on a lowered thread.
template <typename Work>
auto runLowPriorityWorker(const QString &name, Work work) -> QFuture<std::invoke_result_t<Work>>
{
    return runWorkerOn(lowPriorityPool(), name, [work = std::move(work)]() mutable {
        lowerCurrentThread();
        return work();
    });
}

// Lets `value` go on a low-priority worker: the last hold of a large structure (a whole book's
// chapters, a scan of it) is freed there, where freeing it takes no turn of the window. What the
// caller shares with it stays; only what `value` alone held goes with it. Off the window thread,
// or once the program is ending, it goes here and then: no worker is started that the end would
// wait for, and a worker needs no other.
template <typename T> void letGoOnWorker(T value)
{
    // Moved into the task, not copied: a copy would leave the caller a hold of its own, and
    // whichever let go last, this turn of the window or the worker, would free it.
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if (!onWindowThread() || workersClosing())
        return;
    runLowPriorityWorker(QStringLiteral("morvane-let-go"),
        [kept = std::move(value)]() mutable { const T gone = std::move(kept); });
}

// Calls `fn` on `context`'s thread once the events posted before it were handled: later in this
// turn of the event loop, which says nothing of a frame drawn (core/ui/frame_drawn.h waits for
// one). Nothing happens if `context` is gone by then.
void afterPostedEvents(QObject *context, std::function<void()> fn);

// Finished on `context`'s thread once the events posted before it were handled, as
// afterPostedEvents calls (a sheet's reply just posted, a section's content just laid out).
// Cancelled when `context` goes first.
Delivered<void> postedEventsHandled(QObject *context);

// Finished on `context`'s thread in the window's next turn: after the input and timers that wait
// now, not only after the posted events. Cancelled when `context` goes first.
Delivered<void> nextWindowTurn(QObject *context);

} // namespace morvane
