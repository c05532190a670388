/*
 * Checks that the workspace controller starts on its default chapter and assistant mode, and that
 * choosing a chapter updates the state and signals it.
 */
#include "features/workspace/application/workspace_controller.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

class TestWorkspaceController : public QObject
{
    Q_OBJECT

private slots:
    void remembersTheLastSelectionAndAnnouncesEachOne()
    {
        WorkspaceController controller;
        QCOMPARE(controller.state().selectedChapterId(), QStringLiteral("tea-party"));
        QCOMPARE(toString(controller.state().assistantMode()), QStringLiteral("AssistantMode.prose"));
        QSignalSpy changes(&controller, &WorkspaceController::stateChanged);
        controller.selectChapter("c2");
        controller.selectChapter("c2");
        // The second call names the chapter already selected and is announced all the same:
        // listeners get one signal for each call, not for each difference.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(controller.state().selectedChapterId(), QStringLiteral("c2"));
        QVERIFY(controller.state().assistantMode() == AssistantMode::prose);
    }
};

MORVANE_TEST(TestWorkspaceController)
#include "tst_workspace_controller.moc"
