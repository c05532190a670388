// The current project in the one-row table "current_project" of the per-user database: read on the
// thread that made the store, written on the database's worker (user_database_writes.h).
#pragma once

#include "core/io/sqlite_connection.h"
#include "features/project/application/current_project_store.h"

#include <memory>

namespace morvane {

class SqliteCurrentProjectStore : public CurrentProjectStore
{
public:
    // Opens the database file and creates the table; throws SqliteException.
    explicit SqliteCurrentProjectStore(const QString &databasePath);

    // The stored path while its file exists; a path whose file is gone is forgotten.
    std::optional<QString> load() override;
    QFuture<void> save(const QString &filePath) override;
    QFuture<void> clear() override;

private:
    SqliteConnection m_connection;
};

// The store over "morvane.sqlite" in the user's data folder; throws when it cannot be made.
std::unique_ptr<SqliteCurrentProjectStore> createDefaultCurrentProjectStore();

} // namespace morvane
