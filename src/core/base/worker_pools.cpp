#include "core/base/worker_pools.h"

#include <QList>
#include <QMutex>
#include <QThread>

#include <openssl/crypto.h>

#include <atomic>
#include <utility>

namespace morvane {
namespace {

// Pools are made lazily, on whichever thread first asks for one, hence the lock.
struct Enrolled
{
    QMutex lock;
    QList<QThreadPool *> pools;
};

Enrolled &enrolled()
{
    static Enrolled pools;
    return pools;
}

std::atomic_bool closing = false;
std::atomic<quint64> tasksStarted = 0;
std::atomic<quint64> tasksEnded = 0;

QList<QThreadPool *> poolsToStop()
{
    Enrolled &all = enrolled();
    const QMutexLocker locker(&all.lock);
    QList<QThreadPool *> pools = all.pools;
    if (QThreadPool *shared = QThreadPool::globalInstance())
        pools.prepend(shared);
    return pools;
}

} // namespace

WorkerPool::WorkerPool(int maxThreads)
{
    if (maxThreads > 0)
        setMaxThreadCount(maxThreads);
    Enrolled &all = enrolled();
    const QMutexLocker locker(&all.lock);
    all.pools.append(this);
}

WorkerPool::~WorkerPool()
{
    {
        Enrolled &all = enrolled();
        const QMutexLocker locker(&all.lock);
        all.pools.removeOne(this);
    }
    waitForDone();
}

void letIdleWorkersGo()
{
    // Without a wait, an idle pool has its threads end at once and a busy one is left as it is.
    for (QThreadPool *pool : poolsToStop())
        pool->waitForDone(0);
}

bool workersClosing()
{
    return closing.load();
}

void askWorkersToStop()
{
    closing = true;
}

void letWorkersGoOn()
{
    closing = false;
}

CountedWorker::CountedWorker()
{
    ++tasksStarted;
}

CountedWorker::CountedWorker(CountedWorker &&other) noexcept
    : m_counted(std::exchange(other.m_counted, false))
{ }

CountedWorker::~CountedWorker()
{
    if (m_counted)
        ++tasksEnded;
}

void stopAllWorkers()
{
    closing = true;
    // Pools looked at one after the other may each be idle when their turn comes while a chain of
    // tasks hops between them. A task counts until after it has handed on its follow-up, so the
    // counts meet only when no task of ours is left anywhere; the ended count is read first, since
    // a task is started before the one that started it ends.
    for (;;) {
        for (QThreadPool *pool : poolsToStop())
            pool->waitForDone();
        const quint64 ended = tasksEnded.load();
        if (ended == tasksStarted.load())
            return;
        // Let go as its pool counted its thread idle, or queued in a pool already looked at.
        QThread::yieldCurrentThread();
    }
}

void keepCryptoThroughExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace morvane
