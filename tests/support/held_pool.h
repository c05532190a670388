// Every thread of a pool (the workers' pool unless told) kept waiting, so that a test can tell what a caller does
// before any worker has begun.
#pragma once

#include "core/base/background.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace morvane::test {

// While it lives, every thread of the pool waits, and what is started on the pool
// meanwhile has not begun. The waiting jobs share their semaphores, which outlive this when
// they wake late.
class HeldPool
{
public:
    explicit HeldPool(QThreadPool *pool = workerPool())
        : m_threads(pool->maxThreadCount())
    {
        const auto started = std::make_shared<QSemaphore>();
        for (int thread = 0; thread < m_threads; ++thread) {
            pool->start([started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        }
        started->acquire(m_threads);
    }
    ~HeldPool() { m_gate->release(m_threads); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

private:
    const int m_threads;
    const std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

} // namespace morvane::test
