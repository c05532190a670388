#include "app/morvane_splash_status.h"
#include "app/morvane_startup.h"
#include "core/io/sqlite_connection.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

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

    void defaultStoresLiveInTheUserDatabase()
    {
        MorvaneSplashStatus status;
        MorvaneStartupPreparation preparation(MorvaneStartupFactories::defaults(), status);
        preparation.start();
        QTRY_VERIFY(preparation.isFinished());
        MorvaneStartup startup = preparation.takeResult();
        QVERIFY(dynamic_cast<SqliteCurrentProjectStore *>(startup.currentProjectStore.get()));
        QVERIFY(!dynamic_cast<MemoryRecentProjectsRepository *>(startup.recentProjects.get()));
    }
};

MORVANE_TEST(TestMorvaneStartup)
#include "tst_morvane_startup.moc"
