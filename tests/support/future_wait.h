// Waiting in tests for a future, a signal or a condition whose coming is delivered through the UI
// thread's event loop (so it must not be waited for by blocking that thread). A wait lasts as long as the work does,
// however busy the machine: the suite's own time limit is the only one.
#pragma once

#include <QFuture>
#include <QSignalSpy>
#include <QTest>

namespace morvane::test {

// True once `done()` holds, which it does when this returns.
template <typename Done> bool waitUntil(Done done)
{
    while (!done())
        QTest::qWait(1);
    return true;
}

// True once `spy` has heard its signal again after this call, which it has when this returns.
// QSignalSpy::wait gives up after five seconds, a limit a starved machine outruns.
inline bool nextSignal(QSignalSpy &spy)
{
    const qsizetype heard = spy.size();
    return waitUntil([&spy, heard] { return spy.size() > heard; });
}

// True once the future has finished, which it is when this returns.
template <typename T> bool settle(const QFuture<T> &future)
{
    while (!future.isFinished())
        QTest::qWait(1);
    return true;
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

// The failure message once the future has settled, or empty when it succeeded.
template <typename T> QString failureOf(QFuture<T> future)
{
    settle(future);
    return failureMessage(future);
}

} // namespace morvane::test
