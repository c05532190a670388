// The launcher: which pane an author lands on, the clear confirmation, and that each action runs
// its flow once.
#include "app/app_commands.h"
#include "app/project_launcher_screen.h"
#include "features/project/application/project_creation_coordinator.h"
#include "features/project/application/project_launcher_view_model.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "support/test_registry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

RecentProject entry(const QString &id)
{
    return RecentProject(id, QStringLiteral("Книга ") + id, QString(), "/books/" + id + ".mrv",
                         UtcTime::fromMicroseconds(1));
}

// Counts the requests and answers each with nothing, as a cancelled dialog does.
class CountingCoordinators : public ProjectOpenCoordinator, public ProjectCreationCoordinator
{
public:
    QFuture<std::optional<ProjectSession>> openProject(std::function<void()>) override
    {
        ++opens;
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }
    QFuture<std::optional<ProjectSession>> openRecentProject(const RecentProject &,
                                                             std::function<void()>) override
    {
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }
    QFuture<std::optional<ProjectSession>> createBlankProject(const CreateProjectRequest &request,
                                                              std::function<void()>) override
    {
        requests.append(request);
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }

    int opens = 0;
    QList<CreateProjectRequest> requests;
};

struct Fixture
{
    MemoryRecentProjectsRepository repository;
    RecentProjectsController recent{&repository};
    CountingCoordinators coordinators;
    ProjectOpenProgress progress;
    ProjectLauncherViewModel viewModel{coordinators, coordinators, progress};
    AppCommands commands;
    QWidget window;
    ProjectLauncherScreen *screen = nullptr;

    explicit Fixture(QList<RecentProject> stored = {},
                     ProjectLauncherAction action = ProjectLauncherAction::none)
        : repository(std::move(stored))
    {
        window.resize(1300, 860);
        ProjectLauncherScreen::Inputs inputs;
        inputs.viewModel = &viewModel;
        inputs.recentProjects = &recent;
        inputs.commands = &commands;
        inputs.initialAction = action;
        screen = new ProjectLauncherScreen(inputs, &window);
        screen->resize(window.size());
        window.show();
    }

    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window.findChild<T *>(key);
    }

    // The sheet leaves with a short motion; only the one still taking input counts.
    QPushButton *liveButton(const QString &key) const
    {
        for (auto *button : window.findChildren<QPushButton *>(key)) {
            if (button->isEnabled() && button->isVisible())
                return button;
        }
        return nullptr;
    }
};

} // namespace

