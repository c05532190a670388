// Small helpers for writing a project operation as a chain of asynchronous steps on the UI
// thread: a step that throws before its first wait still ends in a failed future.
#pragma once

#include "core/base/delivered_to.h"

#include <QFuture>

#include <exception>
#include <utility>

namespace morvane {

template<typename>
struct FutureValue;
template<typename T>
struct FutureValue<QFuture<T>>
{
    using type = T;
};

// Runs `step` now; a synchronous exception becomes the failure of the returned future.
template<typename Step>
auto attemptStep(Step &&step) -> decltype(step())
{
    using Value = typename FutureValue<decltype(step())>::type;
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<Value>(std::current_exception());
    }
}

// Continues `future` on `context`'s thread with `step`, which returns the next future (or a
// Delivered one), and ends with that future's outcome.
template<typename T, typename Step>
auto thenStep(QFuture<T> future, QObject *context, Step &&step)
{
    return deliveredTo(context, future).andThen(std::forward<Step>(step)).future();
}

} // namespace morvane
