/*
 * Checks how the list of recently opened projects survives in SQLite: its order, its length limit,
 * its access bookmarks, and what happens when files, times, the schema or a save are bad. Each
 * test builds a fixture with its own temporary folder, saves entries through a repository and
 * loads them back, often through a second repository on the same database. Where loading hides a
 * row, a separate connection counts or edits the table directly. Saves and the removal of stale
 * rows run on a worker, so tests wait for the save's future or poll the count.
 */
#include "core/io/sqlite_connection.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// Bookmarks that can never be made, so that the stored and carried ones show through.
class NoBookmarks : public ProjectFileAccess
{
public:
    std::optional<QString> restore(const RecentProject &) const override { return std::nullopt; }
    std::optional<QString> createBookmark(const QString &) const override { return std::nullopt; }
};

// Holds the temporary folder in which both the database and the project files live. The folder
// goes away with the fixture, so no test sees another's rows.
class Fixture
{
public:
    Fixture() { QVERIFY(m_dir.isValid()); }

    QString databasePath() const { return m_dir.filePath(QStringLiteral("morvane.sqlite")); }

    // Creates the file on first use and leaves it alone afterwards. Entries need a real file,
    // because loading drops those whose file is gone.
    QString projectFile(const QString &name) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("MRV");
        return path;
    }

    // Each call makes a new repository over the same database, so a later load reads what was
    // stored. With bookmarks set to false, the repository cannot make any bookmark itself and has
    // to fall back on those it is given or already holds.
    std::unique_ptr<SqliteRecentProjectsRepository> repository(bool bookmarks = true) const
    {
        std::unique_ptr<ProjectFileAccess> access;
        if (bookmarks)
            access = std::make_unique<NativeProjectFileAccess>();
        else
            access = std::make_unique<NoBookmarks>();
        return std::make_unique<SqliteRecentProjectsRepository>(databasePath(), std::move(access));
    }

    // Counts the rows in the table itself, including those that loading leaves out; -1 means the
    // query gave no row.
    int rowCount() const
    {
        SqliteConnection connection(databasePath());
        QSqlQuery query = connection.exec(QStringLiteral("SELECT COUNT(*) FROM recent_projects"));
        return query.next() ? query.value(0).toInt() : -1;
    }

private:
    QTemporaryDir m_dir;
};

RecentProject entry(const QString &id, const QString &path, qint64 micros,
    std::optional<QByteArray> thumbnail = std::nullopt,
    std::optional<QString> bookmark = std::nullopt)
{
    return RecentProject(id, QStringLiteral("Книга ") + id, QStringLiteral("Анна"), path,
        UtcTime::fromMicroseconds(micros), std::move(thumbnail), std::move(bookmark));
}

constexpr qint64 kBase = 1'780'000'000'000'000; // 2026

// Waits for a save, written on the database's worker, and tells why it failed (empty when it was
// kept).
QString saved(const QFuture<QList<RecentProject>> &save)
{
    return test::failureOf(save);
}

} // namespace

