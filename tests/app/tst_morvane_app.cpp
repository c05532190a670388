#include "app/morvane_app.h"
#include "app/project_open_curtain.h"
#include "app/workspace_placeholder.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

ProjectSession session(const QString &id, const QString &path)
{
    return ProjectSession(id, QStringLiteral("Книга ") + id, QStringLiteral("Анна"), path,
        QStringLiteral("/tmp/morvane-open-x"), MorvaneDocument(), PageSetup(), DocumentAppearance(),
        std::nullopt, std::nullopt);
}

RecentProject entry(const QString &id, const QString &path)
{
    return RecentProject(id, id, QString(), path, UtcTime::fromMicroseconds(1));
}

struct Fixture
{
    QMainWindow window;
    MemoryRecentProjectsRepository recent { { entry(
        QStringLiteral("old"), QStringLiteral("/old.mrv")) } };
    MemoryCurrentProjectStore current;
    std::unique_ptr<MorvaneApp> app;

    void start(
        QString location = kLauncherRoute, std::optional<ProjectSession> initial = std::nullopt)
    {
        MorvaneAppInputs inputs;
        inputs.initialLocation = std::move(location);
        inputs.initialSession = std::move(initial);
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        app = std::make_unique<MorvaneApp>(window, std::move(inputs));
    }

    QString bookTitle() const
    {
        QWidget *page = app->router().currentPage();
        auto *label
            = page ? page->findChild<QLabel *>(QStringLiteral("workspace-book-title")) : nullptr;
        return label ? label->text() : QString();
    }
};

} // namespace

class TestMorvaneApp : public QObject
{
    Q_OBJECT

private slots:
    void startsInTheLauncherWithTheStoredShelf()
    {
        Fixture fx;
        fx.start();
        QCOMPARE(fx.app->router().currentPath(), kLauncherRoute);
        QVERIFY(fx.app->recentProjects().isLoaded());
        QCOMPARE(fx.app->recentProjects().projects().size(), 1);
        QCOMPARE(fx.current.load(), std::nullopt);
        QCOMPARE(fx.app->curtain().fade(), 0.0);
    }

    void aReopenedProjectOpensTheWorkspaceAndIsRememberedAgain()
    {
        Fixture fx;
        fx.start(kWorkspaceRoute, session(QStringLiteral("p"), QStringLiteral("/p.mrv")));
        QCOMPARE(fx.app->router().currentPath(), kWorkspaceRoute);
        QCOMPARE(fx.bookTitle(), QStringLiteral("Книга p"));
        QCOMPARE(fx.recent.load().first().filePath(), QStringLiteral("/p.mrv"));
        QCOMPARE(fx.recent.load().size(), 2);
        QCOMPARE(fx.current.load(), std::optional(QStringLiteral("/p.mrv")));
    }

    void workspaceShowsTheGivenSessionElseTheInitialOne()
    {
        Fixture fx;
        fx.start(kLauncherRoute, session(QStringLiteral("p"), QStringLiteral("/p.mrv")));
        fx.app->router().go(
            kWorkspaceRoute, session(QStringLiteral("q"), QStringLiteral("/q.mrv")));
        QCOMPARE(fx.bookTitle(), QStringLiteral("Книга q"));
        fx.app->router().go(kWorkspaceRoute);
        QCOMPARE(fx.bookTitle(), QStringLiteral("Книга p"));

        Fixture sample;
        sample.start();
        sample.app->router().go(kWorkspaceRoute);
        QCOMPARE(sample.bookTitle(), QStringLiteral("Тихий сад"));
    }

    void closingTheProjectForgetsItAndReturnsToTheLauncher()
    {
        Fixture fx;
        fx.start(kWorkspaceRoute, session(QStringLiteral("p"), QStringLiteral("/p.mrv")));
        auto *close = fx.window.findChild<QPushButton *>(QStringLiteral("close-project-button"));
        QVERIFY(close);
        close->click();
        QCOMPARE(fx.app->router().currentPath(), kLauncherRoute);
        QCOMPARE(fx.current.load(), std::nullopt);
        QCOMPARE(fx.recent.load().first().filePath(), QStringLiteral("/p.mrv"));
    }

    void theWorkspaceLiftsTheCurtainOnceItIsOnScreen()
    {
        Fixture fx;
        fx.start();
        fx.app->openProgress().begin(ProjectOpenIntent::open);
        fx.app->router().go(
            kWorkspaceRoute, session(QStringLiteral("p"), QStringLiteral("/p.mrv")));
        QVERIFY(fx.app->openProgress().isRunning());
        QTRY_VERIFY(!fx.app->openProgress().isRunning());
        QTRY_COMPARE(fx.app->curtain().fade(), 0.0);
    }
};

MORVANE_TEST(TestMorvaneApp)
#include "tst_morvane_app.moc"
