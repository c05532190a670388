#include "app/morvane_app.h"
#include "app/project_open_curtain.h"
#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "core/base/worker_pools.h"
#include "core/ui/morvane_sheet.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/application/project_autosave.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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

// Answers every request at once with what the test put in; counts what it was asked.
class InstantOpener : public ProjectOpenCoordinator, public ProjectCreationCoordinator
{
public:
    QFuture<std::optional<ProjectSession>> openProject(std::function<void()> begin) override
    {
        ++opens;
        return answer(begin);
    }
    QFuture<std::optional<ProjectSession>> openRecentProject(
        const RecentProject &, std::function<void()> begin) override
    {
        ++recentOpens;
        return answer(begin);
    }
    QFuture<std::optional<ProjectSession>> createBlankProject(
        const CreateProjectRequest &, std::function<void()> begin) override
    {
        ++creations;
        return answer(begin);
    }

    std::optional<ProjectSession> next;
    std::optional<QString> failure;
    int opens = 0;
    int recentOpens = 0;
    int creations = 0;

private:
    QFuture<std::optional<ProjectSession>> answer(const std::function<void()> &begin)
    {
        if (begin)
            begin();
        if (failure) {
            return QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
                std::make_exception_ptr(MorvaneException(*failure)));
        }
        return QtFuture::makeReadyFuture(next);
    }
};

struct AppFixture
{
    QMainWindow window;
    MemoryRecentProjectsRepository recent { { entry(
        QStringLiteral("old"), QStringLiteral("/old.mrv")) } };
    MemoryCurrentProjectStore current;
    InstantOpener opener;
    std::unique_ptr<LocalProjectRepository> repository = createDefaultProjectRepository();
    std::unique_ptr<MorvaneApp> app;
    // What start-up had to tell, if anything.
    std::optional<QString> startupNotice;
    bool firstScreenInNextTurn = false;

    void start(
        QString location = kLauncherRoute, std::optional<ProjectSession> initial = std::nullopt)
    {
        MorvaneAppInputs inputs;
        inputs.initialLocation = std::move(location);
        inputs.initialSession = std::move(initial);
        inputs.initialNotice = startupNotice;
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        inputs.opener = &opener;
        inputs.creator = &opener;
        inputs.repository = repository.get();
        inputs.firstScreenInNextTurn = firstScreenInNextTurn;
        app = std::make_unique<MorvaneApp>(window, std::move(inputs));
    }

    // The book's workspace on screen, its last paragraph just retyped and not yet saved.
    bool showBookWithAnUnsavedEdit(const test::ProjectBookFixture &book, WorkspaceScreen *&screen)
    {
        start(kWorkspaceRoute, book.session());
        window.show();
        screen = qobject_cast<WorkspaceScreen *>(app->router().currentPage());
        if (!screen || !morvane::test::waitUntil([&] { return screen->isRevealed(); }))
            return false;
        MorvaneEditorController &editor = *screen->state().bookSession()->documentController();
        const MorvaneBlock block = editor.blocks().constLast();
        return editor.replaceTextRange(block.id(), 0, int(block.length()), "Последняя строка");
    }

    // The title bar's title once the workspace has published it.
    // The workspace names its book once it is built, a turn or more of the event loop later:
    // the comparisons wait for it.
    QString bookTitle() const { return app->titleController().value().title(); }
};

} // namespace

// Looks at every paint of the window until the book is revealed: a paint with the curtain not up
// over the screen shows the bare workspace (no outline, no page, no curtain).
class BareFrameWitness : public QObject
{
public:
    BareFrameWitness(QMainWindow &window, ProjectOpenCurtain &curtain, WorkspaceScreen &screen)
        : m_window(window)
        , m_curtain(curtain)
        , m_screen(screen)
    {
        qApp->installEventFilter(this);
    }
    ~BareFrameWitness() override { qApp->removeEventFilter(this); }