class TestProjectLauncherScreen : public QObject
{
    Q_OBJECT

private slots:
    void landsOnTheShelfOnlyWhenItHasProjects_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("userChoseTemplatesFirst");
        QTest::addColumn<LauncherSection>("section");
        QTest::newRow("new author") << 0 << false << LauncherSection::templates;
        QTest::newRow("returning author") << 2 << false << LauncherSection::recent;
        QTest::newRow("choice made before the list loaded")
            << 2 << true << LauncherSection::templates;
    }

    void landsOnTheShelfOnlyWhenItHasProjects()
    {
        QFETCH(int, stored);
        QFETCH(bool, userChoseTemplatesFirst);
        QFETCH(LauncherSection, section);
        QList<RecentProject> projects;
        for (int i = 0; i < stored; ++i)
            projects.append(entry(QString::number(i)));
        Fixture fx(projects);
        // The list is not loaded yet: nothing is settled.
        QCOMPARE(fx.screen->section(), LauncherSection::templates);
        if (userChoseTemplatesFirst)
            fx.find<QPushButton>(QStringLiteral("templates-section"))->click();
        fx.recent.load();
        QCOMPARE(fx.screen->section(), section);
        QCOMPARE(!fx.find(QStringLiteral("recent-projects-empty"))->isHidden(),
                 stored == 0);
        for (int i = 0; i < stored; ++i)
            QVERIFY(fx.find(QStringLiteral("recent-project-card-%1").arg(i)));

        // Once settled, later changes of the list do not move the author.
        fx.recent.clear();
        QCOMPARE(fx.screen->section(), section);
    }

    void clearConfirmationCountsTheEntries_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("description");
        QTest::newRow("one") << 1 << "Одна запись исчезнет с полки недавних.";
        QTest::newRow("three") << 3 << "Записи (3) исчезнут с полки недавних.";
        QTest::newRow("eleven") << 11 << "Записи (11) исчезнут с полки недавних.";
    }

    void clearConfirmationCountsTheEntries()
    {
        QFETCH(int, count);
        QFETCH(QString, description);
        QCOMPARE(clearRecentsDescription(count), description);
    }

    void clearingAsksFirstAndOnlyWhenThereIsSomethingToClear()
    {
        Fixture fx({entry("a"), entry("b"), entry("c")});
        fx.recent.load();
        fx.find<QPushButton>(QStringLiteral("clear-recent-projects-button"))->click();
        QPushButton *confirm = fx.liveButton(QStringLiteral("confirm-clear-recent-projects"));
        QVERIFY(confirm);
        QVERIFY(fx.window.findChild<QWidget *>(QStringLiteral("morvane-sheet-surface")));
        QCOMPARE(fx.recent.projects().size(), 3);
        confirm->click();
        QTRY_VERIFY(fx.recent.projects().isEmpty());
        QVERIFY(fx.repository.load().isEmpty());
        QTRY_VERIFY(!fx.liveButton(QStringLiteral("confirm-clear-recent-projects")));

        fx.screen->clearRecents();
        QVERIFY(!fx.liveButton(QStringLiteral("confirm-clear-recent-projects")));
    }

    void forgettingACardRemovesOnlyIt()
    {
        Fixture fx({entry("a"), entry("b")});
        fx.recent.load();
        auto *forget = fx.find<QWidget>(QStringLiteral("forget-recent-button-a"));
        QVERIFY(forget);
        QVERIFY(!forget->isVisible());
        QMetaObject::invokeMethod(forget, "click");
        QCOMPARE(fx.recent.projects(), QList<RecentProject>{entry("b")});
        QTRY_VERIFY(!fx.find(QStringLiteral("recent-project-card-a")));
        QVERIFY(fx.find(QStringLiteral("recent-project-card-b")));
    }

    void createRunsOnceWithTheTrimmedTitleAndNeverForSpaces()
    {
        Fixture fx;
        fx.find<QPushButton>(QStringLiteral("sidebar-create-project-button"))->click();
        auto *title = fx.find<QLineEdit>(QStringLiteral("project-title-field"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Новая книга"));
        QPushButton *create = fx.liveButton(QStringLiteral("create-project-button"));
        title->setText(QStringLiteral("   "));
        create->click();
        QTest::qWait(20);
        QVERIFY(fx.coordinators.requests.isEmpty());
        QVERIFY(fx.liveButton(QStringLiteral("create-project-button")));

        title->setText(QStringLiteral("  Северный ветер "));
        fx.find<QLineEdit>(QStringLiteral("project-author-field"))
            ->setText(QStringLiteral(" Анна "));
        create->click();
        create->click();
        QTRY_COMPARE(fx.coordinators.requests.size(), 1);
        QCOMPARE(fx.coordinators.requests.first().title(), QStringLiteral("Северный ветер"));
        QCOMPARE(fx.coordinators.requests.first().author(), QStringLiteral("Анна"));
        QTest::qWait(20);
        QCOMPARE(fx.coordinators.requests.size(), 1);
    }

    void arrivalActionAndMenuCommandRunTheOpenFlow()
    {
        Fixture fx({}, ProjectLauncherAction::openProject);
        QCOMPARE(fx.coordinators.opens, 0); // not before the screen is shown
        QTRY_COMPARE(fx.coordinators.opens, 1);
        QTest::qWait(20);
        QCOMPARE(fx.coordinators.opens, 1);
        QVERIFY(fx.commands.isBound(AppCommand::createProject));
        fx.commands.openProject();
        QTRY_COMPARE(fx.coordinators.opens, 2);
        delete fx.screen;
        QVERIFY(!fx.commands.isBound(AppCommand::openProject));
    }

    void narrowWindowsGetTheCompactLayout()
    {
        Fixture fx;
        QCOMPARE(fx.find(QStringLiteral("launcher-sidebar"))->width(), 252);
        fx.screen->resize(1000, 800);
        QVERIFY(fx.screen->isCompact());
        QCOMPARE(fx.find(QStringLiteral("launcher-sidebar"))->width(), 220);
    }
};

MORVANE_TEST(TestProjectLauncherScreen)
#include "tst_project_launcher_screen.moc"
