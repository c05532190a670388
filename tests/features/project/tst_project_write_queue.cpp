/*
 * Queues two jobs for one temporary folder, the first handing back a cancelled future and the
 * second setting a flag, then waits for the second job and for the queue to go idle.
 */
#include "features/project/infrastructure/project_write_queue.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestProjectWriteQueue : public QObject
{
    Q_OBJECT

private slots:
    // A job whose own work was cancelled still ends its turn: the writes queued behind it run.
    void aCancelledJobLetsTheNextOneRun()
    {
        QTemporaryDir folder;
        ProjectWriteQueue &queue = ProjectWriteQueue::of(folder.path());
        // Starting, cancelling and finishing the promise before returning gives the queue a future
        // that is already both finished and cancelled.
        const QFuture<void> cancelled = queue.enqueueStarted([] {
            QPromise<void> given;
            given.start();
            given.future().cancel();
            given.finish();
            return given.future();
        });
        bool ran = false;
        const QFuture<void> next = queue.enqueue(
            QStringLiteral("morvane-test-write"), [&ran] { ran = true; });
        QVERIFY(test::settle(next));
        QVERIFY(ran);
        QVERIFY(cancelled.isFinished());
        QVERIFY(cancelled.isCanceled());
        // The folder is deleted when the test returns, so the queue is drained first.
        QVERIFY(test::settle(queue.whenIdle()));
    }
};

MORVANE_TEST(TestProjectWriteQueue)
#include "tst_project_write_queue.moc"
