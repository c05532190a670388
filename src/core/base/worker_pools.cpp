#include "core/base/worker_pools.h"

#include <QList>
#include <QMutex>

#include <openssl/crypto.h>

#include <atomic>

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

WorkerPool::WorkerPool()
{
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

bool workersClosing()
{
    return closing.load();
}

void stopAllWorkers()
{
    closing = true;
    // A worker hands its follow-up to a pool before its own thread counts as idle, yet a pool
    // looked at earlier in a round may be given work by one that is idle when its turn comes:
    // the rounds go on until two in a row find nothing to wait for.
    int idleRounds = 0;
    while (idleRounds < 2) {
        bool waited = false;
        for (QThreadPool *pool : poolsToStop()) {
            if (!pool->waitForDone(0)) {
                pool->waitForDone();
                waited = true;
            }
        }
        idleRounds = waited ? 0 : idleRounds + 1;
    }
}

void keepCryptoThroughExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace morvane