    int paints = 0;
    int bare = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && receiver->isWidgetType()
            && static_cast<QWidget *>(receiver)->window() == &m_window
            && !m_screen.state().isRevealed()) {
            ++paints;
            if (m_curtain.fade() < 1.0)
                ++bare;
        }
        return false;
    }

private:
    QMainWindow &m_window;
    ProjectOpenCurtain &m_curtain;
    WorkspaceScreen &m_screen;
};

// Counts the frames that draw the whole screen under the curtain's cover before the book is
// revealed: a paint of the curtain over all of it.
class WholeCoverFrames : public QObject
{
public:
    WholeCoverFrames(QWidget &cover, WorkspaceScreen &screen)
        : m_cover(cover)
        , m_screen(screen)
    {
        cover.installEventFilter(this);
    }
    int frames = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (receiver == &m_cover && event->type() == QEvent::Paint && !m_screen.state().isRevealed()
            && static_cast<QPaintEvent *>(event)->region().contains(m_cover.rect()))
            ++frames;
        return false;
    }

private:
    QWidget &m_cover;
    WorkspaceScreen &m_screen;
};

class TestMorvaneApp : public QObject
{
    Q_OBJECT

private slots:
    // Started with a book, the window shows it being opened from its first frame to the book's:
    // no frame between the splash and the book shows a bare workspace.
    void aBookStartedWithIsUnderTheCurtainFromTheWindowsFirstFrame()
    {
        const test::ProjectBookFixture book(3);
        AppFixture fx;
        fx.start(kWorkspaceRoute, book.session());
        auto *curtain = fx.window.findChild<ProjectOpenCurtain *>();
        auto *screen = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        QVERIFY(curtain && screen);
        BareFrameWitness witness(fx.window, *curtain, *screen);
        bool shown = false;
        fx.app->showWindow([&shown] { shown = true; });
        QTRY_VERIFY(shown);
        QTRY_VERIFY(screen->state().isRevealed());
        QVERIFY(witness.paints > 0);
        QCOMPARE(witness.bare, 0);
        // And it lifts off the book once the book is shown.
        QTRY_COMPARE(curtain->fade(), 0.0);
    }

    // The window's first frame draws all of it, once: the widgets shown with it are drawn in it,
    // not in a second whole frame at once behind it (which waited for the display to take the
    // first).
    void theWindowIsDrawnWholeOnceAsItFirstShows()
    {
        const test::ProjectBookFixture book(3);
        AppFixture fx;
        fx.start(kWorkspaceRoute, book.session());
        auto *screen = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        auto *cover = fx.window.findChild<QWidget *>(QStringLiteral("project-open-curtain"));
        QVERIFY(screen && cover);
        WholeCoverFrames whole(*cover, *screen);
        bool shown = false;
        fx.app->showWindow([&shown] { shown = true; });
        QTRY_VERIFY(shown);
        QTRY_VERIFY(screen->state().isRevealed());
        QCOMPARE(whole.frames, 1);
    }

    // Started with a book, the window comes up once its screen is whole: the structure is placed
    // behind the curtain while the window is not yet on screen, and the window is shown in a later
    // turn than that, so that its first frame is the only one that turn draws.
    void aBookStartedWithIsShownOnceItsStructureIsPlaced()
    {
        const test::ProjectBookFixture book(3);
        AppFixture fx;
        fx.start(kWorkspaceRoute, book.session());
        auto *screen = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        QVERIFY(screen);
        QVERIFY(!screen->isLaidOut());
        // The structure is placed as it goes into its panel.
        struct Placing : QObject
        {
            QMainWindow *window = nullptr;
            WorkspaceScreen *screen = nullptr;
            bool placed = false;
            bool placedOnScreen = false;
            bool turnAfterPlacing = false;
            bool eventFilter(QObject *receiver, QEvent *event) override
            {
                if (event->type() == QEvent::ParentChange && !placed && screen->navigation()
                    && receiver == screen->navigation()) {
                    placed = true;
                    placedOnScreen = window->isVisible();
                    QTimer::singleShot(0, this, [this] { turnAfterPlacing = true; });
                }
                return false;
            }
        } placing;
        placing.window = &fx.window;
        placing.screen = screen;
        qApp->installEventFilter(&placing);
        const auto removeFilter = qScopeGuard([&] { qApp->removeEventFilter(&placing); });
        bool shown = false;
        bool wholeWhenShown = false;
        bool turnedWhenShown = false;
        fx.app->showWindow([&] {
            shown = true;
            wholeWhenShown = screen->isLaidOut() && placing.placed;
            turnedWhenShown = placing.turnAfterPlacing;
        });
        QTRY_VERIFY(shown);
        QVERIFY(placing.placed);
        QVERIFY(!placing.placedOnScreen);
        QVERIFY(wholeWhenShown);
        QVERIFY(turnedWhenShown);
        QTRY_VERIFY(screen->state().isRevealed());
    }

