/*
 * Drives coroutines that are members of a QObject through awaitOn and checks when they resume, how
 * failures cross a co_await, and what becomes of a frame whose object dies first. Worker holds the
 * coroutines, while running() hands the test a promise, so the test decides when each wait ends.
 * Resuming may take a turn of the event loop, so results are polled after a promise is settled.
 * The probe's counter is shared with the test and can still be read once worker and frame are
 * gone.
 */
#include "core/base/future_coroutine.h"
#include "support/test_registry.h"

#include <QPointer>
#include <QPromise>
#include <QTest>

#include <memory>

using namespace morvane;

namespace {

// Counts itself down when the coroutine frame that holds it goes away.
struct FrameProbe
{
    std::shared_ptr<int> alive;
    // Takes back the increment hold() makes once the probe exists, so the count goes 0, 1, 0.
    ~FrameProbe() { --*alive; }
};

class Worker : public QObject
{
public:
    // The futures are taken by value, so the frame owns its copies while it is suspended.
    QFuture<int> addAfter(QFuture<int> first, QFuture<int> second)
    {
        const int a = co_await awaitOn(this, first);
        const int b = co_await awaitOn(this, second);
        co_return a + b;
    }

    QFuture<QString> failureOf(QFuture<void> step)
    {
        QString failure;
        try {
            // Both a stored exception and a plain cancellation arrive here as a MorvaneException.
            co_await awaitOn(this, step);
        } catch (const MorvaneException &error) {
            failure = error.message();
        }
        co_return failure;
    }

    // With no catch here, a failure leaves the body and ends up in the returned future.
    QFuture<void> passOn(QFuture<void> step) { co_await awaitOn(this, step); }

    QFuture<void> hold(QFuture<void> step, std::shared_ptr<int> alive)
    {
        FrameProbe probe{alive};
        // Runs before the first suspension, so the caller sees the new count as soon as hold()
        // returns.
        ++*alive;
        co_await awaitOn(this, step);
        ++resumed;
    }

    int resumed = 0;
};

// The future stays pending until the test settles it. Keep the pointer while a coroutine waits: a
// QPromise destroyed unfinished cancels its future.
template<typename T>
std::shared_ptr<QPromise<T>> running()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

} // namespace

class TestFutureCoroutine : public QObject
{
    Q_OBJECT

private slots:
    void resumesWithEachValueInTurn()
    {
        Worker worker;
        auto first = running<int>();
        auto second = running<int>();
        QFuture<int> sum = worker.addAfter(first->future(), second->future());
        QVERIFY(!sum.isFinished());
        // The second is settled first on purpose: addAfter must stay at its first await even
        // though the other value is ready.
        second->addResult(2);
        second->finish();
        QTest::qWait(5);
        QVERIFY(!sum.isFinished()); // still waiting for the first
        first->addResult(40);
        first->finish();
        QTRY_VERIFY(sum.isFinished());
        QCOMPARE(sum.result(), 42);
    }

    void aFailureIsThrownWhereItIsAwaited_data()
    {
        QTest::addColumn<bool>("cancelOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("failed") << false << QStringLiteral("Диск полон.");
        QTest::newRow("cancelled") << true << QStringLiteral("Операция прервана.");
    }
    void aFailureIsThrownWhereItIsAwaited()
    {
        QFETCH(bool, cancelOnly);
        QFETCH(QString, expected);
        Worker worker;
        auto step = running<void>();
        QFuture<QString> failure = worker.failureOf(step->future());
        // Cancelling stores no exception, so the text expected in that row has to come from the
        // awaiting side.
        if (cancelOnly)
            step->future().cancel();
        else
            step->setException(std::make_exception_ptr(MorvaneException(expected)));
        step->finish();
        QTRY_VERIFY(failure.isFinished());
        QCOMPARE(failure.result(), expected);
    }

    void anEscapingFailureFailsTheCoroutinesFuture()
    {
        Worker worker;
        QFuture<void> done = worker.passOn(QtFuture::makeExceptionalFuture<void>(
            std::make_exception_ptr(MorvaneException(QStringLiteral("Нет места.")))));
        // The awaited future had failed already, so the coroutine ends without a turn of the event
        // loop.
        QVERIFY(done.isFinished());
        try {
            done.waitForFinished();
            QFAIL("the failure was swallowed");
        } catch (const MorvaneException &error) {
            QCOMPARE(error.message(), QStringLiteral("Нет места."));
        }
    }

    void aDestroyedContextDropsTheWaitingCoroutine()
    {
        auto worker = std::make_unique<Worker>();
        auto step = running<void>();
        auto alive = std::make_shared<int>(0);
        QFuture<void> done = worker->hold(step->future(), alive);
        QCOMPARE(*alive, 1);
        worker.reset();
        // The frame goes once the object's removal has ended, never inside it.
        QTRY_COMPARE(*alive, 0);
        // Dropping the frame cancels its future, so whoever holds it is not left waiting.
        QVERIFY(done.isCanceled());
        step->finish();
        QTest::qWait(5); // nothing resumes into the dead object
    }
};

MORVANE_TEST(TestFutureCoroutine)
#include "tst_future_coroutine.moc"
