#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace morvane;

namespace {

MORVANE_DECLARE_EXCEPTION(OtherKindException, MorvaneException)

// Finishes `promise` on a thread of its own, and returns once that thread has ended: whatever the
// finish posts on the way has been posted.
void finishElsewhere(QPromise<int> &promise, int value)
{
    std::unique_ptr<QThread> worker(QThread::create([&promise, value] {
        promise.addResult(value);
        promise.finish();
    }));
    worker->start();
    worker->wait();
}

template <typename T> std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

QFuture<int> failedWith(const QString &message)
{
    return QtFuture::makeExceptionalFuture<int>(
        std::make_exception_ptr(MorvaneException(message)));
}

QFuture<int> cancelled()
{
    QPromise<int> promise;
    promise.start();
    promise.future().cancel();
    promise.finish();
    return promise.future();
}

// A thread that stays for many rounds and does one job a round when told: a round costs a wake,
// not a thread's making. Its order is the standard library's, which the thread sanitizer sees.
class RoundWorker
{
public:
    RoundWorker()
        : m_thread([this] { run(); })
    { }
    ~RoundWorker()
    {
        {
            const std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_turn.notify_all();
        m_thread.join();
    }

    void start(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_lock);
            m_job = std::move(job);
            m_done = false;
            m_begun = false;
        }
        m_turn.notify_all();
    }
    // Spins until the job has begun: what follows here meets it on its way.
    void waitUntilBegun() const
    {
        while (!m_begun.load())
            QThread::yieldCurrentThread();
    }
    // Whatever the job posted has been posted once this returns.
    void waitUntilDone()
    {
        std::unique_lock lock(m_lock);
        m_turn.wait(lock, [this] { return m_done; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_turn.wait(lock, [this] { return m_stopping || m_job; });
            if (!m_job)
                return;
            std::function<void()> job = std::exchange(m_job, {});
            lock.unlock();
            m_begun = true;
            job();
            job = {};
            lock.lock();
            m_done = true;
            m_turn.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_turn;
    std::function<void()> m_job;
    std::atomic<bool> m_begun = false;
    bool m_done = true;
    bool m_stopping = false;
    std::thread m_thread;
};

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
        const auto hear = [&](const QString &what) {
            heardOn = QThread::currentThread();
            heard = what;
        };
        deliveredTo(&context, promise.future())
            .andThen([&](int value) { hear(QString::number(value)); })
            .ifCanceled([&] { hear(QStringLiteral("cancelled")); })
            .ifFailed([&](const MorvaneException &error) { hear(error.message()); });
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

    // A finished future and every step after it go on without a turn of the event loop: a caller
    // waiting on the window thread for a save hears of it at once.
    void aFinishedFutureAndItsStepsGoOnAtOnce()
    {
        QObject context;
        int heard = 0;
        const QFuture<int> last = deliveredTo(&context, QtFuture::makeReadyFuture(3))
                                      .andThen([](int value) { return value * 2; })
                                      .andThen([&](int value) {
                                          heard = value;
                                          return deliveredTo(&context,
                                              QtFuture::makeReadyFuture(value + 1));
                                      })
                                      .andThen([](int value) { return value * 10; });
        QCOMPARE(heard, 6);
        QVERIFY(last.isFinished());
        QCOMPARE(last.result(), 70);
    }

    void aStepGetsWhatItAsksFor_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("byValue");
        QTest::addColumn<QString>("byFuture");
        QTest::newRow("value") << "value" << "7" << "7";
        QTest::newRow("failure") << "failure" << "не вызван" << "Нет места.";
        QTest::newRow("cancelled") << "cancelled" << "не вызван" << "не вызван";
    }

    // A step taking the value runs on success alone; one taking the future sees a failure too;
    // neither runs on a cancellation, which reaches the end of the chain as one. A final step
    // runs whatever the outcome.
    void aStepGetsWhatItAsksFor()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, byValue);
        QFETCH(QString, byFuture);
        const QFuture<int> source = outcome == "value" ? QtFuture::makeReadyFuture(7)
            : outcome == "failure"                     ? failedWith(QStringLiteral("Нет места."))
                                                       : cancelled();
        QObject context;
        QString heardByValue = QStringLiteral("не вызван");
        QString heardByFuture = QStringLiteral("не вызван");
        const QFuture<void> valueChain = deliveredTo(&context, source).andThen(
            [&](int value) { heardByValue = QString::number(value); });
        const QFuture<void> futureChain
            = deliveredTo(&context, source).andThen([&](QFuture<int> done) {
                  try {
                      heardByFuture = QString::number(done.result());
                  } catch (const MorvaneException &error) {
                      heardByFuture = error.message();
                  }
              });
        QCOMPARE(heardByValue, byValue);
        QCOMPARE(heardByFuture, byFuture);
        QVERIFY(valueChain.isFinished());
        QCOMPARE(valueChain.isCanceled(), outcome != "value");
        if (outcome == "failure")
            QVERIFY_THROWS_EXCEPTION(MorvaneException, QFuture<void>(valueChain).waitForFinished());
        QCOMPARE(QFuture<void>(futureChain).isCanceled(), outcome == "cancelled");

