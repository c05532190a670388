// The outcome of one piece of work handed to any number of callers, each through a future of its
// own (a QFuture keeps only one continuation). Unlike ownCopyOf over a shared future, nothing
// watches a future: settling it completes every copy at once, so a caller waiting for it hears
// without another turn of the event loop. Used on one thread.
#pragma once

#include <QFuture>
#include <QList>

#include <exception>
#include <memory>

template <typename T> class QPromise;

namespace morvane {

class SharedOutcome
{
public:
    SharedOutcome();
    ~SharedOutcome();
    SharedOutcome(const SharedOutcome &) = delete;
    SharedOutcome &operator=(const SharedOutcome &) = delete;

    // A future of its own that completes with the outcome, at once if it is known already.
    QFuture<void> copy();
    // Completes every copy, with `failure` if there is one; later calls are ignored.
    void settle(std::exception_ptr failure = nullptr);

private:
    QList<std::shared_ptr<QPromise<void>>> m_waiting;
    bool m_settled = false;
    std::exception_ptr m_failure;
};

} // namespace morvane
