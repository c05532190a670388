#include "core/io/user_database_writes.h"

#include "core/base/worker_pools.h"

namespace morvane {

QThreadPool *userDatabasePool()
{
    static WorkerPool pool;
    static const bool oneThread = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(oneThread);
    return &pool;
}

} // namespace morvane