        QStringList finals;
        deliveredTo(&context, source)
            .andFinally([&](QFuture<int> done) {
                finals.append(done.isCanceled() ? QStringLiteral("прервано") : QString());
                return 1;
            })
            .andFinally([&] { finals.append(QStringLiteral("после")); });
        QCOMPARE(finals,
            (QStringList { outcome == "value" ? QString() : QStringLiteral("прервано"),
                QStringLiteral("после") }));
    }

    // A handler for one kind of failure leaves the others to the next step; a throwing step fails
    // the next one; a handler's value stands in for the failed one.
    void failuresGoOnUntilAHandlerTakesThem()
    {
        QObject context;
        QString seen;
        const QFuture<int> handled = deliveredTo(&context, QtFuture::makeReadyFuture(1))
                                         .andThen([](int) -> int {
                                             throw FileWriteException(QStringLiteral("Диск."));
                                         })
                                         .ifFailed([&](const OtherKindException &) {
                                             seen = QStringLiteral("не тот");
                                             return 0;
                                         })
                                         .andThen([&](int value) {
                                             seen = QStringLiteral("пропущен");
                                             return value;
                                         })
                                         .ifFailed([&](const MorvaneException &error) {
                                             seen = error.message();
                                             return 42;
                                         });
        QCOMPARE(seen, QStringLiteral("Диск."));
        QCOMPARE(handled.result(), 42);

        // A handler that names no failure reads it as the one being handled.
        const QFuture<int> rethrown
            = deliveredTo(&context, failedWith(QStringLiteral("Нет места."))).ifFailed([&] {
                  try {
                      throw;
                  } catch (const MorvaneException &error) {
                      seen = error.message();
                  }
                  return 7;
              });
        QCOMPARE(seen, QStringLiteral("Нет места."));
        QCOMPARE(rethrown.result(), 7);

        bool ranOnSuccess = false;
        const QFuture<int> passed = deliveredTo(&context, QtFuture::makeReadyFuture(5)).ifFailed([&] {
            ranOnSuccess = true;
            return 0;
        });
        QVERIFY(!ranOnSuccess);
        QCOMPARE(passed.result(), 5);
    }

    // A step that returns a future is waited for: the chain goes on with its outcome.
    void aFutureAStepReturnsIsWaitedFor()
    {
        QObject context;
        auto inner = startedPromise<int>();
        int heard = 0;
        const QFuture<int> chain
            = deliveredTo(&context, QtFuture::makeReadyFuture(2))
                  .andThen([inner](int) { return inner->future(); })
                  .andThen([&](int value) {
                      heard = value;
                      return value + 1;
                  });
        QVERIFY(!chain.isFinished());
        finishElsewhere(*inner, 9);
        QTRY_VERIFY(chain.isFinished());
        QCOMPARE(heard, 9);
        QCOMPARE(chain.result(), 10);
    }

    void allFuturesArriveTogether()
    {
        QObject context;
        auto first = startedPromise<int>();
        auto second = startedPromise<int>();
        QList<int> heard;
        const QFuture<void> all
            = deliveredAllTo(&context, QList<QFuture<int>> { first->future(), second->future() })
                  .andThen([&](const QList<QFuture<int>> &done) {
                      for (const QFuture<int> &future : done)
                          heard.append(future.result());
                  });
        finishElsewhere(*second, 2);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!all.isFinished());
        finishElsewhere(*first, 1);
        QTRY_VERIFY(all.isFinished());
        QCOMPARE(heard, (QList<int> { 1, 2 }));

        bool emptyHeard = false;
        deliveredAllTo(&context, QList<QFuture<int>>()).andThen([&](const QList<QFuture<int>> &) {
            emptyHeard = true;
        });
        QVERIFY(emptyHeard);
    }

    // Any number of callers may wait on one future: nothing is attached to it.
    void everyCallerOfOneFutureHearsIt()
    {
        QObject context;
        auto shared = startedPromise<int>();
        int heard = 0;
        for (int caller = 0; caller < 3; ++caller)
            deliveredTo(&context, shared->future()).andThen([&](int value) { heard += value; });
        finishElsewhere(*shared, 5);
        QTRY_COMPARE(heard, 15);
    }

    // A context held by a QPointer may be gone before it is asked for.
    void noContextCancelsAtOnce()
    {
        bool continued = false;
        const QFuture<void> delivered
            = deliveredTo(static_cast<QObject *>(nullptr), QtFuture::makeReadyFuture(1))
                  .andThen([&](int) { continued = true; });
        QVERIFY(delivered.isCanceled());
        QVERIFY(!continued);
    }

    void aContextRemovedBeforeTheFinishNeverHearsOfIt_data()
    {
        QTest::addColumn<bool>("finishedFirst");
        QTest::newRow("removed, then finished") << false;
        QTest::newRow("finished elsewhere, removed before its turn") << true;
    }

    // The delivered future is cancelled once the removal has ended, never inside it, and no step
    // of the chain runs.
    void aContextRemovedBeforeTheFinishNeverHearsOfIt()
    {
        QFETCH(bool, finishedFirst);
        auto *context = new QObject;
        QPromise<int> promise;
        promise.start();
        bool continued = false;
        bool cancelledInsideRemoval = false;
        QObject observer;
        const QFuture<void> delivered
            = deliveredTo(context, promise.future()).andThen([&](int) { continued = true; });
        QObject::connect(context, &QObject::destroyed, &observer,
            [&] { cancelledInsideRemoval = delivered.isCanceled(); });
        if (finishedFirst)
            finishElsewhere(promise, 1);
        delete context;
        if (!finishedFirst)
            finishElsewhere(promise, 1);
        QTRY_VERIFY(delivered.isFinished());
        QVERIFY(delivered.isCanceled());
        QVERIFY(!continued);
        QVERIFY(!cancelledInsideRemoval);
    }

    // A step that removes its own context ends the chain there.
    void aStepRemovingItsContextEndsTheChain()
    {
        auto *context = new QObject;
        bool nextRan = false;
        const QFuture<void> chain = deliveredTo(context, QtFuture::makeReadyFuture(1))
                                        .andThen([&](int) { delete context; })
                                        .andThen([&] { nextRan = true; });
        QVERIFY(!nextRan);
        QVERIFY(chain.isCanceled());
    }

    // A worker finishing while the window removes the context: the step either runs with the
    // context there or not at all, round after round (run under the thread sanitizer too).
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
            const QFuture<void> delivered
                = deliveredTo(context, promise.future()).andThen([&](int) {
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

    // A promise that goes with the object it delivers to is cancelled after that object's removal,
    // where no step runs any more: none runs inside the removal, on an object half taken apart.
    void aPromiseThatIsAMemberOfItsContextRunsNoStepInItsRemoval()
    {
        struct Holder : QObject
        {
            DeliveredPromise<int> promise { this };
        };
        auto *holder = new Holder;
        QStringList ran;
        const QFuture<int> chain = holder->promise.delivered()
                                       .andFinally([&](const QFuture<int> &) {
                                           ran.append(QStringLiteral("andFinally"));
                                           return 0;
                                       })
                                       .ifCanceled([&] {
                                           ran.append(QStringLiteral("ifCanceled"));
                                           return 0;
                                       });
        bool endedInsideRemoval = false;
        QObject::connect(
            holder, &QObject::destroyed, [&] { endedInsideRemoval = chain.isFinished(); });
        delete holder;
        QVERIFY(!endedInsideRemoval);
        QTRY_VERIFY(chain.isFinished());
        QVERIFY(chain.isCanceled());
        QCOMPARE(ran, QStringList());
    }

    void aPromiseSettledOrLetGoOnAWorkerEndsOnTheContextsThread_data()
    {
        QTest::addColumn<bool>("settled");
        QTest::addColumn<bool>("letGoHere");
        QTest::newRow("settled there") << true << false;
        QTest::newRow("let go there unsettled") << false << false;
        QTest::newRow("settled there, let go here before it arrives") << true << true;
    }

    // Settled or let go on a worker, the outcome is handed to the context's thread, where the
    // steps hear it a turn later. A promise settled there and let go here while its outcome is
    // still on its way was settled all the same: the outcome arrives, not a cancellation.
    void aPromiseSettledOrLetGoOnAWorkerEndsOnTheContextsThread()
    {
        QFETCH(bool, settled);
        QFETCH(bool, letGoHere);
        QObject context;
        auto promise = std::make_shared<DeliveredPromise<int>>(&context);
        QThread *heardOn = nullptr;
        const QFuture<int> chain = promise->delivered()
                                       .andThen([&](int value) {
                                           heardOn = QThread::currentThread();
                                           return value * 2;
                                       })
                                       .ifCanceled([&] {
                                           heardOn = QThread::currentThread();
                                           return -1;
                                       });
        std::unique_ptr<QThread> worker(QThread::create([&promise, settled, letGoHere] {
            if (settled)
                promise->succeed(4);
            if (!letGoHere)
                promise.reset();
        }));
        worker->start();
        worker->wait();
        QVERIFY(!chain.isFinished());
        promise.reset();
        QVERIFY(!chain.isFinished());
        QTRY_VERIFY(chain.isFinished());
        QCOMPARE(heardOn, QThread::currentThread());
        QCOMPARE(chain.result(), settled ? 8 : -1);
    }

    void aChainFollowedFromAWorkerEndsOnTheContextsThread_data()
    {
        QTest::addColumn<bool>("contextGone");
        QTest::newRow("context there") << false;
        QTest::newRow("context gone") << true;
    }

    // A worker may chain a step on a chain whose context it cannot know to be there: the step runs
    // on the context's thread, and once the context is gone the chain is cancelled there, not on
    // the worker.
    void aChainFollowedFromAWorkerEndsOnTheContextsThread()
    {
        QFETCH(bool, contextGone);
        auto *context = new QObject;
        DeliveredPromise<int> promise(context);
        promise.succeed(3);
        if (contextGone)
            delete context;
        QThread *heardOn = nullptr;
        QFuture<int> chain;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            chain = promise.delivered().andThen([&](int value) {
                heardOn = QThread::currentThread();
                return value * 2;
            });
        }));
        worker->start();
        worker->wait();
        QVERIFY(!chain.isFinished());
        QTRY_VERIFY(chain.isFinished());
        if (contextGone) {
            QVERIFY(chain.isCanceled());
            QCOMPARE(heardOn, nullptr);
        } else {
            QCOMPARE(heardOn, QThread::currentThread());
            QCOMPARE(chain.result(), 6);
            delete context;
        }
    }

    void aWorkerReachingAGoingContextEndsEveryChain_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("a step chained there") << "chained";
        QTest::newRow("a promise settled there") << "settled";
        QTest::newRow("a promise let go there unsettled") << "let go";
    }

    // A worker reaches a context through its anchor while the window thread removes it, round
    // after round (run under the thread sanitizer too). The hand-over is set up on the context's
    // thread, where whether the context is there holds: every chain ends, a step runs there with
    // the context there or not at all, and nothing of the context is touched from the worker.
    void aWorkerReachingAGoingContextEndsEveryChain()
    {
        QFETCH(QString, way);
        QThread *const window = QThread::currentThread();
        struct Context : QObject
        {
            QThread *home = nullptr;
            bool *removed = nullptr;
            std::atomic<int> *touchedElsewhere = nullptr;
            ~Context() override { *removed = true; }

        protected:
            // A connection to the context made or undone on another thread races its removal.
            void connectNotify(const QMetaMethod &) override { noteTouch(); }
            void disconnectNotify(const QMetaMethod &) override { noteTouch(); }

        private:
            void noteTouch()
            {
                if (QThread::currentThread() != home)
                    ++*touchedElsewhere;
            }
        };
        std::atomic<int> touchedElsewhere = 0;
        int ranAmiss = 0;
        int neverEnded = 0;
        RoundWorker worker;
        for (int round = 0; round < 1000; ++round) {
            bool removed = false;
            auto *context = new Context;
            context->home = window;
            context->removed = &removed;
            context->touchedElsewhere = &touchedElsewhere;
            auto promise = std::make_shared<DeliveredPromise<int>>(context);
            const auto step = [&](int value) {
                if (removed || QThread::currentThread() != window)
                    ++ranAmiss;
                return value;
            };
            QFuture<int> chain;
            if (way == "chained") {
                if (round % 2 == 0)
                    promise->succeed(round);
                worker.start([&] { chain = promise->delivered().andThen(step); });
            } else {
                chain = promise->delivered().andThen(step);
                if (way == "settled")
                    worker.start([&] { promise->succeed(round); });
                else
                    worker.start([letGo = std::exchange(promise, {})]() mutable { letGo.reset(); });
            }
            // Removed at once, while the worker hands over, or once what it handed over is here.
            if (round % 3 == 1) {
                worker.waitUntilBegun();
                for (int turn = 0; turn < round % 7; ++turn)
                    QThread::yieldCurrentThread();
            } else if (round % 3 == 2) {
                worker.waitUntilDone();
                QCoreApplication::sendPostedEvents();
            }
            delete context;
            worker.waitUntilDone();
            promise.reset();
            // What the worker posted has been posted: a few turns hand it over and remove what it
            // leaves, without waiting on the clock.
            for (int turn = 0; turn < 10 && !chain.isFinished(); ++turn) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            if (!chain.isFinished())
                ++neverEnded;
        }
        QCOMPARE(touchedElsewhere.load(), 0);
        QCOMPARE(ranAmiss, 0);
        QCOMPARE(neverEnded, 0);
    }

    // A worker may deliver a future to a context that is there while it does: the step runs on
    // the context's thread.
    void aFutureDeliveredFromAWorkerArrivesOnTheContextsThread()
    {
        QObject context;
        QThread *heardOn = nullptr;
        QFuture<void> chain;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            chain = deliveredTo(&context, QtFuture::makeReadyFuture(1)).andThen([&](int) {
                heardOn = QThread::currentThread();
            });
        }));
        worker->start();
        worker->wait();
        QTRY_VERIFY(chain.isFinished());
        QCOMPARE(heardOn, QThread::currentThread());
    }
};

MORVANE_TEST(TestDeliveredTo)
#include "tst_delivered_to.moc"
