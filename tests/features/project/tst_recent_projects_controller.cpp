#include "core/io/sqlite_connection.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

// Counts saves and can be made to fail, so that the order "show, then save" is visible.
class RecordingRepository : public MemoryRecentProjectsRepository
{
public:
    using MemoryRecentProjectsRepository::MemoryRecentProjectsRepository;

    QList<RecentProject> load() override
    {
        if (failLoad)
            throw SqliteException(QStringLiteral("Ошибка базы данных: занято"));
        return MemoryRecentProjectsRepository::load();
    }
    void save(const QList<RecentProject> &projects) override
    {
        ++saves;
        if (failSave)
            throw SqliteException(QStringLiteral("Ошибка базы данных: диск полон"));
        MemoryRecentProjectsRepository::save(projects);
    }

    int saves = 0;
    bool failLoad = false;
    bool failSave = false;
};

RecentProject entry(const QString &id, const QString &path)
{
    return RecentProject(id, id, QString(), path, UtcTime::fromMicroseconds(1));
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
        QVERIFY_THROWS_EXCEPTION(SqliteException, controller.load());
        QVERIFY(!controller.isLoaded());
        QVERIFY(controller.projects().isEmpty());
        QCOMPARE(changed.size(), 0);
    }

    void forgetRemovesOnlyThatPath()
    {
        // Two entries of one project (copied file): forgetting one path keeps the other.
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")),
            entry(QStringLiteral("a"), QStringLiteral("/copy/a.mrv")),
            entry(QStringLiteral("b"), QStringLiteral("/b.mrv")) });
        RecentProjectsController controller(&repository);
        controller.load();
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

        controller.clear();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(repository.saves, 1);
    }

    void failedSaveStillShowsTheNewShelf()
    {
        RecordingRepository repository({ entry(QStringLiteral("a"), QStringLiteral("/a.mrv")),
            entry(QStringLiteral("b"), QStringLiteral("/b.mrv")) });
        RecentProjectsController controller(&repository);
        controller.load();
        repository.failSave = true;
        QSignalSpy changed(&controller, &RecentProjectsController::changed);

        QVERIFY_THROWS_EXCEPTION(SqliteException,
            controller.forget(entry(QStringLiteral("a"), QStringLiteral("/a.mrv"))));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(pathsOf(controller.projects()), QStringList({ "/b.mrv" }));
        QCOMPARE(repository.MemoryRecentProjectsRepository::load().size(), 2);
    }
};

MORVANE_TEST(TestRecentProjectsController)
#include "tst_recent_projects_controller.moc"
