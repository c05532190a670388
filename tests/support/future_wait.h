// Waiting in tests for a future whose completion is delivered through the UI thread's event loop
// (so it must not be waited for by blocking that thread).
#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QTest>

namespace morvane::test {

template <typename T> bool settle(const QFuture<T> &future, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(1);
    return future.isFinished();
}

// The Russian message of the future's failure, or empty when it succeeded.
template <typename T> QString failureMessage(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The failure message once the future has settled, or empty when it succeeded; a save can take long
// on a loaded machine, hence the minute.
template <typename T> QString failureOf(QFuture<T> future, int timeoutMs = 60000)
{
    settle(future, timeoutMs);
    return failureMessage(future);
}

} // namespace morvane::test
