// The program's one way to go on when work done elsewhere finishes: a future's outcome handed over
// on the thread of the object that goes on with it, and only while that object lives, with the
// steps that follow chained on it.
//
// Nothing here attaches a continuation to a future. Qt 6.4.2 runs a continuation twice when it is
// attached (then, onFailed, onCanceled, unwrap, whenAll, whenAny) just as another thread finishes
// the future: setContinuation finds it finished, runs it and stores it all the same, and the
// finishing thread then runs what is stored; the second run finds its promise moved away and
// crashes, or does the step twice. Qt's own QFutureWatcher, which lives on the context's thread, is
// told of a finish once, under the future's lock: it hands the finish over, and whether the
// context is still there is asked on its own thread, where the answer holds. The steps chained on
// a delivered future are called by this code itself, on that thread.
//
// Promises of deliveredTo(context, future) and of every step chained on what it returns:
// 1. the outcome (the results, the failure, the cancellation) arrives on `context`'s thread,
//    while `context` is there, once;
// 2. once `context` is gone, no step runs: the delivered future and those of the steps are
//    cancelled on that thread after the removal has ended; a null `context` cancels at once;
// 3. a future that had finished when it is delivered on `context`'s thread is handed over at
//    once, and a step runs as soon as the one before it has ended, without a turn of the event
//    loop; a future finished elsewhere arrives a turn later, with the watcher's event;
// 4. any number of callers may deliver one future: nothing is attached to it;
// 5. any thread may chain steps on a Delivered, and settle or let go of a DeliveredPromise: what
//    follows is handed to the context's thread as a future finished elsewhere is (a turn later),
//    and the other thread never touches the context, which may go meanwhile. The watcher that
//    hands it over is set on the context's thread. Only naming a context from another thread
//    (deliveredTo, deliveredAllTo, a DeliveredPromise's making) asks the caller to hold it there
//    for that call; the context's thread must outlive the chain (the window thread does);
// 6. a DeliveredPromise let go unsettled cancels its future on the context's thread after its
//    removal has ended, never inside it: one that is a member of its context, or one let go on a
//    worker, runs no step there; once the context is gone, none at all (2). One settled keeps
//    that outcome wherever it is let go, even before the outcome has reached the context's thread.
//
// The steps, all run on `context`'s thread:
// - andThen(step): `step` takes the value (or nothing, for a future without one) and runs on
//   success; or it takes the finished QFuture<T> and runs on success and on failure. It never runs
//   on a cancellation, which goes on to the next step. What it returns is the next value; a
//   QFuture or a Delivered it returns is waited for, and its outcome is the next one.
// - ifFailed(handler): runs on a failure, of the type its argument names if it takes one, and
//   returns the value that stands in; a success or a cancellation goes on as it is.
// - ifCanceled(handler): runs on a cancellation without a failure, and returns the value that
//   stands in.
// - andFinally(step): runs whatever the outcome, taking the finished QFuture<T> or nothing; what it
//   returns is the next value, as with andThen.
// A step that throws fails the step after it.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvane {

template <typename T> class Delivered;

