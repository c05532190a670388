/*
 * Drives RecentProjectsController through loading, remembering, forgetting and clearing, and
 * compares its in-memory shelf with what the repository holds. Most tests use an in-memory
 * repository that can fail or delay its saves, which separates the immediate change of the shelf
 * from the later end of the save. Two tests use the SQLite repository with real files to check the
 * stored rows and the file access. In each test the repository is created before the controller,
 * which holds a pointer to it, and so is destroyed after it.
 */
#include "core/io/sqlite_connection.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// Counts saves and can be made to fail, or to hold its saves until they are let go, so that the order
// "show, then save" is visible.
class RecordingRepository : public MemoryRecentProjectsRepository
{
public:
    using MemoryRecentProjectsRepository::MemoryRecentProjectsRepository;

    // Throws directly rather than through a future, because loading is synchronous.
    QList<RecentProject> load() override
    {
        if (failLoad)
            throw SqliteException(QStringLiteral("Ошибка базы данных: занято"));
        return MemoryRecentProjectsRepository::load();
    }
    QFuture<QList<RecentProject>> save(const QList<RecentProject> &projects) override
    {
        // Counted before the failure and hold branches, so an attempted save counts even when it
        // stores nothing.
        ++saves;
        // The failure arrives as a finished future holding the exception, not as a throw, and the
        // stored list stays as it was.
        if (failSave) {
            return QtFuture::makeExceptionalFuture<QList<RecentProject>>(std::make_exception_ptr(
                SqliteException(QStringLiteral("Ошибка базы данных: диск полон"))));
        }
        if (!holdSaves)
            return MemoryRecentProjectsRepository::save(projects);
        // The save stays pending until letGo finishes this promise. The list is kept beside it at
        // the same position, and nothing reaches the base class yet.
        held.append(std::make_shared<QPromise<QList<RecentProject>>>());
        held.last()->start();
        heldLists.append(projects);
        return held.last()->future();
    }
    // Lets the oldest held save end, stored with `bookmark` on every entry.
    void letGo(const QString &bookmark)
    {
        // Both lists must be non-empty here, and one entry is taken from the front of each, so
        // that a promise always ends with its own list.
        QList<RecentProject> stored;
        for (const RecentProject &project : heldLists.takeFirst())
            stored.append(project.withAccessBookmark(bookmark));
        // The call names the base class: the override would count this as another save and hold it
        // again. Storing comes before finishing, so whoever waits on the future finds the list
        // already kept.
        MemoryRecentProjectsRepository::save(stored);
        const auto promise = held.takeFirst();
        promise->addResult(stored);
        promise->finish();
    }

    int saves = 0;
    bool failLoad = false;
    bool failSave = false;
    bool holdSaves = false;
    // QPromise can't be copied, so shared pointers keep the list's elements copyable. An entry
    // here always pairs with the one at the same index in heldLists.
    QList<std::shared_ptr<QPromise<QList<RecentProject>>>> held;
    QList<QList<RecentProject>> heldLists;
};

// The opening time is one microsecond after the epoch, so an entry that is remembered anew can be
// told apart by its later time.
RecentProject entry(const QString &id, const QString &path)
{
    return RecentProject(id, id, QString(), path, UtcTime::fromMicroseconds(1));
}

// The title is built from the id, so a test can tell which session supplied a shelf entry's
// details.
ProjectSession session(
    const QString &id, const QString &path, std::optional<QByteArray> thumbnail = std::nullopt)
{
    return ProjectSession(id, QStringLiteral("Книга ") + id, QStringLiteral("Анна"), path,
        QStringLiteral("/tmp/morvane-open-x"), MorvaneDocument(), PageSetup(), DocumentAppearance(),
        std::nullopt, std::move(thumbnail));
}

QStringList idsOf(const QList<RecentProject> &projects)
{
    QStringList ids;
    for (const RecentProject &project : projects)
        ids.append(project.projectId());
    return ids;
}

