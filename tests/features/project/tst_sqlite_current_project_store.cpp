/*
 * Exercises a SQLite store that remembers at most one project path. The tests save, load and clear
 * through the store, then count rows over a separate connection, so they check what reached the
 * database and not only what the store answers. Writes finish later on a worker, so they are
 * awaited or polled before rows are counted.
 */
#include "core/io/sqlite_connection.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestSqliteCurrentProjectStore : public QObject
{
    Q_OBJECT

private:
    // Gives -1 when the query yields no row, so a failed count cannot pass for an empty table.
    static int rowCount(const QString &databasePath)
    {
        SqliteConnection connection(databasePath);
        QSqlQuery query = connection.exec(QStringLiteral("SELECT COUNT(*) FROM current_project"));
        return query.next() ? query.value(0).toInt() : -1;
    }

private slots:
    void storesOnePathAcrossConnections()
    {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("morvane.sqlite"));
        const QString first = dir.filePath(QStringLiteral("первый.mrv"));
        // The apostrophe would end a quoted SQL string if the path were pasted into the statement.
        const QString second = dir.filePath(QStringLiteral("it's.mrv"));
        for (const QString &path : { first, second }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        SqliteCurrentProjectStore store(database);
        QCOMPARE(store.load(), std::nullopt);
        // Written on the database's worker, in the order asked for.
        store.save(first);
        // Saving the same path again must not add a row; only the last save is awaited, as it runs
        // after these.
        store.save(first);
        QCOMPARE(test::failureOf(store.save(second)), QString());
        QCOMPARE(rowCount(database), 1);
        // A new store on the same database has nothing in memory, so the path must come from disk.
        QCOMPARE(SqliteCurrentProjectStore(database).load(), std::optional(second));

        QCOMPARE(test::failureOf(store.clear()), QString());
        QCOMPARE(store.load(), std::nullopt);
        QCOMPARE(rowCount(database), 0);
    }

    void forgetsAFileThatIsGone()
    {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("morvane.sqlite"));
        SqliteCurrentProjectStore store(database);
        QCOMPARE(test::failureOf(store.save(dir.filePath(QStringLiteral("removed.mrv")))), QString());
        QCOMPARE(rowCount(database), 1);
        QCOMPARE(store.load(), std::nullopt);
        QTRY_COMPARE(rowCount(database), 0);
    }
};

MORVANE_TEST(TestSqliteCurrentProjectStore)
#include "tst_sqlite_current_project_store.moc"
