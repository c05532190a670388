/*
 * Holds the single-worker pool, built on the first call and shared afterwards.
 */
#include "core/io/user_database_writes.h"

#include "core/base/worker_pools.h"

namespace morvane {

QThreadPool *userDatabasePool()
{
    static WorkerPool pool(1);
    return &pool;
}

} // namespace morvane
