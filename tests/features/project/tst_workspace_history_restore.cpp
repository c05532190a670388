/*
 * Checks the gate that makes other work on a working folder wait until its history has been
 * restored. A test registers the future of a promise it controls under a folder path, asks
 * whenReady for that path, then finishes or fails the promise and looks at what the waiters get.
 * Success clears the entry, while a failure stays and is handed to later callers until forget is
 * called. The entries are kept in state shared by the tests, which use the same path throughout.
 */
#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QTest>

using namespace morvane;

namespace {

bool isDone(const QFuture<void> &future)
{
    return future.isFinished();
}

// Turns the outcome of a restore into text: the message of a MorvaneException, or an empty string
// on success. waitForFinished blocks and rethrows what the future carries, so pass a future that
// has ended or is about to without help from this thread. Other exception types are not caught
// here.
QString restoreFailureOf(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (const MorvaneException &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestWorkspaceHistoryRestore : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. The registry outlives a test, so a failure
    // or an unfinished entry left under this path would otherwise leak into the next one.
    void cleanup() { WorkspaceHistoryRestore::forget("/tmp/morvane-open-gate"); }

    void readyAtOnceWithoutARestore()
    {
        QVERIFY(isDone(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")));
    }

    void waitsForTheRunningRestoreUnderAnySpellingOfThePath_data()
    {
        // Each row is a spelling that cleans up to the same path, for example
        // "/tmp/x/../morvane-open-gate" loses "x/.." and becomes "/tmp/morvane-open-gate". The
        // test registers under the row's spelling and waits under the plain one.
        QTest::addColumn<QString>("registered");
        QTest::newRow("plain") << "/tmp/morvane-open-gate";
        QTest::newRow("trailing separator") << "/tmp/morvane-open-gate/";
        QTest::newRow("dot segments") << "/tmp/./morvane-open-gate/.";
        QTest::newRow("parent segment") << "/tmp/x/../morvane-open-gate";
    }

    void waitsForTheRunningRestoreUnderAnySpellingOfThePath()
    {
        QFETCH(QString, registered);
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask(registered, restore.future());

        const QFuture<void> waiting = WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate");
        QVERIFY(!isDone(waiting));
        restore.finish();
        // Polled while events run, because the waiter need not be finished at the moment the
        // promise is.
        QTRY_VERIFY(isDone(waiting));
        QVERIFY(restoreFailureOf(waiting).isEmpty());
        // Once it has finished nobody waits for it any more.
        QTRY_VERIFY(isDone(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")));
        QVERIFY(!WorkspaceHistoryRestore::hasFailed("/tmp/morvane-open-gate"));
    }

    // Every waiter (packings, history operations, closing) and the restore's own owner hear the
    // restore's end.
    void everyWaiterAndTheOwnerAreCalledBack()
    {
        QPromise<qint64> restore;
        restore.start();
        // The restore yields a number, but the gate only cares about its end, so the typed future
        // is converted to QFuture<void>. The owner keeps listening to the typed one and both must
        // be served.
        WorkspaceHistoryRestore::registerTask("/tmp/morvane-open-gate", QFuture<void>(restore.future()));
        QObject context;
        int waitersCalled = 0;
        for (int i = 0; i < 3; ++i) {
            deliveredTo(&context, WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate"))
                .andThen([&] { ++waitersCalled; });
        }
        bool ownerCalled = false;
        deliveredTo(&context, restore.future()).andThen([&](qint64) { ownerCalled = true; });

        restore.addResult(12);
        restore.finish();
        QTRY_COMPARE(waitersCalled, 3);
        QTRY_VERIFY(ownerCalled);
        QTRY_VERIFY(isDone(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")));
    }

    void everyWaiterSeesAFailure()
    {
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask("/tmp/morvane-open-gate", restore.future());
        const QFuture<void> first = WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate");
        const QFuture<void> second = WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate");
        restore.setException(std::make_exception_ptr(MorvaneException(QStringLiteral("Сбой."))));
        restore.finish();
        QTRY_VERIFY(isDone(first) && isDone(second));
        QCOMPARE(restoreFailureOf(first), QStringLiteral("Сбой."));
        QCOMPARE(restoreFailureOf(second), QStringLiteral("Сбой."));
        QCOMPARE(restoreFailureOf(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")),
                 QStringLiteral("Сбой."));
    }

    void onlyTheLaterOfTwoRegistrationsCounts()
    {
        QPromise<void> first;
        QPromise<void> second;
        first.start();
        second.start();
        WorkspaceHistoryRestore::registerTask("/tmp/morvane-open-gate", first.future());
        WorkspaceHistoryRestore::registerTask("/tmp/morvane-open-gate", second.future());

        first.finish();
        // Gives whatever follows the first task's end a chance to run. Without this the next check
        // could pass simply because that handler had not been called yet.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // The earlier task's completion leaves the later entry in place.
        QVERIFY(!isDone(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")));
        second.finish();
        QTRY_VERIFY(isDone(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")));
    }

    void aFailedRestoreKeepsFailingItsWaitersUntilForgotten()
    {
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask("/tmp/morvane-open-gate", restore.future());
        const QFuture<void> waiting = WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate");
        restore.setException(std::make_exception_ptr(MorvaneException("Диск недоступен.")));
        restore.finish();
        QTRY_VERIFY(isDone(waiting));
        QCOMPARE(restoreFailureOf(waiting), QString("Диск недоступен."));

        // A later history operation must not proceed as if the folder had no history.
        QCoreApplication::processEvents();
        // The trailing slash is deliberate: a failure must be found under another spelling of the
        // path too.
        QVERIFY(WorkspaceHistoryRestore::hasFailed("/tmp/morvane-open-gate/"));
        QCOMPARE(restoreFailureOf(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")),
            QString("Диск недоступен."));

        // Forgetting is what ends the failed state: hasFailed turns false and whenReady is ready
        // again without an error.
        WorkspaceHistoryRestore::forget("/tmp/morvane-open-gate");
        QVERIFY(!WorkspaceHistoryRestore::hasFailed("/tmp/morvane-open-gate"));
        QVERIFY(restoreFailureOf(WorkspaceHistoryRestore::whenReady("/tmp/morvane-open-gate")).isEmpty());
    }
};

MORVANE_TEST(TestWorkspaceHistoryRestore)
#include "tst_workspace_history_restore.moc"
