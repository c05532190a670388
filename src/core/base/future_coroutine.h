// Lets an operation of the UI thread that waits on several futures be written top to bottom: a
// coroutine that returns QFuture<T> and waits with `co_await awaitOn(context, future)`. It resumes
// on `context`'s thread; a failure of the awaited future is thrown at the co_await, and one the
// coroutine lets escape fails its own future. When `context` is destroyed while the coroutine
// waits, the coroutine is dropped once the removal has ended (its locals destroyed, its future
// cancelled) and never resumes, so it cannot touch a dead object. It waits through the program's
// one waiting path (delivered_to.h), never through a continuation of Qt's.
// Bind what a co_await gives to a local before testing it: g++ 12 destroys the awaiter of a
// co_await written inside a condition (`if (!co_await …)`) too early, and the program crashes.
// Likewise make the awaited future in a statement of its own when making it takes a lambda: g++ 12
// destroys a closure written inside the co_await expression twice.
#pragma once

#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace morvane {

// An awaited future that was cancelled without a failure of its own.
MORVANE_DECLARE_EXCEPTION(OperationCanceledException, MorvaneException)

namespace detail {

template<typename T>
class FuturePromiseBase
{
public:
    QFuture<T> get_return_object()
    {
        m_promise.start();
        return m_promise.future();
    }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception()
    {
        m_promise.setException(std::current_exception());
        m_promise.finish();
    }

protected:
    QPromise<T> m_promise;
};

template<typename T>
class FuturePromise : public FuturePromiseBase<T>
{
public:
    template<typename Value>
    void return_value(Value &&value)
    {
        this->m_promise.addResult(T(std::forward<Value>(value)));
        this->m_promise.finish();
    }
};

template<>
class FuturePromise<void> : public FuturePromiseBase<void>
{
public:
    void return_void() { m_promise.finish(); }
};

} // namespace detail

template<typename T>
class FutureAwaiter
{
public:
    FutureAwaiter(QObject *context, QFuture<T> future)
        : m_context(context)
        , m_future(std::move(future))
    {
    }

    bool await_ready() const { return m_future.isFinished(); }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        if (m_future.isFinished())
            return false;
        // Resumed through the program's one waiting path (delivered_to.h); a context gone first
        // drops the coroutine once the removal has ended. A future finished since the line above
        // resumes it from inside this call, which touches nothing of the frame after it.
        detail::deliverOnThreadOf(
            m_context, QFuture<void>(m_future), [handle] { handle.resume(); },
            [handle] { handle.destroy(); });
        return true;
    }

    T await_resume()
    {
        m_future.waitForFinished(); // rethrows the failure
        if constexpr (std::is_void_v<T>) {
            if (m_future.isCanceled())
                throw OperationCanceledException(QStringLiteral("Операция прервана."));
        } else {
            if (m_future.resultCount() == 0)
                throw OperationCanceledException(QStringLiteral("Операция прервана."));
            return m_future.result();
        }
    }

private:
    QObject *m_context;
    QFuture<T> m_future;
};

// `co_await awaitOn(this, future)`: the future's value, or its failure thrown.
template<typename T>
FutureAwaiter<T> awaitOn(QObject *context, QFuture<T> future)
{
    return FutureAwaiter<T>(context, std::move(future));
}
template <typename T> FutureAwaiter<T> awaitOn(QObject *context, const Delivered<T> &delivered)
{
    return FutureAwaiter<T>(context, delivered.future());
}

} // namespace morvane

template<typename T, typename... Args>
struct std::coroutine_traits<QFuture<T>, Args...>
{
    using promise_type = morvane::detail::FuturePromise<T>;
};
