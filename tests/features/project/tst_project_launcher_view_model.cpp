/*
 * Runs ProjectLauncherViewModel against the real ProjectOpenProgress and two fake coordinators, so
 * no dialog opens and no project file is read. A request to the model reaches a fake, which passes
 * it to its ScriptedFlow; the flow calls `begin`, the step that sets the progress going, and hands
 * back a future that stays pending. The test then ends that future with succeed() or fail() and
 * checks the session, error text, busy flag and progress that result. The promise comes into being
 * inside run(), so a request has to be made before either ending is called.
 */
#include "core/model/builtin_chapters.h"
#include "features/project/application/project_creation_coordinator.h"
#include "features/project/application/project_launcher_view_model.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/domain/project_creation_exception.h"
#include "features/project/domain/project_save_exception.h"
#include "support/log_capture.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace morvane;

namespace {

using MaybeSession = std::optional<ProjectSession>;

// Varies nothing but the title, so a test can recognise its own session in the result.
ProjectSession session(const QString &title)
{
    return ProjectSession(QStringLiteral("p1"), title, QString(), QStringLiteral("/books/a.mrv"),
                          QStringLiteral("/tmp/morvane-open-x"), blankChapter(QStringLiteral("s")),
                          PageSetup(), DocumentAppearance(), std::nullopt, std::nullopt);
}

// A flow the test drives: whether the author picks a file (then `begin` runs), and how the
// work ends.
struct ScriptedFlow
{
    // When false, run() answers at once with an empty result and skips `begin`, as for a cancelled
    // dialog.
    bool picksFile = true;
    int calls = 0;
    // Null until a run gets past the file choice; each such run replaces it, so succeed() and
    // fail() act on the latest one.
    std::shared_ptr<QPromise<MaybeSession>> running;

    QFuture<MaybeSession> run(const std::function<void()> &begin)
    {
        ++calls;
        if (!picksFile)
            return QtFuture::makeReadyFuture(MaybeSession());
        // Runs before the future is returned, so the progress is already under way when the model
        // gets its future back.
        if (begin)
            begin();
        running = std::make_shared<QPromise<MaybeSession>>();
        running->start();
        return running->future();
    }
    void succeed(const QString &title)
    {
        // The result goes in before finish(), because a finished promise accepts no more results.
        running->addResult(MaybeSession(session(title)));
        running->finish();
    }
    void fail(const QString &message)
    {
        // The exception is stored in the future and thrown again to whoever asks for its result,
        // which is how the model comes to see the failure.
        running->setException(std::make_exception_ptr(ProjectSaveException(message)));
        running->finish();
    }
};

class FakeLauncherOpener : public ProjectOpenCoordinator
{
public:
    ScriptedFlow flow;
    QFuture<MaybeSession> openProject(std::function<void()> begin) override
    {
        return flow.run(begin);
    }
    QFuture<MaybeSession> openRecentProject(const RecentProject &,
                                            std::function<void()> begin) override
    {
        return flow.run(begin);
    }
};

class FakeCreator : public ProjectCreationCoordinator
{
public:
    ScriptedFlow flow;
    QList<CreateProjectRequest> requests;
    QFuture<MaybeSession> createBlankProject(const CreateProjectRequest &request,
                                             std::function<void()> begin) override
    {
        // Recorded ahead of the title check, so refused requests are listed too.
        requests.append(request);
        // Thrown straight from the call, not through a future, and before the flow runs: `calls`
        // stays 0 and `begin` is not reached.
        if (request.title().trimmed().isEmpty())
            throw ProjectCreationException(QStringLiteral("Введите название проекта."));
        return flow.run(begin);
    }
};

struct Launcher
{
    FakeLauncherOpener opener;
    FakeCreator creator;
    ProjectOpenProgress progress;
    // Built from the three members above, so it has to be declared after them: members are
    // constructed in declaration order.
    ProjectLauncherViewModel model{opener, creator, progress};
};

// Gives nullopt when the wait runs out as well as for an empty result, so tests expecting nullopt
// also check the busy flag, the error or the progress. A future that failed throws from result().
MaybeSession await(QFuture<MaybeSession> future)
{
    if (!morvane::test::waitUntil([&] { return future.isFinished(); }))
        return std::nullopt;
    return future.result();
}

} // namespace

