/*
 * Keeps the list of recently opened projects, newest first, with an optional cover and access
 * bookmark for each. The constructor brings the table up to date, and load() reads it through the
 * object's own connection. save() makes new bookmarks on the calling thread, then saveList() runs
 * on the database's worker, fills the gaps from the stored rows and rewrites the table. Its future
 * carries the list with the bookmarks that were written, so a caller can go on with those.
 */
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"

#include "core/io/user_database.h"
#include "core/io/user_database_writes.h"
#include "features/project/infrastructure/native_project_file_access.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace morvane {

SqliteRecentProjectsRepository::SqliteRecentProjectsRepository(
    const QString &databasePath, std::unique_ptr<ProjectFileAccess> fileAccess)
    : m_connection(databasePath)
    , m_fileAccess(std::move(fileAccess))
{
    // Waits up to five seconds for another connection's lock before a statement fails, since the
    // worker writes to the same file.
    m_connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    m_connection.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS recent_projects (file_path TEXT PRIMARY KEY, project_id TEXT "
        "NOT NULL, title TEXT NOT NULL, author TEXT NOT NULL, opened_at TEXT NOT NULL, "
        "cover_thumbnail BLOB, access_bookmark TEXT)"));

    // Databases made before bookmarks were kept lack the last column.
    QSet<QString> columns;
    {
        // The block closes this query before the table is altered below.
        QSqlQuery info = m_connection.exec(QStringLiteral("PRAGMA table_info(recent_projects)"));
        while (info.next())
            columns.insert(info.value(QStringLiteral("name")).toString());
    }
    // SQLite has no "IF NOT EXISTS" for adding a column, and adding it twice is an error, hence
    // the look at the column names first.
    if (!columns.contains(QStringLiteral("access_bookmark"))) {
        m_connection.exec(
            QStringLiteral("ALTER TABLE recent_projects ADD COLUMN access_bookmark TEXT"));
    }
    m_connection.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS recent_projects_opened_at ON "
                                     "recent_projects(opened_at DESC)"));
}

QList<RecentProject> SqliteRecentProjectsRepository::load()
{
    QList<RecentProject> projects;
    QStringList missing;
    {
        // The limit applies before missing files are left out: if 2 of the 12 newest rows have
        // lost their file, this call returns 10 projects, and older rows move up only at a load
        // after the delete.
        QSqlQuery rows = m_connection.exec(
            QStringLiteral("SELECT project_id, title, author, file_path, opened_at, "
                           "cover_thumbnail, access_bookmark FROM recent_projects ORDER BY "
                           "opened_at DESC LIMIT ?"),
            { kLoadLimit });
        while (rows.next()) {
            const QString filePath = rows.value(3).toString();
            // Tested before the time is parsed, so a row with both a missing file and an
            // unreadable time is deleted, not just hidden.
            if (!QFileInfo::exists(filePath)) {
                missing.append(filePath);
                continue;
            }
            // A row whose time cannot be read is hidden but kept until the next save.
            const std::optional<UtcTime> openedAt = UtcTime::parseIso(rows.value(4).toString());
            if (!openedAt)
                continue;
            const QVariant thumbnail = rows.value(5);
            const QVariant bookmark = rows.value(6);
            projects.append(RecentProject(rows.value(0).toString(), rows.value(1).toString(),
                rows.value(2).toString(), filePath, *openedAt,
                thumbnail.isNull() ? std::nullopt : std::optional(thumbnail.toByteArray()),
                bookmark.isNull() ? std::nullopt : std::optional(bookmark.toString())));
        }
    }
    // Forgotten on the database's worker, after any save asked for before.
    if (!missing.isEmpty()) {
        // The result is not waited for: the list returned below already lacks these entries, and
        // if the delete fails the next load finds them missing again.
        writeUserDatabase(m_connection.filePath(), [missing](SqliteConnection &connection) {
            for (const QString &filePath : missing)
                connection.exec(
                    QStringLiteral("DELETE FROM recent_projects WHERE file_path = ?"), { filePath });
        });
    }
    return projects;
}

