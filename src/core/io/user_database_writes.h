// Writes to the per-user database, never on the window thread: a write waits for the disk to keep
// it (and for another program's write to end), which would hold the window for as long.
//
// Promises:
// 1. every write runs on the database's own worker, on a connection of its own opened for it,
//    which waits up to five seconds for a lock another connection holds;
// 2. writes run one after another, in the order they were asked for, whichever file they write:
//    a later write never lands before an earlier one;
// 3. the future carries what the write returns, or its failure (a SqliteException with its
//    Russian message);
// 4. a write takes and returns plain values and touches no object of the thread that asked.
#pragma once

#include "core/base/background.h"
#include "core/io/sqlite_connection.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <type_traits>

namespace morvane {

// The worker of the per-user database: one thread, so that its writes keep their order.
QThreadPool *userDatabasePool();

// Runs `write` on a fresh connection to `databasePath` on the database's worker.
template <typename Write>
auto writeUserDatabase(const QString &databasePath, Write write)
    -> QFuture<std::invoke_result_t<Write, SqliteConnection &>>
{
    return runWorkerOn(userDatabasePool(), QStringLiteral("morvane-user-database"),
        [databasePath, write = std::move(write)]() mutable {
            SqliteConnection connection(databasePath);
            connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
            return write(connection);
        });
}

} // namespace morvane