namespace detail {

// Where the steps of a chain run: its context, asked for only on its own thread, and that thread,
// taken while the context was known to be there. Copied freely between threads: nothing of the
// context is touched on the way.
struct Anchor
{
    QPointer<QObject> context;
    QThread *thread = nullptr;
};

// The anchor of `context`, which is there for this call; none for a null one.
Anchor anchorOf(QObject *context);

// Whether this is the thread of `anchor`'s context.
inline bool onThreadOf(const Anchor &anchor)
{
    return anchor.thread && anchor.thread == QThread::currentThread();
}

// When a finished future is handed over on its context's thread: at once, or in a later turn, as
// one finished elsewhere is.
enum class Handing { atOnce, later };

// Calls `deliver` on the context's thread once `watched` has finished, unless the context is gone
// by then; then `abandon` is called instead, on that thread after the removal. At once when
// `watched` has finished, this is the context's thread, and `handing` allows it. From another
// thread the watcher is made here and handed to the context's thread, which sets it. Either
// function is let go on that thread, never inside the context's removal. A null anchor abandons at
// once, on the caller's thread.
void deliverOnThreadOf(const Anchor &anchor, const QFuture<void> &watched,
    std::function<void()> deliver, std::function<void()> abandon = {},
    Handing handing = Handing::atOnce);

// The same for `context`, which is there for this call.
inline void deliverOnThreadOf(QObject *context, const QFuture<void> &watched,
    std::function<void()> deliver, std::function<void()> abandon = {})
{
    deliverOnThreadOf(anchorOf(context), watched, std::move(deliver), std::move(abandon));
}

// The failure a finished future holds, if any.
template <typename T> std::exception_ptr failureOf(QFuture<T> done)
{
    try {
        done.waitForFinished(); // finished: only rethrows
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Gives `promise` the outcome of the finished `done`, and finishes it.
template <typename T> void settleLike(QPromise<T> &promise, QFuture<T> done)
{
    if (std::exception_ptr failure = detail::failureOf(done)) {
        promise.setException(failure);
    } else {
        if constexpr (!std::is_void_v<T>) {
            for (int index = 0; index < done.resultCount(); ++index)
                promise.addResult(done.resultAt(index));
        }
        if (done.isCanceled())
            promise.future().cancel();
    }
    promise.finish();
}

// One link of a chain: the promise of its future, settled on the context's thread, and the
// steps that follow it, called there when it is.
template <typename T> class Relay
{
public:
    explicit Relay(Anchor anchor)
        : m_anchor(std::move(anchor))
    {
        m_promise.start();
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    const Anchor &anchor() const { return m_anchor; }
    // Asked for on the context's thread, where the answer holds; elsewhere only compared.
    QObject *context() const { return m_anchor.context.data(); }
    QFuture<T> future() const { return m_promise.future(); }

    void settleLike(const QFuture<T> &done)
    {
        if (m_settled)
            return;
        detail::settleLike(m_promise, done);
        ended();
    }
    template <typename Value> void succeed(Value &&value)
    {
        if (m_settled)
            return;
        if constexpr (!std::is_void_v<T>)
            m_promise.addResult(T(std::forward<Value>(value)));
        m_promise.finish();
        ended();
    }
    void succeed()
    {
        static_assert(std::is_void_v<T>);
        if (m_settled)
            return;
        m_promise.finish();
        ended();
    }
    void fail(std::exception_ptr failure)
    {
        if (m_settled)
            return;
        m_promise.setException(failure);
        m_promise.finish();
        ended();
    }
    void cancel()
    {
        if (m_settled)
            return;
        m_promise.future().cancel();
        m_promise.finish();
        ended();
    }

    // Calls `next` once this link has ended, at once if it has; on the context's thread.
    void follow(std::function<void()> next, std::function<void()> abandon)
    {
        if (!onThreadOf(m_anchor)) {
            // Chained from another thread: the link's own state is the context thread's, so its
            // end is heard as any other future's.
            deliverOnThreadOf(
                m_anchor, QFuture<void>(future()), std::move(next), std::move(abandon));
            return;
        }
        if (m_settled)
            next();
        else
            m_followers.push_back(std::move(next));
    }

private:
    void ended()
    {
        m_settled = true;
        for (std::function<void()> &next : std::exchange(m_followers, {}))
            next();
    }

    const Anchor m_anchor;
    QPromise<T> m_promise;
    std::vector<std::function<void()>> m_followers;
    bool m_settled = false;
};

template <typename T> using RelayPtr = std::shared_ptr<Relay<T>>;

template <typename Out> struct Awaited
{
    using type = Out;
};
template <typename U> struct Awaited<QFuture<U>>
{
    using type = U;
};
template <typename U> struct Awaited<Delivered<U>>
{
    using type = U;
};

// What a step of a future of T returns, called the way andThen calls it.
template <typename T, typename Step> auto stepResultOf()
{
    if constexpr (std::is_invocable_v<Step, QFuture<T>>)
        return std::type_identity<std::invoke_result_t<Step, QFuture<T>>> {};
    else if constexpr (std::is_void_v<T>)
        return std::type_identity<std::invoke_result_t<Step>> {};
    else
        return std::type_identity<std::invoke_result_t<Step, T>> {};
}
template <typename T, typename Step>
using StepResult = typename decltype(stepResultOf<T, Step>())::type;

// What a final step of a future of T returns, called the way andFinally calls it.
template <typename T, typename Step> auto finalStepResultOf()
{
    if constexpr (std::is_invocable_v<Step, QFuture<T>>)
        return std::type_identity<std::invoke_result_t<Step, QFuture<T>>> {};
    else
        return std::type_identity<std::invoke_result_t<Step>> {};
}
template <typename T, typename Step>
using FinalStepResult = typename decltype(finalStepResultOf<T, Step>())::type;

// The argument a failure handler takes, void when it takes none.
template <typename Handler> struct HandlerArgument : HandlerArgument<decltype(&Handler::operator())>
{
};
template <typename Class, typename Result> struct HandlerArgument<Result (Class::*)() const>
{
    using type = void;
};
template <typename Class, typename Result> struct HandlerArgument<Result (Class::*)()>
{
    using type = void;
};
template <typename Class, typename Result, typename Argument>
struct HandlerArgument<Result (Class::*)(Argument) const>
{
    using type = std::decay_t<Argument>;
};
template <typename Class, typename Result, typename Argument>
struct HandlerArgument<Result (Class::*)(Argument)>
{
    using type = std::decay_t<Argument>;
};

// Settles `next` with what a step returned: a value, nothing, or a future to wait for.
template <typename R, typename Out> void settleWithStep(const RelayPtr<R> &next, Out &&out);

template <typename R, typename Call> void runStep(const RelayPtr<R> &next, Call &&call)
{
    using Out = std::invoke_result_t<Call>;
    try {
        if constexpr (std::is_void_v<Out>) {
            std::forward<Call>(call)();
            next->succeed();
        } else {
            settleWithStep<R>(next, std::forward<Call>(call)());
        }
    } catch (...) {
        next->fail(std::current_exception());
    }
}

} // namespace detail

// A future on its way to a context's thread, to chain steps on (see the promises above). It
// stands for its future wherever a QFuture is asked for.
template <typename T> class Delivered
{
public:
    explicit Delivered(detail::RelayPtr<T> relay)
        : m_relay(std::move(relay))
    {
    }

    QFuture<T> future() const { return m_relay->future(); }
    QObject *context() const { return m_relay->context(); }
    operator QFuture<T>() const { return future(); }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    operator QFuture<void>() const
    {
        return QFuture<void>(future());
    }

    template <typename Step>
    auto andThen(Step step) const -> Delivered<typename detail::Awaited<
        std::decay_t<detail::StepResult<T, Step>>>::type>
    {
        using R = typename detail::Awaited<std::decay_t<detail::StepResult<T, Step>>>::type;
        return chained<R>([step = std::move(step)](const QFuture<T> &done,
                              const detail::RelayPtr<R> &next) mutable {
            const std::exception_ptr failure = detail::failureOf(done);
            if (!failure && done.isCanceled())
                return next->cancel();
            if constexpr (std::is_invocable_v<Step, QFuture<T>>) {
                detail::runStep<R>(next, [&] { return step(done); });
            } else {
                if (failure)
                    return next->fail(failure);
                if constexpr (std::is_void_v<T>)
                    detail::runStep<R>(next, [&] { return step(); });
                else
                    detail::runStep<R>(next, [&] { return step(done.result()); });
            }
        });
    }

    template <typename Step>
    auto andFinally(Step step) const -> Delivered<typename detail::Awaited<
        std::decay_t<detail::FinalStepResult<T, Step>>>::type>
    {
        using R = typename detail::Awaited<std::decay_t<detail::FinalStepResult<T, Step>>>::type;
        return chained<R>([step = std::move(step)](const QFuture<T> &done,
                              const detail::RelayPtr<R> &next) mutable {
            if constexpr (std::is_invocable_v<Step, QFuture<T>>)
                detail::runStep<R>(next, [&] { return step(done); });
            else
                detail::runStep<R>(next, [&] { return step(); });
        });
    }

    template <typename Handler> Delivered<T> ifFailed(Handler handler) const
    {
        return chained<T>([handler = std::move(handler)](const QFuture<T> &done,
                              const detail::RelayPtr<T> &next) mutable {
            const std::exception_ptr failure = detail::failureOf(done);
            if (!failure)
                return next->settleLike(done);
            using Argument = typename detail::HandlerArgument<Handler>::type;
            // The handler runs inside the catch, as Qt's did: std::current_exception() and a
            // bare throw there give the failure. One of another type escapes and fails the
            // next step.
            detail::runStep<T>(next, [&] {
                if constexpr (std::is_void_v<Argument>) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (...) {
                        return handler();
                    }
                } else {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const Argument &error) {
                        return handler(error);
                    }
                }
            });
        });
    }

    template <typename Handler> Delivered<T> ifCanceled(Handler handler) const
    {
        return chained<T>([handler = std::move(handler)](const QFuture<T> &done,
                              const detail::RelayPtr<T> &next) mutable {
            if (detail::failureOf(done) || !done.isCanceled())
                return next->settleLike(done);
            detail::runStep<T>(next, [&] { return handler(); });
        });
    }

private:
    // Every step is one link: it hears this future's end on the context's thread and settles the
    // next relay. A context gone by then cancels the rest of the chain without running the step.
    template <typename R, typename OnDone> Delivered<R> chained(OnDone onDone) const
    {
        auto next = std::make_shared<detail::Relay<R>>(m_relay->anchor());
        const detail::RelayPtr<T> from = m_relay;
        from->follow(
            [from, next, onDone = std::move(onDone)]() mutable {
                if (!next->context())
                    return next->cancel();
                onDone(from->future(), next);
            },
            [next] { next->cancel(); });
        return Delivered<R>(next);
    }

    template <typename R, typename Out>
    friend void detail::settleWithStep(const detail::RelayPtr<R> &next, Out &&out);
    detail::RelayPtr<T> m_relay;
};

namespace detail {

template <typename R, typename Out> void settleWithStep(const RelayPtr<R> &next, Out &&out)
{
    using Plain = std::decay_t<Out>;
    if constexpr (std::is_same_v<Plain, Delivered<R>>) {
        // A chain of this code's own ends on its context's thread: followed there, it goes on
        // without a turn of the event loop.
        // This is `next`'s thread.
        const RelayPtr<R> inner = out.m_relay;
        if (onThreadOf(inner->anchor())) {
            inner->follow([next, inner] { next->settleLike(inner->future()); },
                [next] { next->cancel(); });
        } else {
            const QFuture<R> future = inner->future();
            deliverOnThreadOf(
                next->anchor(), QFuture<void>(future), [next, future] { next->settleLike(future); },
                [next] { next->cancel(); });
        }
    } else if constexpr (std::is_same_v<Plain, QFuture<R>>) {
        const QFuture<R> inner = out;
        deliverOnThreadOf(
            next->anchor(), QFuture<void>(inner), [next, inner] { next->settleLike(inner); },
            [next] { next->cancel(); });
    } else {
        next->succeed(std::forward<Out>(out));
    }
}

} // namespace detail

// A promise that code keeps itself: the steps chained on what delivered() returns run on
// `context`'s thread as soon as it is settled there, without a turn of the event loop. Settled or
// let go on another thread, it is handed to that thread (promise 5). One let go unsettled is
// cancelled there, after its removal has ended (promise 6).
template <typename T> class DeliveredPromise
{
public:
    // `context` is there for this call.
    explicit DeliveredPromise(QObject *context)
        : m_relay(std::make_shared<detail::Relay<T>>(detail::anchorOf(context)))
    { }
    ~DeliveredPromise()
    {
        // Settled on whatever thread, it keeps that outcome, even one still on its way here: a
        // cancellation sent now would arrive before it.
        if (m_settledAnywhere.load())
            return;
        const detail::Anchor &anchor = m_relay->anchor();
        if (!anchor.thread) {
            m_relay->cancel();
            return;
        }
        // Inside the removal of the object that holds it, maybe the context itself, or on a
        // worker: the steps that hear the cancellation run later, where they belong.
        const auto cancel = [relay = m_relay] { relay->cancel(); };
        detail::deliverOnThreadOf(
            anchor, QtFuture::makeReadyFuture(), cancel, cancel, detail::Handing::later);
    }
    DeliveredPromise(const DeliveredPromise &) = delete;
    DeliveredPromise &operator=(const DeliveredPromise &) = delete;

    Delivered<T> delivered() const { return Delivered<T>(m_relay); }
    QFuture<T> future() const { return m_relay->future(); }

    template <typename... Value> void succeed(Value &&...value)
    {
        onItsThread([relay = m_relay, ... value = std::forward<Value>(value)]() mutable {
            relay->succeed(std::move(value)...);
        });
    }
    void fail(std::exception_ptr failure)
    {
        onItsThread([relay = m_relay, failure = std::move(failure)] { relay->fail(failure); });
    }
    void cancel()
    {
        onItsThread([relay = m_relay] { relay->cancel(); });
    }

private:
    template <typename Settle> void onItsThread(Settle settle)
    {
        m_settledAnywhere = true;
        const detail::Anchor &anchor = m_relay->anchor();
        if (!anchor.thread || detail::onThreadOf(anchor))
            return settle();
        detail::deliverOnThreadOf(
            anchor, QtFuture::makeReadyFuture(), std::function<void()>(std::move(settle)),
            [relay = m_relay] { relay->cancel(); }, detail::Handing::later);
    }

    detail::RelayPtr<T> m_relay;
    // Any thread may settle it, and another let it go.
    std::atomic<bool> m_settledAnywhere = false;
};

// The outcome of `future` on `context`'s thread, to chain steps on. From another thread,
// `context` is there for this call.
template <typename T> Delivered<T> deliveredTo(QObject *context, const QFuture<T> &future)
{
    auto relay = std::make_shared<detail::Relay<T>>(detail::anchorOf(context));
    if (!context) {
        relay->cancel();
        return Delivered<T>(relay);
    }
    detail::deliverOnThreadOf(
        relay->anchor(), QFuture<void>(future), [relay, future] { relay->settleLike(future); },
        [relay] { relay->cancel(); });
    return Delivered<T>(relay);
}

// A chain already on its way to `context`'s thread goes on as it is; one on its way elsewhere is
// delivered here as any future is.
template <typename T> Delivered<T> deliveredTo(QObject *context, const Delivered<T> &delivered)
{
    if (context && delivered.context() == context)
        return delivered;
    return deliveredTo(context, delivered.future());
}

// Every future of `futures` finished, on `context`'s thread: the futures themselves, in their
// order, whatever each one's outcome.
template <typename T>
Delivered<QList<QFuture<T>>> deliveredAllTo(QObject *context, QList<QFuture<T>> futures)
{
    auto relay = std::make_shared<detail::Relay<QList<QFuture<T>>>>(detail::anchorOf(context));
    if (!context) {
        relay->cancel();
        return Delivered<QList<QFuture<T>>>(relay);
    }
    if (futures.isEmpty()) {
        relay->succeed(futures);
        return Delivered<QList<QFuture<T>>>(relay);
    }
    auto left = std::make_shared<qsizetype>(futures.size());
    for (const QFuture<T> &future : std::as_const(futures)) {
        detail::deliverOnThreadOf(
            relay->anchor(), QFuture<void>(future),
            [relay, left, futures] {
                if (--*left == 0)
                    relay->succeed(futures);
            },
            [relay] { relay->cancel(); });
    }
    return Delivered<QList<QFuture<T>>>(relay);
}

} // namespace morvane
