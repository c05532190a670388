// How far a long piece of work has gone, told by the thread that does it to the window that shows
// it: the work says how much there is to do once it knows, and adds what it has done as it goes.
// The two counters are all the threads share, each written by the work alone, so that neither
// ever waits on the other.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <memory>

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

// A part of a work, worth `units` of it, that learns how much it has to do only once under way (a
// packing knows what it deflates once it has read the folder): as its own count goes from nothing
// to all, the work advances by up to `units`. Told by one thread at a time.
class WorkProgressPart
{
public:
    WorkProgressPart(std::shared_ptr<WorkProgress> work, qint64 units)
        : m_work(std::move(work))
        , m_units(units)
    { }

    // `done` of the part's `whole`, in units of the part's own choosing; never goes back.
    void reached(qint64 done, qint64 whole)
    {
        if (whole <= 0)
            return;
        const qint64 now = std::clamp<qint64>(done, 0, whole) * m_units / whole;
        if (now > m_told) {
            m_work->advanced(now - m_told);
            m_told = now;
        }
    }
    // The rest of the part, however far it was told.
    void ended() { reached(1, 1); }

private:
    std::shared_ptr<WorkProgress> m_work;
    qint64 m_units;
    qint64 m_told = 0;
};

} // namespace morvane
