/*
 * Checks start-up preparation: which stores it hands over, whether it reopens the stored project,
 * and what the splash, the log and the author are told on the way. Reopening builds a preparation
 * from three factories and starts it, so a test begins with the work already under way. A test
 * that reopens a project settles the promise held by ScriptedOpener, waits for the preparation to
 * finish and then takes the result. The splash and the opener are watched from outside, while the
 * stores, session and notice come out of takeResult().
 */
#include "app/morvane_splash_status.h"
#include "app/morvane_startup.h"
#include "core/io/sqlite_connection.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

// The fields that do not come from the project are fixed, the /tmp path included, so two sessions
// made from one project compare equal. reopensTheStoredProject hands one to the promise and
// compares the result with another.
ProjectSession sessionOf(const RecentProject &project)
{
    return ProjectSession(project.projectId(), project.title(), project.author(),
        project.filePath(), QStringLiteral("/tmp/morvane-open-x"), MorvaneDocument(), PageSetup(),
        DocumentAppearance(), std::nullopt, std::nullopt);
}

// Opens recent projects when the test says so, and records what it was asked.
class ScriptedOpener : public ProjectOpenCoordinator
{
public:
    QFuture<std::optional<ProjectSession>> openProject(std::function<void()>) override
    {
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }
    // Leaves the opening unfinished: the future ends when the test settles promise. A new request
    // puts a new promise in place of the last, so a test can settle only the latest one.
    QFuture<std::optional<ProjectSession>> openRecentProject(
        const RecentProject &recent, std::function<void()>) override
    {
        asked.append(recent.filePath());
        promise = std::make_unique<QPromise<std::optional<ProjectSession>>>();
        promise->start();
        return promise->future();
    }

    QStringList asked;
    std::unique_ptr<QPromise<std::optional<ProjectSession>>> promise;
};

// Start-up over stores in memory and a scripted opener.
struct Reopening
{
    // Declared before owned, which is given a reference to it: members go in reverse order, so the
    // preparation is destroyed while the status and the list its signal writes to are still alive.
    MorvaneSplashStatus status;
    QStringList statusSeen;
    // Borrowed. The factory below gives the ownership away with the unique_ptr, so this stays null
    // until the preparation calls that factory, and it must not be deleted here.
    ScriptedOpener *opener = nullptr;
    MorvaneStartupPreparation *preparation = nullptr;
    std::unique_ptr<MorvaneStartupPreparation> owned;

    // With nullopt for stored the store holds no path. Construction ends with start(), so a test
    // first sees the state that the synchronous part of the start-up left behind.
    Reopening(std::optional<QString> stored, QList<RecentProject> recent)
    {
        // Connected before start() so that the first line is caught as well. Clearing the status
        // is recorded too, as a placeholder, so an empty statusSeen means that no change was
        // signalled at all.
        QObject::connect(&status, &MorvaneSplashStatus::changed,
            [this] { statusSeen.append(status.text().value_or(QStringLiteral("<none>"))); });
        MorvaneStartupFactories factories {
            [stored] {
                auto store = std::make_unique<MemoryCurrentProjectStore>();
                if (stored)
                    store->save(*stored);
                return std::unique_ptr<CurrentProjectStore>(std::move(store));
            },
            [recent] {
                return std::unique_ptr<RecentProjectsRepository>(
                    std::make_unique<MemoryRecentProjectsRepository>(recent));
            },
            [this] {
                auto made = std::make_unique<ScriptedOpener>();
                opener = made.get();
                return std::unique_ptr<ProjectOpenCoordinator>(std::move(made));
            },
        };
        owned = std::make_unique<MorvaneStartupPreparation>(std::move(factories), status);
        preparation = owned.get();
        preparation->start();
    }
};

// The capital G in the path matters: one row below stores the same path with a small g. Where both
// books are on the shelf kOther comes first, so reopening simply the first entry would not pass.
const RecentProject kGarden(QStringLiteral("garden"), QStringLiteral("Тихий сад"), QString(),
    QStringLiteral("/books/Garden.mrv"), UtcTime::fromMicroseconds(2));