    // Asked to, the application builds its first screen in a turn after its own, and the menus
    // after that: the window, shown once all of it is there, comes up with the book's screen
    // whole.
    void theFirstScreenCanTakeATurnOfItsOwn()
    {
        const test::ProjectBookFixture book(3);
        AppFixture fx;
        fx.firstScreenInNextTurn = true;
        fx.start(kWorkspaceRoute, book.session());
        QCOMPARE(fx.app->router().currentPage(), nullptr);
        bool shown = false;
        WorkspaceScreen *shownScreen = nullptr;
        bool menusBeforeScreen = false;
        QObject watch;
        connect(&fx.app->router(), &AppRouter::routeChanged, &watch,
            [&] { menusBeforeScreen = !fx.window.menuBar()->actions().isEmpty(); });
        fx.app->showWindow([&] {
            shown = true;
            shownScreen = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        });
        QTRY_VERIFY(shown);
        QVERIFY(shownScreen && shownScreen->isLaidOut());
        QVERIFY(!menusBeforeScreen);
        QVERIFY(!fx.window.menuBar()->actions().isEmpty());
        QTRY_VERIFY(shownScreen->state().isRevealed());
        QCOMPARE(fx.app->router().currentPath(), kWorkspaceRoute);
    }

    void startsInTheLauncherWithTheStoredShelf()
    {
        AppFixture fx;
        fx.start();
        QCOMPARE(fx.app->router().currentPath(), kLauncherRoute);
        QVERIFY(fx.app->recentProjects().isLoaded());
        QCOMPARE(fx.app->recentProjects().projects().size(), 1);
        QCOMPARE(fx.current.load(), std::nullopt);
        QCOMPARE(fx.app->curtain().fade(), 0.0);
    }

    // Remembered once the book is on screen: the writes never share the opening's time.
    void aReopenedProjectOpensTheWorkspaceAndIsRememberedAgain()
    {
        AppFixture fx;
        fx.start(kWorkspaceRoute, session(QStringLiteral("p"), QStringLiteral("/p.mrv")));
        QCOMPARE(fx.app->router().currentPath(), kWorkspaceRoute);
        auto *screen = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        QVERIFY(screen && !screen->isRevealed());
        QCOMPARE(fx.current.load(), std::nullopt);
        QCOMPARE(fx.recent.load().first().filePath(), QStringLiteral("/old.mrv"));
        QTRY_COMPARE(fx.bookTitle(), QStringLiteral("Книга p"));
        QTRY_VERIFY(screen->isRevealed());
        QTRY_COMPARE(fx.recent.load().first().filePath(), QStringLiteral("/p.mrv"));
        QCOMPARE(fx.recent.load().size(), 2);
        QCOMPARE(fx.current.load(), std::optional(QStringLiteral("/p.mrv")));
    }

    void workspaceShowsTheGivenSessionElseTheInitialOne()
    {
        AppFixture fx;
        fx.start(kLauncherRoute, session(QStringLiteral("p"), QStringLiteral("/p.mrv")));
        fx.app->router().go(
            kWorkspaceRoute, session(QStringLiteral("q"), QStringLiteral("/q.mrv")));
        QTRY_COMPARE(fx.bookTitle(), QStringLiteral("Книга q"));
        fx.app->router().go(kWorkspaceRoute);
        QTRY_COMPARE(fx.bookTitle(), QStringLiteral("Книга p"));

        AppFixture sample;
        sample.start();
        sample.app->router().go(kWorkspaceRoute);
        QTRY_COMPARE(sample.bookTitle(), QStringLiteral("Тихий сад"));
    }

