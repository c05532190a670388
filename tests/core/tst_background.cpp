#include "core/base/background.h"
#include "core/base/morvane_exception.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QTest>

#include <pthread.h>

using namespace morvane;

class TestBackground : public QObject
{
    Q_OBJECT

private slots:
    void deliversTheResultOnTheUiThread()
    {
        QString workerThreadName;
        bool onUiThread = false;
        int result = 0;
        QObject context;
        runWorker(QStringLiteral("morvane-test-worker"), [&workerThreadName] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            workerThreadName = QString::fromUtf8(name);
            return 41;
        }).then(&context, [&](int value) {
            onUiThread = QThread::currentThread() == qApp->thread();
            result = value + 1;
        });
        QTRY_COMPARE(result, 42);
        QVERIFY(onUiThread);
        // The system keeps 15 bytes of a thread's name: the common prefix goes first.
        QCOMPARE(workerThreadName, QStringLiteral("test-worker"));
    }

    void rethrowsTheWorkersOwnException()
    {
        QObject context;
        QString message;
        bool done = false;
        runWorker(QStringLiteral("morvane-test-failing"), []() -> QByteArray {
            throw FileWriteException(QStringLiteral("Диск переполнен."));
        }).then(&context, [&](QFuture<QByteArray> future) {
            try {
                future.result();
            } catch (const FileWriteException &e) {
                message = e.message();
            }
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(message, QStringLiteral("Диск переполнен."));
    }

    void noDeliveryAfterTheContextIsGone()
    {
        bool delivered = false;
        auto context = std::make_unique<QObject>();
        auto future = runWorker(QStringLiteral("morvane-test-late"), [] {
            QThread::msleep(50);
            return 1;
        }).then(context.get(), [&](int) { delivered = true; });
        context.reset();
        future.waitForFinished();
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    void ownCopiesOfASharedFutureEachGetTheirContinuation()
    {
        QPromise<void> shared;
        shared.start();
        QObject context;
        int called = 0;
        ownCopyOf(shared.future(), &context).then(&context, [&] { ++called; });
        ownCopyOf(shared.future(), &context).then(&context, [&] { ++called; });
        const QFuture<void> failing = ownCopyOf(shared.future(), &context);
        shared.setException(std::make_exception_ptr(FileWriteException(QStringLiteral("Нет места."))));
        shared.finish();
        QTRY_VERIFY(failing.isFinished());
        QCOMPARE(called, 0); // a failure skips plain continuations, in each copy alike
        QVERIFY_THROWS_EXCEPTION(FileWriteException, QFuture<void>(failing).waitForFinished());

        QPromise<void> fine;
        fine.start();
        ownCopyOf(fine.future(), &context).then(&context, [&] { ++called; });
        ownCopyOf(fine.future(), &context).then(&context, [&] { ++called; });
        fine.finish();
        QTRY_COMPARE(called, 2);
    }

    void afterNextFrameRunsLaterAndOnlyWhileTheContextLives()
    {
        QObject context;
        int calls = 0;
        afterNextFrame(&context, [&] { ++calls; });
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);

        auto gone = std::make_unique<QObject>();
        afterNextFrame(gone.get(), [&] { ++calls; });
        gone.reset();
        QTest::qWait(10);
        QCOMPARE(calls, 1);
    }
};

MORVANE_TEST(TestBackground)
#include "tst_background.moc"
