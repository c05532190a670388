#include "support/author_database.h"

#include "support/novel_book.h"

#include "core/io/user_database.h"
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"

#include <QFileInfo>

namespace morvane::bench {

void prepareUserDatabase(const QString &file, bool reopenAtStart)
{
    const RecentProject recent(QStringLiteral("bench"), QStringLiteral("Роман"), QString(), file,
        UtcTime::now(), std::nullopt, QFileInfo(file).canonicalFilePath());
    const QString database = userDatabasePath();
    SqliteRecentProjectsRepository shelf(database, std::make_unique<NativeProjectFileAccess>());
    SqliteCurrentProjectStore current(database);
    await(shelf.save({ recent }));
    // Every run of the program makes its agent settings' tables: an author's database has them
    // before any opening, so the writes that make them (each waiting for the disk) belong to the
    // first run ever, not to the start or the click measured here.
    (void)createAgentSettingsStore();
    if (reopenAtStart)
        await(current.save(file));
    else
        await(current.clear());
}

} // namespace morvane::bench
