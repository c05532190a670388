/*
 * Checks that a working folder is deleted only after the work that still touches it has ended, be
 * it a queued write or a restore of its history. Two tests hold that work open with a semaphore or
 * an unfinished promise, start the closing, see the folder still standing, then let the work end
 * and see the folder gone. The last test covers the blocking call for quitting, which must return
 * after the write has run.
 */
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

using namespace morvane;
using morvane::test::settle;

class TestWorkingFolderClosing : public QObject
{
    Q_OBJECT

private slots:
    void waitsForQueuedWritesThenRemovesTheFolder()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        QVERIFY(QDir(folder).exists());
        QSemaphore release;
        bool written = false;
        // The write parks on the semaphore, so it is sure to be unfinished while the test looks at
        // the folder. It has to run off the test thread, or the wait below would never return.
        ProjectWriteQueue::of(folder).enqueue(QStringLiteral("morvane-test-write"), [&] {
            release.acquire();
            QFile file(folder + QStringLiteral("/late.json"));
            written = file.open(QIODevice::WriteOnly) && file.write("{}\n") == 3;
        });

        QObject context;
        const QFuture<void> closed = closeWorkingFolder(folder, &context);
        QTest::qWait(30);
        QVERIFY2(QDir(folder).exists(), "removed while a write was still queued");
        release.release();
        QVERIFY(settle(closed));
        QVERIFY(written);
        QVERIFY(!QDir(folder).exists());
    }

    void waitsForTheHistoryRestoreEvenWhenItFails()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask(folder, restore.future());

        QObject context;
        const QFuture<void> closed = closeWorkingFolder(folder, &context);
        QTest::qWait(30);
        QVERIFY(QDir(folder).exists());
        restore.setException(std::make_exception_ptr(std::runtime_error("restore failed")));
        restore.finish();
        QVERIFY(settle(closed));
        QVERIFY(!QDir(folder).exists());
        // Closing drops the recorded failure along with the folder, so nothing about this path is
        // left behind.
        QVERIFY(!WorkspaceHistoryRestore::hasFailed(folder));
    }

    void quitWaitsForAWriteStillRunning()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        QSemaphore release;
        bool written = false;
        ProjectWriteQueue::of(folder).enqueue(QStringLiteral("morvane-test-write"), [&] {
            release.acquire();
            written = true;
        });
        // The timer fires from this thread's event loop during the next call, so
        // closeWorkingFolderAtQuit has to keep events running while it waits; a plain block would
        // leave the write stuck on the semaphore.
        QTimer::singleShot(30, [&release] { release.release(); });
        QCOMPARE(closeWorkingFolderAtQuit(folder), QString());
        QVERIFY(written);
        QVERIFY(!QDir(folder).exists());
    }
};

MORVANE_TEST(TestWorkingFolderClosing)
#include "tst_working_folder_closing.moc"
