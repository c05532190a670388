/*
 * Gives each caller its own promise: one asked for before settling waits in a list, one asked for
 * later completes on the spot from the stored failure.
 */
#include "core/base/shared_outcome.h"

#include <QPromise>

#include <utility>

namespace morvane {
namespace {

void complete(QPromise<void> &promise, const std::exception_ptr &failure)
{
    if (failure)
        promise.setException(failure);
    promise.finish();
}

} // namespace

SharedOutcome::SharedOutcome() = default;

// Copies still waiting then are cancelled by their promises.
SharedOutcome::~SharedOutcome() = default;

QFuture<void> SharedOutcome::copy()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (m_settled)
        complete(*promise, m_failure);
    else
        m_waiting.append(promise);
    return promise->future();
}

void SharedOutcome::settle(std::exception_ptr failure)
{
    if (m_settled)
        return;
    // Set before completing the copies, so that a continuation calling copy() gets the outcome at
    // once instead of joining a list that is not completed again.
    m_settled = true;
    m_failure = std::move(failure);
    for (const auto &promise : std::exchange(m_waiting, {}))
        complete(*promise, m_failure);
}

} // namespace morvane
