// A future's outcome handed over on the thread of the object that goes on with it, and only while
// that object lives. Qt 6.4's QFuture::then(context, ...) asks whether the context is there on the
// worker's thread and then posts to it: a context removed between the two is posted to after its
// removal, and its continuation may run on a dead object. Here Qt's own watcher, which lives on the
// context's thread, hands the finish over, and whether the context is still there is asked on its
// own thread, where the answer holds.
//
// Promises of deliveredTo(context, future):
// - the returned future finishes like `future` (its results, its failure, its cancellation), on
//   `context`'s thread, while `context` is there; continuations attached to it with a plain
//   .then(...) or .onFailed(...) run there and then;
// - once `context` is gone the returned future is cancelled on that thread, after the removal has
//   ended: its .then(...) continuations never run, nor does .onCanceled(context, ...); a null
//   `context` cancels it at once;
// - a `future` that finishes on `context`'s thread, or had finished when it was asked for there,
//   is handed over at once, without a turn of the event loop, as QFuture::then(context, ...) does;
// - it takes `future`'s one continuation (a second .then() on a QFuture replaces the first), as
//   .then() would: a future shared by several callers goes through ownCopyOf (background.h).
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace morvane {
namespace detail {

// Whether the handing over may take the watched future's one continuation.
enum class WatchedContinuation { taken, leftAlone };

// Calls `deliver` on `context`'s thread once `watched` has finished, unless `context` is gone by
// then; `deliver` is let go on that thread either way, never inside `context`'s removal.
void deliverOnThreadOf(QObject *context, const QFuture<void> &watched,
    std::function<void()> deliver, WatchedContinuation continuation);

// Gives `promise` the outcome of the finished `done`, and finishes it.
template <typename T> void settleLike(QPromise<T> &promise, QFuture<T> done)
{
    try {
        done.waitForFinished(); // rethrows the failure
        if constexpr (!std::is_void_v<T>) {
            for (int index = 0; index < done.resultCount(); ++index)
                promise.addResult(done.resultAt(index));
        }
        if (done.isCanceled())
            promise.future().cancel();
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

template <typename T>
QFuture<T> handOver(QObject *context, const QFuture<T> &future, WatchedContinuation continuation)
{
    // Let go unfinished (its context gone), the promise cancels its future.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> delivered = promise->future();
    deliverOnThreadOf(
        context, QFuture<void>(future), [promise, future] { settleLike(*promise, future); },
        continuation);
    return delivered;
}

} // namespace detail

template <typename T> QFuture<T> deliveredTo(QObject *context, const QFuture<T> &future)
{
    return detail::handOver(context, future, detail::WatchedContinuation::taken);
}

} // namespace morvane
