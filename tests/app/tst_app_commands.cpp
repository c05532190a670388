// The command registry: which commands each binder leaves enabled, ownership of unbinding, and
// running a command with and without a handler.
#include "support/test_registry.h"

#include "app/app_commands.h"
#include "counting_command.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The order is part of the tests: bound() reports in it, and the workspace row takes its first
// nine entries, createProject to openProjectSettings, as a slice. A command added in the middle
// shifts that slice, and one left out is never checked.
const QList<AppCommand> kAllCommands {
    AppCommand::createProject,
    AppCommand::openProject,
    AppCommand::closeProject,
    AppCommand::saveProject,
    AppCommand::importWord,
    AppCommand::exportWord,
    AppCommand::exportPdf,
    AppCommand::printBook,
    AppCommand::openProjectSettings,
    AppCommand::openAgentSettings,
    AppCommand::openAbout,
    AppCommand::checkForUpdates,
};

// Collects the bound commands in the order of kAllCommands, not in the order they were bound, so
// that a plain list comparison checks which commands are enabled and catches extra ones as well as
// missing ones.
QList<AppCommand> bound(const AppCommands &commands)
{
    QList<AppCommand> result;
    for (AppCommand command : kAllCommands) {
        if (commands.isBound(command))
            result.append(command);
    }
    return result;
}

} // namespace

class TestAppCommands : public QObject
{
    Q_OBJECT

private slots:
    void enabledStatesByBinder_data()
    {
        QTest::addColumn<QString>("binder");
        QTest::addColumn<QList<AppCommand>>("enabled");
        const QList<AppCommand> application { AppCommand::openAgentSettings,
            AppCommand::openAbout };
        QTest::newRow("nothing bound") << QString() << QList<AppCommand> {};
        QTest::newRow("application only") << QStringLiteral("app") << application;
        QTest::newRow("launcher") << QStringLiteral("launcher")
                                  << (QList<AppCommand> {
                                          AppCommand::createProject, AppCommand::openProject }
                                         + application);
        // Indexes 0 to 8 are the two handlers every screen gives plus the seven that only the
        // workspace gives. checkForUpdates, at index 11, stays out because no row binds it.
        QTest::newRow("workspace")
            << QStringLiteral("workspace") << (kAllCommands.mid(0, 9) + application);
        // The launcher's bind replaces the workspace's as a whole: the seven workspace commands
        // fall away instead of lingering beside the launcher's two.
        QTest::newRow("workspace, then the launcher")
            << QStringLiteral("workspace+launcher")
            << (QList<AppCommand> { AppCommand::createProject, AppCommand::openProject }
                   + application);
    }

    // The binder string picks which bind calls are made. The handlers are never run here, so calls
    // is only something for them to point at.
    void enabledStatesByBinder()
    {
        QFETCH(QString, binder);
        QFETCH(QList<AppCommand>, enabled);
        AppCommands commands;
        QObject root, launcher, workspace;
        int calls = 0;
        if (!binder.isEmpty()) {
            // The root state binds these; the update check only with an updater.
            commands.bindAgentSettings(&root, counting(&calls));
            commands.bindAbout(&root, counting(&calls));
        }
        // "workspace+launcher" passes both this test and the one below, so the workspace binds
        // first and the launcher second. Swapping the two blocks would leave the workspace's
        // commands enabled and fail that row.
        if (binder.startsWith(QLatin1String("workspace"))) {
            commands.bind(&workspace, counting(&calls), counting(&calls),
                { counting(&calls), counting(&calls), counting(&calls), counting(&calls),
                    counting(&calls), counting(&calls), counting(&calls) });
        }
        if (binder.endsWith(QLatin1String("launcher")))
            commands.bind(&launcher, counting(&calls), counting(&calls));
        QCOMPARE(bound(commands), enabled);
    }

