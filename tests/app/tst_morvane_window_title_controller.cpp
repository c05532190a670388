// The title bar's state: when it notifies, what each update keeps, and who may drop the history
// actions.
#include "support/test_registry.h"

#include "app/morvane_window_title_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

class TestMorvaneWindowTitleController : public QObject
{
    Q_OBJECT

private slots:
    void startsOnTheLauncher()
    {
        MorvaneWindowTitleController controller;
        // The whole value is compared first and then its parts, so launcher() itself is held to a
        // title without chapter or save state.
        QCOMPARE(controller.value(), MorvaneWindowTitle::launcher());
        QCOMPARE(controller.value().title(), QStringLiteral("Проекты"));
        QVERIFY(!controller.value().chapterTitle());
        QVERIFY(!controller.value().saveIndicator());
    }

    void identicalUpdatesNotifyOnce()
    {
        MorvaneWindowTitleController controller;
        QSignalSpy changed(&controller, &MorvaneWindowTitleController::changed);
        controller.showProject(QStringLiteral("Тихий сад"), QStringLiteral("Глава 1"), {});
        controller.showProject(QStringLiteral("Тихий сад"), QStringLiteral("Глава 1"), {});
        // The second call carries the same values, so the controller has to compare before it
        // signals; otherwise each repeated update would reach the listeners.
        QCOMPARE(changed.count(), 1);
        // The page title is not shown, but it is part of the value.
        controller.showProject(
            QStringLiteral("Тихий сад"), QStringLiteral("Глава 1"), QStringLiteral("Страница 2"));
        QCOMPARE(changed.count(), 2);
        controller.updateSaveIndicator(MorvaneSaveIndicator::pending);
        controller.updateSaveIndicator(MorvaneSaveIndicator::pending);
        QCOMPARE(changed.count(), 3);
        controller.showLauncher();
        controller.showLauncher();
        // One signal for each real change: project, page, save state, launcher. The three repeats
        // added none.
        QCOMPARE(changed.count(), 4);
    }

    void saveStateSurvivesTitleChangesAndKeepsItsTime()
    {
        MorvaneWindowTitleController controller;
        const QDateTime savedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        controller.showProject(QStringLiteral("Книга"), QStringLiteral("Глава 1"), {});
        controller.updateSaveIndicator(MorvaneSaveIndicator::saved, savedAt);
        controller.updateSaveIndicator(MorvaneSaveIndicator::saving);
        // The saving update passes no time, and the one from the last save is kept rather than
        // cleared.
        QCOMPARE(controller.value().savedAt(), savedAt);
        QCOMPARE(controller.value().saveIndicator(), MorvaneSaveIndicator::saving);
        controller.showProject(QStringLiteral("Книга"), QStringLiteral("Глава 2"), {});
        // showProject() replaces the title parts alone: the save state and its time pass unchanged
        // from the first chapter to the second.
        QCOMPARE(controller.value().saveIndicator(), MorvaneSaveIndicator::saving);
        QCOMPARE(controller.value().savedAt(), savedAt);
        QCOMPARE(controller.value().chapterTitle(), QStringLiteral("Глава 2"));
    }

    void historyActionsBelongToTheirOwner()
    {
        MorvaneWindowTitleController controller;
        QObject workspace, stranger;
        QStringList calls;
        QSignalSpy changed(&controller, &MorvaneWindowTitleController::changed);
        controller.bindHistoryActions(
            &workspace, [&] { calls << QStringLiteral("history"); },
            [&] { calls << QStringLiteral("milestone"); });
        // An unbind from an object that did not bind is ignored, so an old owner that goes away
        // late cannot take the actions of a new one.
        controller.unbindHistoryActions(&stranger);
        controller.requestHistory();
        controller.requestMarkMilestone();
        QCOMPARE(calls, (QStringList { QStringLiteral("history"), QStringLiteral("milestone") }));

        controller.unbindHistoryActions(&workspace);
        // With nothing bound a request does nothing, so calls stays at the 2 made before.
        controller.requestHistory();
        QCOMPARE(calls.size(), 2);
        // The bindings are not part of the value, so neither binding nor unbinding signals a
        // change.
        QCOMPARE(changed.count(), 0);
    }

    void launcherDropsTheHistoryActions()
    {
        MorvaneWindowTitleController controller;
        QObject workspace;
        int calls = 0;
        controller.bindHistoryActions(
            &workspace, [&] { ++calls; }, [&] { ++calls; });
        controller.showLauncher();
        // showLauncher() drops the bindings though their owner is still alive, so both requests go
        // nowhere.
        controller.requestHistory();
        controller.requestMarkMilestone();
        QCOMPARE(calls, 0);
        QVERIFY(!controller.hasHistoryActions());
    }
};

MORVANE_TEST(TestMorvaneWindowTitleController)
#include "tst_morvane_window_title_controller.moc"