class TestSqliteRecentProjectsRepository : public QObject
{
    Q_OBJECT

private slots:
    void savedListLoadsBackNewestFirst()
    {
        Fixture fx;
        // The quote and bracket would close the values of an INSERT and start a second statement
        // if the title were pasted into the SQL. Bound as a value, it comes back unchanged.
        const QString hostile = QStringLiteral("Роман'); DROP TABLE recent_projects;--");
        // The older entry is listed first, so the order on loading must come from the times:
        // 123456 microseconds past the base against 5000000. The odd microseconds also show that
        // no precision is lost. The thumbnail's length is given as 6 because it holds a zero byte,
        // at which a plain C string would stop after 4.
        const QList<RecentProject> saved = {
            RecentProject(QStringLiteral("a"), hostile, QString(), fx.projectFile("a.mrv"),
                UtcTime::fromMicroseconds(kBase + 123456), QByteArray("\x89PNG\0\x01", 6)),
            entry(QStringLiteral("b"), fx.projectFile("b.mrv"), kBase + 5'000'000),
        };
        // The local list hides the helper of the same name, hence the leading colons.
        QCOMPARE(::saved(fx.repository()->save(saved)), QString());

        const QList<RecentProject> loaded = fx.repository()->load();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).projectId(), QStringLiteral("b"));
        QCOMPARE(loaded.at(1).title(), hostile);
        QCOMPARE(loaded.at(1).openedAt(), UtcTime::fromMicroseconds(kBase + 123456));
        QCOMPARE(loaded.at(1).coverThumbnail(), std::optional(QByteArray("\x89PNG\0\x01", 6)));
        QCOMPARE(loaded.at(0).coverThumbnail(), std::nullopt);
        QCOMPARE(loaded.at(0).author(), QStringLiteral("Анна"));
        // Every file that exists gets its bookmark, and the bookmark leads back to the file.
        for (const RecentProject &project : loaded)
            QCOMPARE(NativeProjectFileAccess().restore(project), project.filePath());
    }

    void loadShowsAtMostTwelve()
    {
        Fixture fx;
        QList<RecentProject> many;
        // Ids 0 to 13 are opened a millisecond apart, so 13 is the newest. The twelve newest run
        // from 13 down to 2, and 1 and 0 fall off the end.
        for (int i = 0; i < 14; ++i)
            many.append(entry(QString::number(i), fx.projectFile(QStringLiteral("%1.mrv").arg(i)),
                kBase + i * 1000));
        QCOMPARE(saved(fx.repository()->save(many)), QString());
        const QList<RecentProject> loaded = fx.repository()->load();
        QCOMPARE(loaded.size(), 12);
        QCOMPARE(loaded.first().projectId(), QStringLiteral("13"));
        QCOMPARE(loaded.last().projectId(), QStringLiteral("2"));
    }

    void missingFileRowIsDroppedAndDeleted()
    {
        Fixture fx;
        const QString gone = fx.projectFile("gone.mrv");
        QCOMPARE(saved(fx.repository()->save(
                     { entry(QStringLiteral("kept"), fx.projectFile("kept.mrv"), kBase),
                         entry(QStringLiteral("gone"), gone, kBase + 1) })),
            QString());
        // Removed only after the save, so the row is in the table when loading finds its file
        // missing. It is also the newer of the two, so it would come first if it were not dropped.
        QVERIFY(QFile::remove(gone));

        const QList<RecentProject> loaded = fx.repository()->load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().projectId(), QStringLiteral("kept"));
        // Deleted on the database's worker.
        QTRY_COMPARE(fx.rowCount(), 1);
    }

    void unreadableTimeIsHiddenButKept()
    {
        Fixture fx;
        const QString path = fx.projectFile("a.mrv");
        QCOMPARE(saved(fx.repository()->save({ entry(QStringLiteral("a"), path, kBase) })), QString());
        {
            // The inner block closes this connection before the repository reads the table. The
            // text written is no timestamp, and without a WHERE it hits the single row there is.
            SqliteConnection connection(fx.databasePath());
            connection.exec(QStringLiteral("UPDATE recent_projects SET opened_at = ?"),
                { QStringLiteral("вчера") });
        }
        QVERIFY(fx.repository()->load().isEmpty());
        QCOMPARE(fx.rowCount(), 1);
    }

    void oldSchemaGainsTheBookmarkColumn()
    {
        Fixture fx;
        const QString path = fx.projectFile("old.mrv");
        {
            // The table is built by hand, without a bookmark column, before any repository touches
            // the database. The six inserted values follow the column order of the statement
            // above.
            SqliteConnection connection(fx.databasePath());
            connection.exec(QStringLiteral(
                "CREATE TABLE recent_projects (file_path TEXT PRIMARY KEY, project_id TEXT NOT "
                "NULL, title TEXT NOT NULL, author TEXT NOT NULL, opened_at TEXT NOT NULL, "
                "cover_thumbnail BLOB)"));
            connection.exec(QStringLiteral("INSERT INTO recent_projects VALUES (?, ?, ?, ?, ?, ?)"),
                { path, QStringLiteral("old"), QStringLiteral("Старая"), QString(),
                    QStringLiteral("2025-01-02T03:04:05.000Z"), sqlNullBlob() });
        }
        auto repository = fx.repository();
        const QList<RecentProject> loaded = repository->load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().title(), QStringLiteral("Старая"));
        QCOMPARE(loaded.first().accessBookmark(), std::nullopt);

        // The migrated row had no bookmark; saving the loaded list back is what makes one, since
        // the file exists.
        QCOMPARE(saved(repository->save(loaded)), QString());
        QCOMPARE(repository->load().first().accessBookmark(), std::optional(path));
    }

    // Each row takes away the source that won in the row before, which fixes the precedence:
    // fresh, then carried by the entry, then stored for the path, then none.
    void bookmarkChoice_data()
    {
        QTest::addColumn<bool>("canMakeFresh");
        QTest::addColumn<QString>("carried"); // empty: the entry carries none
        QTest::addColumn<QString>("stored"); // empty: none stored for the path
        QTest::addColumn<QString>("expected"); // "<fresh>": the file's own path
        QTest::newRow("fresh wins") << true << "carried"
                                    << "stored"
                                    << "<fresh>";
        QTest::newRow("then the entry's own") << false << "carried"
                                              << "stored"
                                              << "carried";
        QTest::newRow("then the stored one") << false << ""
                                             << "stored"
                                             << "stored";
        QTest::newRow("else none") << false << ""
                                   << ""
                                   << "";
    }

    void bookmarkChoice()
    {
        QFETCH(bool, canMakeFresh);
        QFETCH(QString, carried);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        Fixture fx;
        const QString path = fx.projectFile("a.mrv");
        // Stored through a repository that cannot make bookmarks; otherwise a fresh one would take
        // the place of the value under test.
        if (!stored.isEmpty()) {
            QCOMPARE(saved(fx.repository(false)->save(
                         { entry(QStringLiteral("a"), path, kBase, {}, stored) })),
                QString());
        }

        auto repository = fx.repository(canMakeFresh);
        // The same path is saved again a microsecond later. An empty string in the table means the
        // entry carries no bookmark at all, which differs from carrying an empty one.
        QCOMPARE(saved(repository->save({ entry(QStringLiteral("a"), path, kBase + 1, {},
                     carried.isEmpty() ? std::nullopt : std::optional(carried)) })),
            QString());
        const std::optional<QString> bookmark = repository->load().first().accessBookmark();
        // The fresh bookmark is a path in the temporary folder, unknown when the data rows are
        // written, so a mark stands in for it.
        if (expected == QStringLiteral("<fresh>"))
            QCOMPARE(bookmark, std::optional(QFileInfo(path).canonicalFilePath()));
        else
            QCOMPARE(bookmark.value_or(QString()), expected);
    }

    void failedSaveKeepsThePreviousRows()
    {
        Fixture fx;
        const QString a = fx.projectFile("a.mrv");
        auto repository = fx.repository();
        QCOMPARE(saved(repository->save({ entry(QStringLiteral("a"), a, kBase) })), QString());

        // Two entries with one path break the primary key half-way through the inserts.
        const QString b = fx.projectFile("b.mrv");
        // A save replaces the whole list, so the old row survives the failed insert only if
        // removal and inserts are undone together.
        QVERIFY(saved(repository->save({ entry(QStringLiteral("b"), b, kBase + 2),
                          entry(QStringLiteral("c"), b, kBase + 1) }))
                    .startsWith(QStringLiteral("Ошибка базы данных")));
        const QList<RecentProject> loaded = repository->load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().projectId(), QStringLiteral("a"));

        // The database is usable again after the rollback.
        QCOMPARE(saved(repository->save({})), QString());
        QCOMPARE(fx.rowCount(), 0);
    }

    void unopenableDatabaseThrows()
    {
        Fixture fx;
        // This creates an ordinary file, so no database can be opened beneath it. The constructor
        // itself must throw, before any load or save.
        const QString folder = fx.projectFile("not-a-folder");
        QVERIFY_THROWS_EXCEPTION(SqliteException,
            SqliteRecentProjectsRepository(
                folder + QStringLiteral("/x.sqlite"), std::make_unique<NoBookmarks>()));
    }
};

MORVANE_TEST(TestSqliteRecentProjectsRepository)
#include "tst_sqlite_recent_projects_repository.moc"