    // The chapter last selected in a workspace is the application's to keep: the next
    // workspace, after the launcher, shows it again.
    void theSelectedChapterOutlivesTheWorkspace()
    {
        AppFixture fx;
        fx.start();
        fx.app->router().go(kWorkspaceRoute);
        auto *first = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        QVERIFY(first && first->isSampleMode());
        first->state().pagination().selectChapter(QStringLiteral("garden"));
        QCOMPARE(first->state().pagination().expandedChapterId(), std::optional<QString>("garden"));

        fx.app->router().go(kLauncherRoute);
        fx.app->router().go(kWorkspaceRoute);
        auto *next = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        QVERIFY(next && next != first);
        QCOMPARE(next->state().pagination().expandedChapterId(), std::optional<QString>("garden"));
        QCOMPARE(next->state().pagination().openChapterId(), QStringLiteral("garden"));
    }

    void closingTheProjectForgetsItAndReturnsToTheLauncher()
    {
        test::ProjectBookFixture book(1);
        AppFixture fx;
        fx.start(kWorkspaceRoute, book.session());
        // Remembered once it is on screen.
        QTRY_COMPARE(fx.current.load(), std::optional(book.session().filePath()));
        QVERIFY(fx.app->commands().isBound(AppCommand::closeProject));
        test::resultOf(fx.app->commands().closeProject());
        QTRY_COMPARE(fx.app->router().currentPath(), kLauncherRoute);
        QCOMPARE(fx.current.load(), std::nullopt);
        QCOMPARE(fx.recent.load().first().filePath(), book.session().filePath());
        QCOMPARE(fx.app->titleController().value().title(), QStringLiteral("Проекты"));
    }

