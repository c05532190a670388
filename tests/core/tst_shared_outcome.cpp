#include "core/base/morvane_exception.h"
#include "core/base/shared_outcome.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestSharedOutcome : public QObject
{
    Q_OBJECT

private slots:
    void everyCopyHearsTheOutcomeAtOnce_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("done") << false;
        QTest::newRow("failed") << true;
    }

    // Each caller has a future of its own, and hears without a turn of the event loop: a caller
    // waiting for a save must not wait for the window thread's next round.
    void everyCopyHearsTheOutcomeAtOnce()
    {
        QFETCH(bool, fails);
        SharedOutcome outcome;
        const QFuture<void> first = outcome.copy();
        const QFuture<void> second = outcome.copy();
        QVERIFY(!first.isFinished());

        outcome.settle(fails ? std::make_exception_ptr(FileWriteException(QStringLiteral("Нет места.")))
                             : nullptr);
        for (const QFuture<void> &copy : { first, second }) {
            QVERIFY(copy.isFinished());
            if (fails)
                QVERIFY_THROWS_EXCEPTION(FileWriteException, QFuture<void>(copy).waitForFinished());
            else
                QFuture<void>(copy).waitForFinished();
        }

        // Asked for after the outcome is known, and settled again in vain.
        outcome.settle();
        const QFuture<void> late = outcome.copy();
        QVERIFY(late.isFinished());
        if (fails)
            QVERIFY_THROWS_EXCEPTION(FileWriteException, QFuture<void>(late).waitForFinished());
        else
            QFuture<void>(late).waitForFinished();
    }

    void copiesOfAnOutcomeDroppedUnsettledEndCancelled()
    {
        QFuture<void> copy;
        {
            SharedOutcome outcome;
            copy = outcome.copy();
        }
        QVERIFY(copy.isFinished());
        QVERIFY(copy.isCanceled());
    }
};

MORVANE_TEST(TestSharedOutcome)
#include "tst_shared_outcome.moc"
