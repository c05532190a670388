#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace morvane;

namespace {

// Finishes `promise` on a thread of its own, and returns once that thread has ended: whatever the
// finish posts or runs on the way has happened.
void finishElsewhere(QPromise<int> &promise, int value)
{
    std::unique_ptr<QThread> worker(QThread::create([&promise, value] {
        promise.addResult(value);
        promise.finish();
    }));
    worker->start();
    worker->wait();
}

} // namespace

class TestDeliveredTo : public QObject
{
    Q_OBJECT

private slots:
    void theOutcomeArrivesOnTheContextsThread_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("value") << "value";
        QTest::newRow("failure") << "failure";
        QTest::newRow("cancelled") << "cancelled";
    }

    void theOutcomeArrivesOnTheContextsThread()
    {
        QFETCH(QString, outcome);
        QObject context;
        QPromise<int> promise;
        promise.start();
        QThread *heardOn = nullptr;
        QString heard;
        deliveredTo(&context, promise.future())
            .then([&](int value) {
                heardOn = QThread::currentThread();
                heard = QString::number(value);
            })
            // Qt's onFailed passes a cancellation on as a success: the cancellation is heard first.
            .onCanceled(&context,
                [&] {
                    heardOn = QThread::currentThread();
                    heard = QStringLiteral("cancelled");
                })
            .onFailed([&](const MorvaneException &error) {
                heardOn = QThread::currentThread();
                heard = error.message();
            });
        std::unique_ptr<QThread> worker(QThread::create([&] {
            if (outcome == "value")
                promise.addResult(7);
            else if (outcome == "failure")
                promise.setException(
                    std::make_exception_ptr(MorvaneException(QStringLiteral("Нет места."))));
            else
                promise.future().cancel();
            promise.finish();
        }));
        worker->start();
        worker->wait();
        QVERIFY(heard.isEmpty());
        QTRY_VERIFY(!heard.isEmpty());
        QCOMPARE(heardOn, QThread::currentThread());
        QCOMPARE(heard,
            outcome == "value"         ? QStringLiteral("7")
                : outcome == "failure" ? QStringLiteral("Нет места.")
                                       : QStringLiteral("cancelled"));
    }

    // Without a turn of the event loop, as QFuture::then(context, ...) does: a caller waiting on
    // the window thread for a save hears of it at once.
    void aFinishOnTheContextsOwnThreadArrivesAtOnce()
    {
        QObject context;
        int heard = 0;
        deliveredTo(&context, QtFuture::makeReadyFuture(3)).then([&](int value) { heard = value; });
        QCOMPARE(heard, 3);

        QPromise<int> promise;
        promise.start();
        deliveredTo(&context, promise.future()).then([&](int value) { heard = value; });
        promise.addResult(5);
        promise.finish();
        QCOMPARE(heard, 5);
    }

    // A context held by a QPointer may be gone before it is asked for.
    void noContextCancelsAtOnce()
    {
        bool continued = false;
        const QFuture<void> delivered
            = deliveredTo(static_cast<QObject *>(nullptr), QtFuture::makeReadyFuture(1))
                  .then([&](int) { continued = true; });
        QVERIFY(delivered.isCanceled());
        QVERIFY(!continued);
    }

    void aContextRemovedBeforeTheFinishNeverHearsOfIt_data()
    {
        QTest::addColumn<bool>("finishedFirst");
        QTest::newRow("removed, then finished") << false;
        QTest::newRow("finished elsewhere, removed before its turn") << true;
    }

    // The delivered future is cancelled once the removal has ended, never inside it: a
    // cancellation handler does not run on a half-removed object.
    void aContextRemovedBeforeTheFinishNeverHearsOfIt()
    {
        QFETCH(bool, finishedFirst);
        auto *context = new QObject;
        QPromise<int> promise;
        promise.start();
        bool continued = false;
        bool removed = false;
        bool cancelledAfterRemoval = false;
        int cancelled = 0;
        const QFuture<void> delivered = deliveredTo(context, promise.future())
                                            .then([&](int) { continued = true; })
                                            .onCanceled([&] {
                                                ++cancelled;
                                                cancelledAfterRemoval = removed;
                                            });
        if (finishedFirst)
            finishElsewhere(promise, 1);
        delete context;
        removed = true;
        if (!finishedFirst)
            finishElsewhere(promise, 1);
        QTRY_VERIFY(delivered.isFinished());
        QVERIFY(!continued);
        QCOMPARE(cancelled, 1);
        QVERIFY(cancelledAfterRemoval);
    }

    // A worker finishing while the window removes the context: the continuation either runs with
    // the context there or not at all, round after round (run under the thread sanitizer too).
    void aContextRemovedWhileItsFutureFinishesIsNeverTouched()
    {
        struct Context : QObject
        {
            bool *removed = nullptr;
            ~Context() override { *removed = true; }
        };
        int continuedOnRemoved = 0;
        for (int round = 0; round < 300; ++round) {
            bool removed = false;
            auto *context = new Context;
            context->removed = &removed;
            QPromise<int> promise;
            promise.start();
            std::atomic<bool> go = false;
            std::unique_ptr<QThread> worker(QThread::create([&] {
                while (!go.load())
                    QThread::yieldCurrentThread();
                promise.addResult(round);
                promise.finish();
            }));
            worker->start();
            const QFuture<void> delivered = deliveredTo(context, promise.future()).then([&](int) {
                if (removed)
                    ++continuedOnRemoved;
                context->setObjectName(QStringLiteral("продолжено"));
            });
            go = true;
            if (round % 2 == 0)
                QCoreApplication::processEvents();
            delete context;
            worker->wait();
            // The worker has posted all it posts: its events, then the removals they ask for.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(delivered.isFinished());
        }
        QCOMPARE(continuedOnRemoved, 0);
    }
};

MORVANE_TEST(TestDeliveredTo)
#include "tst_delivered_to.moc"
