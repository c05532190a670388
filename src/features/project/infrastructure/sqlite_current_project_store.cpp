/*
 * Remembers one file path between runs. The constructor prepares the table and load() reads
 * through the object's own connection, while save() and clear() pass their statement to the
 * database's worker and return its future. load() itself calls clear() when the stored path no
 * longer leads to a file.
 */
#include "features/project/infrastructure/sqlite_current_project_store.h"

#include "core/base/log.h"
#include "core/io/user_database.h"
#include "core/io/user_database_writes.h"

#include <QFileInfo>

namespace morvane {

SqliteCurrentProjectStore::SqliteCurrentProjectStore(const QString &databasePath)
    : m_connection(databasePath)
{
    m_connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    // The check admits only id 0, so the table holds one row at most and save() replaces it.
    m_connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS current_project (id INTEGER "
                                     "PRIMARY KEY CHECK (id = 0), file_path TEXT NOT NULL)"));
}

std::optional<QString> SqliteCurrentProjectStore::load()
{
    // Declared outside the block so that the path outlives the query, which is closed before
    // clear() asks for a delete.
    QString filePath;
    {
        QSqlQuery row = m_connection.exec(QStringLiteral("SELECT file_path FROM current_project"));
        if (!row.next() || row.value(0).isNull())
            return std::nullopt;
        filePath = row.value(0).toString();
    }
    if (QFileInfo::exists(filePath))
        return filePath;
    // Forgotten on the database's worker; should that fail, the next start finds it gone again.
    clear();
    return std::nullopt;
}

QFuture<void> SqliteCurrentProjectStore::save(const QString &filePath)
{
    return writeUserDatabase(m_connection.filePath(), [filePath](SqliteConnection &connection) {
        connection.exec(
            QStringLiteral("INSERT OR REPLACE INTO current_project (id, file_path) VALUES (0, ?)"),
            { filePath });
    });
}

QFuture<void> SqliteCurrentProjectStore::clear()
{
    return writeUserDatabase(m_connection.filePath(), [](SqliteConnection &connection) {
        connection.exec(QStringLiteral("DELETE FROM current_project"));
    });
}

std::unique_ptr<SqliteCurrentProjectStore> createDefaultCurrentProjectStore()
{
    return std::make_unique<SqliteCurrentProjectStore>(userDatabasePath());
}

} // namespace morvane