const RecentProject kOther(QStringLiteral("other"), QStringLiteral("Другая"), QString(),
    QStringLiteral("/books/other.mrv"), UtcTime::fromMicroseconds(1));

} // namespace

class TestMorvaneStartup : public QObject
{
    Q_OBJECT

private slots:
    void fallsBackToMemoryWhenTheDatabaseCannotBeMade_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("listFails");
        QTest::newRow("current project store") << true << false;
        QTest::newRow("recent list") << false << true;
    }

    void fallsBackToMemoryWhenTheDatabaseCannotBeMade()
    {
        QFETCH(bool, storeFails);
        QFETCH(bool, listFails);
        test::LogCapture log;
        MorvaneSplashStatus status;
        // Set when the list factory gets past its throw. Whether that factory is called after the
        // current project store has failed is left open: the shelf must hold one book if it ran
        // and none if it did not.
        bool listMade = false;
        MorvaneStartupFactories factories {
            [storeFails]() -> std::unique_ptr<CurrentProjectStore> {
                if (storeFails)
                    throw SqliteException(QStringLiteral("Не удалось открыть базу данных"));
                return std::make_unique<MemoryCurrentProjectStore>();
            },
            [listFails, &listMade]() -> std::unique_ptr<RecentProjectsRepository> {
                if (listFails)
                    throw SqliteException(QStringLiteral("Не удалось открыть базу данных"));
                listMade = true;
                return std::make_unique<MemoryRecentProjectsRepository>(
                    QList<RecentProject> { RecentProject(QStringLiteral("p"),
                        QStringLiteral("Книга"), QString(), QStringLiteral("/p.mrv"), {}) });
            },
            [] { return std::unique_ptr<ProjectOpenCoordinator>(); },
        };
        MorvaneStartupPreparation preparation(std::move(factories), status);
        QSignalSpy finished(&preparation, &MorvaneStartupPreparation::finished);
        preparation.start();
        QTRY_COMPARE(finished.size(), 1);

        MorvaneStartup startup = preparation.takeResult();
        QVERIFY(startup.currentProjectStore);
        QVERIFY(startup.recentProjects);
        // What failed is a store in memory that works and starts empty.
        startup.currentProjectStore->save(QStringLiteral("/p.mrv"));
        QCOMPARE(startup.currentProjectStore->load(), std::optional(QStringLiteral("/p.mrv")));
        QCOMPARE(startup.recentProjects->load().size(), listMade ? 1 : 0);
        QCOMPARE(log.linesStartingWith(QStringLiteral("Автооткрытие проекта не удалось: ")),
            QStringList({ QStringLiteral(
                "Автооткрытие проекта не удалось: Не удалось открыть базу данных") }));
        QCOMPARE(status.text(), std::nullopt);
    }

    void nothingStoredOpensNothing()
    {
        Reopening start(std::nullopt, { kGarden });
        QVERIFY(start.preparation->isFinished());
        // The pointer is set by the opener's factory, so this line also needs that factory to have
        // run although there is nothing to reopen.
        QVERIFY(start.opener->asked.isEmpty());
        QCOMPARE(start.preparation->takeResult().session, std::nullopt);
        QVERIFY(start.statusSeen.isEmpty());
    }

    void aStoredProjectTheShelfDoesNotKnowIsForgotten_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not on the shelf") << "/books/lost.mrv";
        // Differs from the path of kGarden in one letter, garden.mrv against Garden.mrv: paths are
        // matched exactly, case included.
        QTest::newRow("letter case differs") << "/books/garden.mrv";
    }

    void aStoredProjectTheShelfDoesNotKnowIsForgotten()
    {
        QFETCH(QString, stored);
        Reopening start(stored, { kOther, kGarden });
        QVERIFY(start.preparation->isFinished());
        QVERIFY(start.opener->asked.isEmpty());
        MorvaneStartup result = start.preparation->takeResult();
        QCOMPARE(result.session, std::nullopt);
        QCOMPARE(result.currentProjectStore->load(), std::nullopt);
    }

    void reopensTheStoredProject()
    {
        Reopening start(kGarden.filePath(), { kOther, kGarden });
        QCOMPARE(start.opener->asked, QStringList({ kGarden.filePath() }));
        QVERIFY(!start.preparation->isFinished());
        QCOMPARE(start.status.text(), std::optional(QStringLiteral("Открываем «Тихий сад»")));

        // The book goes on opening behind the splash: the line stays until the splash goes.
        start.opener->promise->addResult(sessionOf(kGarden));
        start.opener->promise->finish();
        QTRY_VERIFY(start.preparation->isFinished());
        QCOMPARE(start.status.text(), std::optional(QStringLiteral("Открываем «Тихий сад»")));
        QCOMPARE(start.statusSeen, QStringList({ QStringLiteral("Открываем «Тихий сад»") }));
        MorvaneStartup result = start.preparation->takeResult();
        QCOMPARE(result.session, std::optional(sessionOf(kGarden)));
        QVERIFY(result.opener);
    }

    void aFailedReopeningIsLoggedAndTriedAgainNextTime()
    {
        test::LogCapture log;
        Reopening start(kGarden.filePath(), { kGarden });
        start.opener->promise->setException(
            std::make_exception_ptr(MorvaneException(QStringLiteral("Файл повреждён."))));
        start.opener->promise->finish();
        QTRY_VERIFY(start.preparation->isFinished());
        QCOMPARE(log.linesStartingWith(QStringLiteral("Автооткрытие")),
            QStringList({ QStringLiteral("Автооткрытие проекта не удалось: Файл повреждён.") }));
        QCOMPARE(start.status.text(), std::nullopt);
        MorvaneStartup result = start.preparation->takeResult();
        QCOMPARE(result.session, std::nullopt);
        // Unlike a path that is not on the shelf, one that failed to open stays stored, so the
        // next start tries it again.
        QCOMPARE(result.currentProjectStore->load(), std::optional(kGarden.filePath()));
        // Not only the log: the author is told which book did not open and why.
        QCOMPARE(result.notice,
            std::optional(QStringLiteral("Не удалось открыть «Тихий сад»: файл повреждён.")));
    }

    // The author cancelled finding the file again: nothing to tell, as after a success.
    void anOpeningThatGaveNothingHasNoNotice_data()
    {
        // Both rows finish the promise without an exception and expect no notice. They part at the
        // status line, which stays for a book that opened and goes when the result is empty.
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << true;
        QTest::newRow("cancelled") << false;
    }
    void anOpeningThatGaveNothingHasNoNotice()
    {
        QFETCH(bool, opened);
        Reopening start(kGarden.filePath(), { kGarden });
        start.opener->promise->addResult(
            opened ? std::optional(sessionOf(kGarden)) : std::optional<ProjectSession>());
        start.opener->promise->finish();
        QTRY_VERIFY(start.preparation->isFinished());
        QCOMPARE(start.preparation->takeResult().notice, std::nullopt);
        // Nothing goes on opening after a cancel: the splash line says nothing.
        QCOMPARE(start.status.text().has_value(), opened);
    }

    void defaultStoresLiveInTheUserDatabase()
    {
        MorvaneSplashStatus status;
        MorvaneStartupPreparation preparation(MorvaneStartupFactories::defaults(), status);
        preparation.start();
        QTRY_VERIFY(preparation.isFinished());
        MorvaneStartup startup = preparation.takeResult();
        // The casts tell the stores on the database from the fallback: had the database failed,
        // the preparation would have put a store in memory here and finished just the same.
        QVERIFY(dynamic_cast<SqliteCurrentProjectStore *>(startup.currentProjectStore.get()));
        QVERIFY(!dynamic_cast<MemoryRecentProjectsRepository *>(startup.recentProjects.get()));
    }
};

MORVANE_TEST(TestMorvaneStartup)
#include "tst_morvane_startup.moc"