    // Covers a screen that is torn down after its successor has already bound: its late unbind
    // must not clear the successor's handlers.
    void lateUnbindByAnOldOwnerKeepsTheNewBindings()
    {
        AppCommands commands;
        QObject launcher, workspace;
        int launcherCalls = 0;
        int workspaceCalls = 0;
        // Only saveProject is named, so the other workspace handlers stay empty. It is the one
        // command the launcher does not replace with its own, which makes a leftover binding
        // visible below.
        commands.bind(&workspace, counting(&workspaceCalls), counting(&workspaceCalls),
            { .saveProject = counting(&workspaceCalls) });
        commands.bind(&launcher, counting(&launcherCalls), counting(&launcherCalls));
        // Attached after both binds, so the count starts at zero and covers the unbinds alone.
        QSignalSpy changed(&commands, &AppCommands::changed);

        commands.unbind(&workspace);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(commands.screenOwner(), &launcher);
        // createProject must reach the launcher's handler, while saveProject has none left and
        // completes without calling the workspace's: hence 1 and 0.
        commands.createProject().waitForFinished();
        commands.saveProject().waitForFinished();
        QCOMPARE(launcherCalls, 1);
        QCOMPARE(workspaceCalls, 0);

        // The current owner's unbind does take effect, with a single notification for all of its
        // commands together.
        commands.unbind(&launcher);
        QCOMPARE(changed.count(), 1);
        QVERIFY(bound(commands).isEmpty());
    }

    void applicationBindingsAreUnboundOnlyByTheirOwner()
    {
        AppCommands commands;
        QObject root, stranger;
        int calls = 0;
        commands.bindCheckForUpdates(&root, counting(&calls));
        commands.bindAbout(&root, counting(&calls));
        QSignalSpy changed(&commands, &AppCommands::changed);
        // Neither another object nor a null owner matches root, so both calls leave the bindings
        // alone and notify nobody.
        commands.unbindCheckForUpdates(&stranger);
        commands.unbindAbout(nullptr);
        QCOMPARE(changed.count(), 0);
        QVERIFY(commands.isBound(AppCommand::checkForUpdates));
        // Each application command is released on its own: dropping the update check leaves
        // openAbout bound, although root owns both.
        commands.unbindCheckForUpdates(&root);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!commands.isBound(AppCommand::checkForUpdates));
        QVERIFY(commands.isBound(AppCommand::openAbout));
        // The screen's unbind never touches the application-level commands.
        commands.unbind(&root);
        QVERIFY(commands.isBound(AppCommand::openAbout));
    }

    void everyBindNotifies()
    {
        AppCommands commands;
        QObject owner;
        int calls = 0;
        QSignalSpy changed(&commands, &AppCommands::changed);
        commands.bind(&owner, counting(&calls), counting(&calls));
        // Binding the same owner again still notifies, so the total is 3: two screen binds and one
        // for the agent settings.
        commands.bind(&owner, counting(&calls), counting(&calls));
        commands.bindAgentSettings(&owner, counting(&calls));
        QCOMPARE(changed.count(), 3);
    }

    // The future has to be finished already when run returns. Nothing here waits or turns an event
    // loop, so a caller may wait on an unbound command without hanging.
    void runningWithoutAHandlerCompletesAtOnce()
    {
        AppCommands commands;
        for (AppCommand command : kAllCommands)
            QVERIFY(commands.run(command).isFinished());
    }

    void handlerMayUnbindWhileItRuns()
    {
        AppCommands commands;
        QObject workspace;
        int calls = 0;
        // The handler removes its own binding halfway through, then still returns a future. The
        // call must therefore survive the loss of the stored handler and hand that future back to
        // the caller.
        commands.bind(&workspace, counting(&calls), counting(&calls), { .closeProject = [&] {
            ++calls;
            commands.unbind(&workspace);
            return QtFuture::makeReadyFuture();
        } });
        commands.closeProject().waitForFinished();
        QCOMPARE(calls, 1);
        QVERIFY(!commands.isBound(AppCommand::closeProject));
    }
};

MORVANE_TEST(TestAppCommands)
#include "tst_app_commands.moc"
