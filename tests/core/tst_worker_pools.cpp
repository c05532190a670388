#include "core/base/background.h"
#include "core/base/worker_pools.h"
#include "support/test_registry.h"

#include <QTest>

#include <atomic>
#include <functional>

using namespace morvane;

class TestWorkerPools : public QObject
{
    Q_OBJECT

private slots:
    // A chain of tasks that hands each follow-up to the other pool: each pool may be idle when its
    // turn comes to be looked at while the chain runs in the other one. The program's end waits
    // for the chain's last task, run after run.
    void theEndWaitsForAChainHoppingBetweenPools()
    {
        constexpr int kHops = 400;
        WorkerPool own;
        own.setMaxThreadCount(1);
        int cutShort = 0;
        for (int run = 0; run < 300; ++run) {
            std::atomic<int> done = 0;
            std::function<void(int)> hop = [&](int left) {
                if (left > 0) {
                    runWorkerOn(left % 2 ? &own : QThreadPool::globalInstance(),
                        QStringLiteral("morvane-test-hop"), [&hop, left] { hop(left - 1); });
                }
                ++done;
            };
            runWorker(QStringLiteral("morvane-test-hop"), [&hop] { hop(kHops); });
            stopAllWorkers();
            if (done.load() != kHops + 1)
                ++cutShort;
        }
        QCOMPARE(cutShort, 0);
        QVERIFY(workersClosing());
    }
};

MORVANE_TEST(TestWorkerPools)
#include "tst_worker_pools.moc"
