// How far a long piece of work has gone, told by the thread that does it to the window that shows
// it: the work says how much there is to do once it knows, and adds what it has done as it goes.
// The two counters are all the threads share, each written by the work alone, so that neither
// ever waits on the other.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>

namespace morvane {

class WorkProgress
{
public:
    // What the whole work comes to, in units of the work's own choosing.
    void sized(qint64 whole) { m_whole.store(whole, std::memory_order_relaxed); }
    void advanced(qint64 done) { m_done.fetch_add(done, std::memory_order_relaxed); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }

    // The share done, in whole percent: 0 until the work is sized, and below 100 until the work
    // has ended, which its caller tells, not the counters.
    int percent() const
    {
        const qint64 whole = m_whole.load(std::memory_order_relaxed);
        if (whole <= 0)
            return 0;
        const qint64 done = std::min(m_done.load(std::memory_order_relaxed), whole);
        return int(std::min<qint64>(99, done * 100 / whole));
    }

private:
    std::atomic<qint64> m_whole = 0;
    std::atomic<qint64> m_done = 0;
};

} // namespace morvane