class TestProjectLauncherViewModel : public QObject
{
    Q_OBJECT

private slots:
    void cancellingTheDialogShowsNothing()
    {
        test::LogCapture log;
        Launcher launcher;
        launcher.opener.flow.picksFile = false;
        QSignalSpy changes(&launcher.model, &ProjectLauncherViewModel::changed);
        QCOMPARE(await(launcher.model.openProject()), std::nullopt);
        QCOMPARE(launcher.model.error(), std::nullopt);
        QVERIFY(!launcher.model.isBusy());
        // A cancelled request still notifies twice, though it leaves no error and no busy state
        // behind.
        QCOMPARE(changes.count(), 2);
        // ProjectOpenProgress starts its log lines with this prefix, so an empty list means it was
        // not started.
        QVERIFY(log.linesStartingWith(QStringLiteral("Открытие проекта: ")).isEmpty());
    }

    void anOpenedProjectLeavesTheProgressRunningForTheWorkspace()
    {
        Launcher launcher;
        QFuture<MaybeSession> opening = launcher.model.openProject();
        QVERIFY(launcher.model.isBusy());
        QCOMPARE(launcher.progress.intent(), std::optional(ProjectOpenIntent::open));
        launcher.opener.flow.succeed(QStringLiteral("Тихий сад"));
        const MaybeSession opened = await(opening);
        QVERIFY(opened.has_value());
        QCOMPARE(opened->title(), QStringLiteral("Тихий сад"));
        QVERIFY(!launcher.model.isBusy());
        // Success clears the busy flag but leaves the progress on; a failure, tested below, ends
        // both.
        QVERIFY(launcher.progress.isRunning());
    }

    void aFailureIsShownAndEndsTheProgress()
    {
        Launcher launcher;
        QFuture<MaybeSession> opening = launcher.model.openProject();
        launcher.opener.flow.fail(QStringLiteral("Проект повреждён или открыт неверным ключом."));
        QCOMPARE(await(opening), std::nullopt);
        QCOMPARE(launcher.model.error(),
                 std::optional(QStringLiteral("Проект повреждён или открыт неверным ключом.")));
        QVERIFY(!launcher.progress.isRunning());
        QVERIFY(!launcher.model.isBusy());

        // The next flow starts with no error.
        launcher.opener.flow.picksFile = false;
        // Created after the failed flow, so it counts the second request's notifications alone.
        QSignalSpy changes(&launcher.model, &ProjectLauncherViewModel::changed);
        QCOMPARE(await(launcher.model.openProject()), std::nullopt);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(launcher.model.error(), std::nullopt);
    }

    void creatingBeginsTheProgressWithItsOwnIntent()
    {
        Launcher launcher;
        QFuture<MaybeSession> creating
            = launcher.model.createBlankProject(QStringLiteral("Роман"), QStringLiteral("Анна"));
        QCOMPARE(launcher.creator.requests,
                 QList{CreateProjectRequest(QStringLiteral("Роман"), QStringLiteral("Анна"))});
        QCOMPARE(launcher.progress.intent(), std::optional(ProjectOpenIntent::create));
        QCOMPARE(launcher.progress.headline(), QStringLiteral("Создаём проект"));
        launcher.creator.flow.succeed(QStringLiteral("Роман"));
        QVERIFY(await(creating).has_value());
    }

    void anEmptyTitleIsRefusedBeforeAnyProgress()
    {
        Launcher launcher;
        // Three spaces trim to an empty title. The creator throws, yet the caller still gets an
        // ordinary future holding nullopt, and the message moves to error().
        QCOMPARE(await(launcher.model.createBlankProject(QStringLiteral("   "), QString())),
                 std::nullopt);
        QCOMPARE(launcher.model.error(), std::optional(QStringLiteral("Введите название проекта.")));
        QVERIFY(!launcher.progress.isRunning());
        QCOMPARE(launcher.creator.flow.calls, 0);
    }

    void aSecondRequestWhileBusyStartsNothing()
    {
        Launcher launcher;
        QFuture<MaybeSession> first = launcher.model.openProject();
        QFuture<MaybeSession> second = launcher.model.openProject();
        // The title is not empty, so what stops this request is the running one and not the title
        // check.
        QFuture<MaybeSession> third = launcher.model.createBlankProject(QStringLiteral("Б"), {});
        QVERIFY(second.isFinished());
        QCOMPARE(second.result(), std::nullopt);
        QVERIFY(third.isFinished());
        QCOMPARE(launcher.opener.flow.calls, 1);
        QCOMPARE(launcher.creator.flow.calls, 0);
        // The first request still completes normally after the two refused ones.
        launcher.opener.flow.succeed(QStringLiteral("А"));
        QVERIFY(await(first).has_value());
    }
};

MORVANE_TEST(TestProjectLauncherViewModel)
#include "tst_project_launcher_view_model.moc"