QFuture<QList<RecentProject>> SqliteRecentProjectsRepository::save(
    const QList<RecentProject> &projects)
{
    // A fresh bookmark is made here, with the file access the repository was given; the bookmarks
    // stored before are read on the worker, where the list is written.
    QList<std::optional<QString>> fresh;
    fresh.reserve(projects.size());
    // Adds one element per project, an empty one where no bookmark could be made, because
    // saveList() pairs the two lists by index.
    for (const RecentProject &project : projects)
        fresh.append(m_fileAccess->createBookmark(project.filePath()));
    // Both lists are captured by value, and saveList() is static, so the worker uses its own
    // connection and touches no member of this object.
    return writeUserDatabase(m_connection.filePath(),
        [projects, fresh](SqliteConnection &connection) { return saveList(connection, projects, fresh); });
}

QList<RecentProject> SqliteRecentProjectsRepository::saveList(SqliteConnection &connection,
    const QList<RecentProject> &projects, const QList<std::optional<QString>> &fresh)
{
    // Bookmarks are worked out before the transaction so that it holds the lock briefly.
    QHash<QString, QString> stored;
    {
        // Must run before the DELETE below, which removes the rows these bookmarks come from.
        QSqlQuery rows = connection.exec(
            QStringLiteral("SELECT file_path, access_bookmark FROM recent_projects WHERE "
                           "access_bookmark IS NOT NULL"));
        while (rows.next())
            stored.insert(rows.value(0).toString(), rows.value(1).toString());
    }
    QList<std::optional<QString>> bookmarks;
    bookmarks.reserve(projects.size());
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const RecentProject &project = projects.at(i);
        if (fresh.at(i))
            bookmarks.append(fresh.at(i));
        else if (project.accessBookmark())
            bookmarks.append(project.accessBookmark());
        else if (const auto it = stored.constFind(project.filePath()); it != stored.constEnd())
            bookmarks.append(*it);
        else
            bookmarks.append(std::nullopt);
    }

    // Takes the write lock at once, not at the first change. It stands outside the try block
    // because a failure here leaves no transaction to roll back.
    connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        connection.exec(QStringLiteral("DELETE FROM recent_projects"));
        for (qsizetype i = 0; i < projects.size(); ++i) {
            const RecentProject &project = projects.at(i);
            // The path is the primary key, so a list naming the same path twice fails here, and
            // the rollback brings back the previous table whole.
            connection.exec(
                QStringLiteral("INSERT INTO recent_projects (file_path, project_id, title, "
                               "author, opened_at, cover_thumbnail, access_bookmark) VALUES (?, "
                               "?, ?, ?, ?, ?, ?)"),
                { project.filePath(), project.projectId(), project.title(), project.author(),
                    project.openedAt().toIsoString(),
                    project.coverThumbnail() ? QVariant(*project.coverThumbnail()) : sqlNullBlob(),
                    bookmarks.at(i) ? QVariant(*bookmarks.at(i)) : sqlNullText() });
        }
        connection.exec(QStringLiteral("COMMIT"));
    } catch (const SqliteException &) {
        try {
            connection.exec(QStringLiteral("ROLLBACK"));
        } catch (const SqliteException &) {
            // The transaction is gone already; the first error is the one worth reporting.
        }
        // Rethrows the error caught by the outer handler, as the inner one has ended by now; the
        // caller's future then reports it.
        throw;
    }
    // Reached only after the commit, so the returned bookmarks are the ones in the table, in the
    // order of the given list.
    QList<RecentProject> saved;
    saved.reserve(projects.size());
    for (qsizetype i = 0; i < projects.size(); ++i)
        saved.append(projects.at(i).withAccessBookmark(bookmarks.at(i)));
    return saved;
}

std::unique_ptr<SqliteRecentProjectsRepository> createDefaultRecentProjectsRepository()
{
    return std::make_unique<SqliteRecentProjectsRepository>(
        userDatabasePath(), std::make_unique<NativeProjectFileAccess>());
}

} // namespace morvane