QStringList pathsOf(const QList<RecentProject> &projects)
{
    QStringList paths;
    for (const RecentProject &project : projects)
        paths.append(project.filePath());
    return paths;
}

} // namespace

class TestRecentProjectsController : public QObject
{
    Q_OBJECT

private slots:
    void loadFillsTheShelfOnce()
    {
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")),
            entry(QStringLiteral("b"), QStringLiteral("/b.mrv")) });
        RecentProjectsController controller(&repository);
        QSignalSpy changed(&controller, &RecentProjectsController::changed);
        QVERIFY(!controller.isLoaded());

        controller.load();
        QVERIFY(controller.isLoaded());
        // One signal for the whole list, not one per entry, and loading must not write the list
        // back.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(pathsOf(controller.projects()), QStringList({ "/a.mrv", "/b.mrv" }));
        QCOMPARE(repository.saves, 0);
    }

    void failedLoadLeavesTheShelfUnloaded()
    {
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")) });
        repository.failLoad = true;
        RecentProjectsController controller(&repository);
        QSignalSpy changed(&controller, &RecentProjectsController::changed);
        // The exception reaches the caller. The shelf stays unloaded and empty, with no change
        // signal, so a failure can't be mistaken for an empty shelf.
        QVERIFY_THROWS_EXCEPTION(SqliteException, controller.load());
        QVERIFY(!controller.isLoaded());
        QVERIFY(controller.projects().isEmpty());
        QCOMPARE(changed.size(), 0);
    }

    void rememberPutsTheProjectFirst_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("bookmark");
        QTest::newRow("a new project")
            << "d"
            << "/d.mrv" << QStringList { "d", "a", "b", "c" }
            << QStringList { "/d.mrv", "/a.mrv", "/b.mrv", "/c.mrv" } << "";
        QTest::newRow("already on the shelf keeps its bookmark")
            << "b"
            << "/b.mrv" << QStringList { "b", "a", "c" }
            << QStringList { "/b.mrv", "/a.mrv", "/c.mrv" } << "mark-b";
        // The id matches while the path is new: the entry moves to the front, takes the new path
        // and keeps its bookmark.
        QTest::newRow("moved to another path")
            << "c"
            << "/moved/c.mrv" << QStringList { "c", "a", "b" }
            << QStringList { "/moved/c.mrv", "/a.mrv", "/b.mrv" } << "mark-c";
        // The path matches while the id is new: entry "a" gives way to "e", which inherits the
        // bookmark "mark-a".
        QTest::newRow("another project at a known path replaces it")
            << "e"
            << "/a.mrv" << QStringList { "e", "b", "c" }
            << QStringList { "/a.mrv", "/b.mrv", "/c.mrv" } << "mark-a";
        // Id "c" matches one entry and path "/a.mrv" another, so both go and only "b" remains
        // behind the new one. The bookmark kept is that of the entry with the same path, "mark-a",
        // not "mark-c".
        QTest::newRow("matching two entries replaces both")
            << "c"
            << "/a.mrv" << QStringList { "c", "b" } << QStringList { "/a.mrv", "/b.mrv" }
            << "mark-a";
    }

    void rememberPutsTheProjectFirst()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, paths);
        QFETCH(QString, bookmark);
        QList<RecentProject> shelf;
        for (const QString &known :
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") })
            shelf.append(entry(known, QStringLiteral("/%1.mrv").arg(known))
                             .withAccessBookmark(QStringLiteral("mark-") + known));
        RecordingRepository repository(shelf);
        RecentProjectsController controller(&repository);
        controller.load();
        QSignalSpy changed(&controller, &RecentProjectsController::changed);
        // Taken before the call as a lower bound: the old entries carry a time next to the epoch,
        // so keeping one of those would fail the check below.
        const UtcTime before = UtcTime::now();

        controller.remember(session(id, path, QByteArray("png")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(idsOf(controller.projects()), ids);
        QCOMPARE(pathsOf(controller.projects()), paths);
        const RecentProject &first = controller.projects().first();
        QCOMPARE(first.title(), QStringLiteral("Книга ") + id);
        QCOMPARE(first.author(), QStringLiteral("Анна"));
        QCOMPARE(first.coverThumbnail(), std::optional(QByteArray("png")));
        QVERIFY(first.openedAt() >= before);
        QCOMPARE(first.accessBookmark().value_or(QString()), bookmark);
        // Reads the stored list through the base class, without waiting for the future, since this
        // repository stores during the call itself.
        QCOMPARE(repository.MemoryRecentProjectsRepository::load(), controller.projects());
    }

    // Remembers 13 projects, "0" to "12", one more than the shelf holds. The newest goes first, so
    // "12" leads, "1" is last and "0" drops out, and the database must have dropped it too.
    void theDatabaseKeepsExactlyTheTwelveShown()
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 13; ++i) {
            files.append(dir.filePath(QStringLiteral("%1.mrv").arg(i)));
            QFile file(files.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The inner block destroys the controller and repository before a separate connection
        // reads the table, so the rows seen are those actually written to the file.
        const QString database = dir.filePath(QStringLiteral("morvane.sqlite"));
        {
            SqliteRecentProjectsRepository repository(
                database, std::make_unique<NativeProjectFileAccess>());
            RecentProjectsController controller(&repository);
            controller.load();
            QFuture<void> saved;
            for (int i = 0; i < 13; ++i)
                saved = controller.remember(session(QString::number(i), files.at(i)));
            QCOMPARE(controller.projects().size(), 12);
            // Saves are kept in the order they were asked for: the last one ends last.
            QCOMPARE(test::failureOf(saved), QString());
            // Checked after the last save ends, so the shelf's order must survive the save's
            // result as well.
            QCOMPARE(controller.projects().first().projectId(), QStringLiteral("12"));
            QCOMPARE(controller.projects().last().projectId(), QStringLiteral("1"));
        }
        SqliteConnection connection(database);
        QSqlQuery rows = connection.exec(QStringLiteral("SELECT project_id FROM recent_projects"));
        QStringList stored;
        while (rows.next())
            stored.append(rows.value(0).toString());
        stored.sort();
        QStringList expected;
        for (int i = 1; i < 13; ++i)
            expected.append(QString::number(i));
        // Both lists are sorted as text, where "10" comes before "2"; that order is fine as long
        // as both sides share it, and it frees the query from needing one.
        expected.sort();
        QCOMPARE(stored, expected);
    }

    void aJustRememberedProjectReopensWithoutAskingForItsFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("book.mrv"));
        // The file has to exist: canonicalFilePath returns an empty string for a missing one.
        QFile touch(file);
        QVERIFY(touch.open(QIODevice::WriteOnly));
        touch.close();
        SqliteRecentProjectsRepository repository(
            dir.filePath(QStringLiteral("morvane.sqlite")),
            std::make_unique<NativeProjectFileAccess>());
        RecentProjectsController controller(&repository);
        controller.load();
        QCOMPARE(test::failureOf(controller.remember(session(QStringLiteral("p"), file))), QString());

        // The shelf in memory holds what the database holds, so the same run finds the file.
        QCOMPARE(controller.projects(), repository.load());
        // The canonical path is expected because the temporary folder may itself be reached
        // through a symbolic link.
        QCOMPARE(NativeProjectFileAccess().restore(controller.projects().first()),
                 std::optional<QString>(QFileInfo(file).canonicalFilePath()));
    }

    void forgetRemovesOnlyThatPath()
    {
        // Two entries of one project (copied file): forgetting one path keeps the other.
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")),
            entry(QStringLiteral("a"), QStringLiteral("/copy/a.mrv")),
            entry(QStringLiteral("b"), QStringLiteral("/b.mrv")) });
        RecentProjectsController controller(&repository);
        controller.load();
        // The id "x" matches nothing, so the removal can rest only on the path.
        controller.forget(entry(QStringLiteral("x"), QStringLiteral("/a.mrv")));
        QCOMPARE(pathsOf(controller.projects()), QStringList({ "/copy/a.mrv", "/b.mrv" }));
        QCOMPARE(pathsOf(repository.MemoryRecentProjectsRepository::load()),
            pathsOf(controller.projects()));
    }

    void clearSavesOnlyWhenThereIsSomethingToClear()
    {
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")) });
        RecentProjectsController controller(&repository);
        controller.load();
        QSignalSpy changed(&controller, &RecentProjectsController::changed);

        controller.clear();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(repository.saves, 1);
        QVERIFY(repository.MemoryRecentProjectsRepository::load().isEmpty());

        // Clearing an empty shelf does nothing: both the signal count and the save count stay at
        // one.
        controller.clear();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(repository.saves, 1);
    }

    void aSaveEndingLateKeepsTheNewerShelf();

    void failedSaveStillShowsTheNewShelf()
    {
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")),
            entry(QStringLiteral("b"), QStringLiteral("/b.mrv")) });
        RecentProjectsController controller(&repository);
        controller.load();
        repository.failSave = true;
        QSignalSpy changed(&controller, &RecentProjectsController::changed);

        // The save's error comes back through the returned future, so the caller can report it
        // even though the shelf has already changed.
        QCOMPARE(test::failureOf(controller.forget(entry(QStringLiteral("a"), QStringLiteral("/a.mrv")))),
            QStringLiteral("Ошибка базы данных: диск полон"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(pathsOf(controller.projects()), QStringList({ "/b.mrv" }));
        // The repository still holds both entries, so shelf and storage differ after a failed
        // save: the removal isn't rolled back on screen.
        QCOMPARE(repository.MemoryRecentProjectsRepository::load().size(), 2);
    }
};

