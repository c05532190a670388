// The recent list in the table "recent_projects" of the per-user database. Entries whose file is
// gone are dropped at load; a save replaces the table in one immediate transaction.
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
    QList<RecentProject> save(const QList<RecentProject> &projects) override;

private:
    std::optional<QString> bookmarkFor(
        const RecentProject &project, const QHash<QString, QString> &stored) const;

    SqliteConnection m_connection;
    std::unique_ptr<ProjectFileAccess> m_fileAccess;
};

// The repository over "morvane.sqlite" in the user's data folder; throws when it cannot be made.
std::unique_ptr<SqliteRecentProjectsRepository> createDefaultRecentProjectsRepository();

} // namespace morvane