    // Closing the window with words not yet saved writes them into the project first; long work
    // nobody will see any more is asked to stop as the quit begins, not once the save is done, and
    // the save is written all the same.
    // The quit saves the book first, its long work told to stop as it begins; once the save has
    // ended, the book's lock is let go and its working folder removed, and then the event loop
    // ends: the program ends itself, with the last edit in the project file.
    void closingTheWindowSavesTheBookFirst()
    {
        test::ProjectBookFixture book(1);
        AppFixture fx;
        WorkspaceScreen *screen = nullptr;
        QVERIFY(fx.showBookWithAnUnsavedEdit(book, screen));
        const auto letGo = qScopeGuard([] {
            letWorkersGoOn();
            QGuiApplication::setQuitOnLastWindowClosed(true);
        });
        const QFuture<void> longWork = runWorker(QStringLiteral("morvane-test-long"), [] {
            while (!workersClosing())
                QThread::yieldCurrentThread();
        });
        const QString folder = book.session().workspacePath();
        const QString lock = ProjectFileLocks::lockPathOf(book.session().filePath());
        QVERIFY(QFileInfo::exists(folder) && QFileInfo::exists(lock));

        QVERIFY(!fx.window.close()); // not before the save
        QVERIFY(fx.window.isVisible());
        QVERIFY(workersClosing());
        // Returns once the quit has ended the loop.
        QCoreApplication::exec();
        QVERIFY(!fx.window.isVisible());
        QVERIFY(longWork.isFinished());
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(lock));
        QFile packed(book.session().filePath());
        QVERIFY(packed.open(QIODevice::ReadOnly));
        const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(
            packed.readAll(), PrototypeProjectKeyProvider().projectKey());
        QVERIFY(content.bytesAt(ProjectWorkspace::documentPath("c1"))
                    ->contains(QStringLiteral("Последняя строка").toUtf8()));
    }

    // A close whose save failed keeps the book open; the next close saves again, and only when
    // that fails too does the author choose to quit without the last edits.
    void closingAfterAFailedSaveTriesAgain_data()
    {
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<bool>("quitAnyway");
        QTest::newRow("the cause removed: the second close saves") << true << false;
        QTest::newRow("still failing: the author stays") << false << false;
        QTest::newRow("still failing: the author quits") << false << true;
    }

    void closingAfterAFailedSaveTriesAgain()
    {
        QFETCH(bool, repaired);
        QFETCH(bool, quitAnyway);
        test::ProjectBookFixture book(1);
        AppFixture fx;
        WorkspaceScreen *screen = nullptr;
        QVERIFY(fx.showBookWithAnUnsavedEdit(book, screen));

        // A folder where the project file was: no file can take its place.
        const QString file = book.session().filePath();
        QVERIFY(QFile::remove(file) && QDir().mkdir(file));
        const auto letGo = qScopeGuard([] { letWorkersGoOn(); });
        QVERIFY(!fx.window.close());
        QVERIFY(workersClosing());
        QTRY_COMPARE(screen->state().bookSession()->autosave()->status(), SaveStatus::failed);
        QTest::qWait(50);
        QVERIFY(fx.window.isVisible());
        // The author stays with the book: its long work runs to its end again.
        QTRY_VERIFY(!workersClosing());

        if (repaired)
            QVERIFY(QDir(file).removeRecursively());
        QVERIFY(!fx.window.close());
        if (repaired) {
            QTRY_VERIFY(!fx.window.isVisible());
            QFile packed(file);
            QVERIFY(packed.open(QIODevice::ReadOnly));
            const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(
                packed.readAll(), PrototypeProjectKeyProvider().projectKey());
            QVERIFY(content.bytesAt(ProjectWorkspace::documentPath("c1"))
                        ->contains(QStringLiteral("Последняя строка").toUtf8()));
            return;
        }
        QPushButton *quit = nullptr;
        QTRY_VERIFY((quit = fx.window.findChild<QPushButton *>("confirm-quit-unsaved")));
        QVERIFY(fx.window.isVisible());
        if (quitAnyway) {
            // The folder stays for the text the file lacks; the program that held the file
            // ends, and lets it go.
            quit->click();
            QTRY_VERIFY(!fx.window.isVisible());
            QTRY_VERIFY(!QFileInfo::exists(ProjectFileLocks::lockPathOf(file)));
            QVERIFY(QFileInfo::exists(book.session().workspacePath()));
        } else {
            QVERIFY(closeMorvaneSheet(quit));
            QTest::qWait(300);
            QVERIFY(fx.window.isVisible());
            QTRY_VERIFY(!workersClosing());
        }
    }

    void launcherActionRunsOnceOnArrival_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("open") << "/?action=open" << 1 << 0;
        QTest::newRow("create") << "/?action=create" << 0 << 1;
        QTest::newRow("anything else") << "/?action=delete" << 0 << 0;
        QTest::newRow("no action") << "/" << 0 << 0;
    }

    void launcherActionRunsOnceOnArrival()
    {
        QFETCH(QString, location);
        QFETCH(int, opens);
        QFETCH(int, dialogs);
        AppFixture fx;
        int dialogsSeen = 0;
        QSet<QPushButton *> dismissed;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            // The new-project sheet is dismissed with its secondary button.
            for (auto *cancel : fx.window.findChildren<QPushButton *>()) {
                if (cancel->text() == QStringLiteral("Отмена") && !dismissed.contains(cancel)) {
                    dismissed.insert(cancel);
                    ++dialogsSeen;
                    cancel->click();
                }
            }
        });
        // The event loop has come round to what was asked of it before this call.
        const auto aTurnLater = [&fx] {
            bool turned = false;
            QTimer::singleShot(0, &fx.window, [&turned] { turned = true; });
            return test::waitUntil([&turned] { return turned; });
        };
        closer.start(5);
        fx.start(location);
        fx.window.show();
        // The screen takes its arrival action a turn after it is made.
        QVERIFY(aTurnLater());
        QTRY_COMPARE(fx.opener.opens, opens);
        QTRY_COMPARE(dialogsSeen, dialogs);
        // And once only: nothing it did brings it back.
        QVERIFY(aTurnLater());
        QCOMPARE(fx.opener.opens, opens);
        QCOMPARE(dialogsSeen, dialogs);
        QCOMPARE(fx.opener.creations, 0); // the dialog was cancelled
        QCOMPARE(fx.app->router().currentPath(), kLauncherRoute);
    }

    void openingFromTheLauncherEntersTheWorkspace()
    {
        AppFixture fx;
        fx.opener.next = session(QStringLiteral("n"), QStringLiteral("/n.mrv"));
        fx.start(QStringLiteral("/?action=open"));
        QTRY_COMPARE(fx.app->router().currentPath(), kWorkspaceRoute);
        QTRY_COMPARE(fx.bookTitle(), QStringLiteral("Книга n"));
        QTRY_COMPARE(fx.recent.load().first().filePath(), QStringLiteral("/n.mrv"));
        QCOMPARE(fx.current.load(), std::optional(QStringLiteral("/n.mrv")));
        QTRY_VERIFY(!fx.app->openProgress().isRunning());
    }

    void openingARecentProject_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("stillRunning");
        QTest::newRow("opened: the workspace lifts the curtain") << true << "" << true;
        QTest::newRow("cancelled") << false << "" << false;
        QTest::newRow("failed") << false << "Файл проекта не найден: /old.mrv" << false;
    }

    void openingARecentProject()
    {
        QFETCH(bool, opened);
        QFETCH(QString, failure);
        QFETCH(bool, stillRunning);
        AppFixture fx;
        fx.start();
        if (opened)
            fx.opener.next = session(QStringLiteral("old"), QStringLiteral("/old.mrv"));
        if (!failure.isEmpty())
            fx.opener.failure = failure;
        QSignalSpy progress(&fx.app->openProgress(), &ProjectOpenProgress::changed);

        QString error;
        std::optional<ProjectSession> result;
        bool done = false;
        deliveredTo(
            fx.app.get(), fx.app->openRecentProject(fx.app->recentProjects().projects().first()))
            .andThen([&](QFuture<std::optional<ProjectSession>> future) {
                try {
                    result = future.result();
                } catch (const MorvaneException &e) {
                    error = e.message();
                }
                done = true;
            });
        QTRY_VERIFY(done);
        QCOMPARE(fx.opener.recentOpens, 1);
        QVERIFY(progress.size() >= 1); // the curtain came up
        QCOMPARE(fx.app->openProgress().isRunning(), stillRunning);
        QCOMPARE(result.has_value(), opened);
        QCOMPARE(error, failure);
    }

    void aFailedRecentOpenIsShownOnTheLauncher()
    {
        AppFixture fx;
        fx.opener.failure = QStringLiteral("Файл повреждён.");
        fx.start();
        fx.window.show();
        auto *card = fx.app->router().currentPage()->findChild<QWidget *>(
            QStringLiteral("recent-project-old"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(fx.window.findChild<QLabel *>(QStringLiteral("morvane-toast")));
        QCOMPARE(fx.window.findChild<QLabel *>(QStringLiteral("morvane-toast"))->text(),
                 QStringLiteral("Файл повреждён."));
        QCOMPARE(fx.app->router().currentPath(), kLauncherRoute);
        QTRY_COMPARE(fx.app->curtain().fade(), 0.0);
    }

    // A book start-up could not reopen is told on the launcher, once: not again when the author
    // comes back to the launcher later.
    void aStartUpNoticeIsShownOnTheFirstLauncher()
    {
        AppFixture fx;
        fx.startupNotice = QStringLiteral("Не удалось открыть «Сад»: Файл «manifest.json» повреждён.");
        fx.start();
        fx.window.show();
        const auto toast = [&fx] {
            auto *shown = fx.window.findChild<QLabel *>(QStringLiteral("morvane-toast"));
            return shown && shown->isVisible() ? shown->text() : QString();
        };
        QTRY_COMPARE(toast(), *fx.startupNotice);

        delete fx.window.findChild<QLabel *>(QStringLiteral("morvane-toast"));
        fx.app->router().go(QStringLiteral("/?action=none"));
        QWidget *launcher = fx.app->router().currentPage();
        // The launcher's notices come on its first turn: a turn later none has come.
        QPointer<QObject> turn(new QObject);
        QTimer::singleShot(0, turn.data(), &QObject::deleteLater);
        QTRY_VERIFY(!turn);
        QCOMPARE(fx.app->router().currentPage(), launcher);
        QCOMPARE(toast(), QString());
    }

    // The menu bar is made a turn after the application, and the window appears with it: from
    // the first moment the author can type, the menus' shortcuts answer.
    void menuShortcutsAnswerFromTheFirstTypeableMoment()
    {
        test::ProjectBookFixture book(1);
        AppFixture fx;
        fx.start(kWorkspaceRoute, book.session());
        bool shown = false;
        fx.app->showWindow([&] { shown = true; });
        QVERIFY(!fx.window.isVisible());
        auto *screen = qobject_cast<WorkspaceScreen *>(fx.app->router().currentPage());
        QVERIFY(screen);
        QVERIFY(morvane::test::waitUntil(
            [&] {
                const QWidget *focus = QApplication::focusWidget();
                return screen->isRevealed() && focus && screen->pageEditor()
                    && (focus == screen->pageEditor() || screen->pageEditor()->isAncestorOf(focus));
            }));
        QVERIFY(shown);
        QVERIFY(fx.window.isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(fx.app->router().currentPath(), kLauncherRoute);
    }

    void titleAndMenuFollowTheScreen()
    {
        test::ProjectBookFixture book(1);
        AppFixture fx;
        fx.start(kWorkspaceRoute, book.session());
        QTRY_COMPARE(fx.app->titleController().value().title(), book.session().title());
        QTRY_COMPARE(fx.app->titleController().value().chapterTitle(),
                     std::optional<QString>("Глава c1"));
        QVERIFY(fx.app->commands().isBound(AppCommand::saveProject));
        QVERIFY(fx.app->commands().isBound(AppCommand::closeProject));
        QVERIFY(fx.app->commands().isBound(AppCommand::createProject));

        // "Создать проект" from the book closes it and starts creating on the launcher.
        fx.window.show();
        bool asked = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (fx.window.findChild<QWidget *>(QStringLiteral("project-title-field")))
                asked = true;
        });
        closer.start(5);
        fx.app->commands().createProject();
        QTRY_COMPARE(fx.app->router().current().location, QStringLiteral("/?action=create"));
        QCOMPARE(fx.current.load(), std::nullopt);
        QCOMPARE(fx.app->titleController().value(), MorvaneWindowTitle::launcher());
        QVERIFY(!fx.app->commands().isBound(AppCommand::closeProject));
        QVERIFY(fx.app->commands().isBound(AppCommand::openProject));
        QTRY_VERIFY(asked);
    }

    void withoutAnOpenerNothingPretendsToOpen()
    {
        QMainWindow window;
        MemoryRecentProjectsRepository recent;
        MemoryCurrentProjectStore current;
        MorvaneAppInputs inputs;
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        MorvaneApp app(window, std::move(inputs));
        QVERIFY(!app.commands().isBound(AppCommand::createProject));
        QVERIFY(!app.commands().isBound(AppCommand::openProject));
        for (const QString &key :
             {QStringLiteral("sidebar-create-project-button"), QStringLiteral("open-project-button"),
              QStringLiteral("recent-open-project-button"), QStringLiteral("import-word-button")}) {
            auto *button = app.router().currentPage()->findChild<QPushButton *>(key);
            QVERIFY2(button && !button->isEnabled(), qPrintable(key));
        }
    }

    void theWorkspaceLiftsTheCurtainOnceItIsOnScreen()
    {
        AppFixture fx;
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