// The shelf shows each change at once; a save that ends after a newer change leaves the newer shelf
// as it is, and one that ends with nothing changed since gives the shelf the stored bookmarks.
void TestRecentProjectsController::aSaveEndingLateKeepsTheNewerShelf()
{
    RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")),
        entry(QStringLiteral("b"), QStringLiteral("/b.mrv")) });
    RecentProjectsController controller(&repository);
    controller.load();
    // Set after loading; from here on each save waits for letGo, which releases them oldest first.
    repository.holdSaves = true;

    const QFuture<void> first = controller.forget(entry(QStringLiteral("a"), QStringLiteral("/a.mrv")));
    const QFuture<void> second = controller.remember(session(QStringLiteral("c"), QStringLiteral("/c.mrv")));
    // Both changes are visible while neither save has ended. The first held list is just "/b.mrv",
    // the second "/c.mrv" and "/b.mrv".
    QCOMPARE(pathsOf(controller.projects()), QStringList({ "/c.mrv", "/b.mrv" }));

    // Ends the save of the older list. Adopting its result would drop "/c.mrv" from the shelf, so
    // the controller must notice that the shelf has changed since.
    repository.letGo(QStringLiteral("first"));
    QVERIFY(test::settle(first));
    QCOMPARE(pathsOf(controller.projects()), QStringList({ "/c.mrv", "/b.mrv" }));
    // The bookmark "first" must not leak into the newer shelf either.
    QVERIFY(!controller.projects().first().accessBookmark());

    repository.letGo(QStringLiteral("second"));
    QVERIFY(test::settle(second));
    QCOMPARE(pathsOf(controller.projects()), QStringList({ "/c.mrv", "/b.mrv" }));
    // No change followed the second save, so its stored list is taken over and the entry gains the
    // bookmark "second".
    QCOMPARE(controller.projects().first().accessBookmark(), std::optional<QString>(QStringLiteral("second")));
}

MORVANE_TEST(TestRecentProjectsController)
#include "tst_recent_projects_controller.moc"
