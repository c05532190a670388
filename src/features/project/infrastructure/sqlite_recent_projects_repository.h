// The recent list in the table "recent_projects" of the per-user database. Entries whose file is
// gone are dropped at load; a save replaces the table in one immediate transaction. The list is read
// on the thread that made the repository and written on the database's worker
// (user_database_writes.h).
#pragma once

#include "core/io/sqlite_connection.h"
#include "features/project/application/project_file_access.h"
#include "features/project/application/recent_projects_repository.h"

#include <memory>

namespace morvane {

class SqliteRecentProjectsRepository : public RecentProjectsRepository
{
public:
    static constexpr int kLoadLimit = 12;

    // Opens the database file, creating or upgrading the table; throws SqliteException.
    SqliteRecentProjectsRepository(
        const QString &databasePath, std::unique_ptr<ProjectFileAccess> fileAccess);

    QList<RecentProject> load() override;
    QFuture<QList<RecentProject>> save(const QList<RecentProject> &projects) override;

private:
    // On the worker: each entry keeps its fresh bookmark, else its own, else the one stored for its
    // path.
    static QList<RecentProject> saveList(SqliteConnection &connection,
        const QList<RecentProject> &projects, const QList<std::optional<QString>> &fresh);

    SqliteConnection m_connection;
    std::unique_ptr<ProjectFileAccess> m_fileAccess;
};

// The repository over "morvane.sqlite" in the user's data folder; throws when it cannot be made.
std::unique_ptr<SqliteRecentProjectsRepository> createDefaultRecentProjectsRepository();

} // namespace morvane
