#include "core/base/background.h"
#include "core/base/freed_on_worker.h"
#include "core/base/morvane_exception.h"
#include "core/base/worker_pools.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadStorage>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace morvane;

namespace {

int currentThreadNice()
{
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

// A large structure held by FreedOnWorker: tells on which thread it went.
struct FreeWitness
{
    static inline std::atomic<QThread *> freedOn = nullptr;
    static inline std::atomic<int> freed = 0;
    ~FreeWitness()
    {
        freedOn = QThread::currentThread();
        ++freed;
    }
};

struct Witnessed
{
    std::shared_ptr<FreeWitness> made = std::make_shared<FreeWitness>();
};

} // namespace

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
        deliveredTo(&context, runWorker(QStringLiteral("morvane-test-worker"), [&workerThreadName] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            workerThreadName = QString::fromUtf8(name);
            return 41;
        })).andThen([&](int value) {
            onUiThread = QThread::currentThread() == qApp->thread();
            result = value + 1;
        });
        QTRY_COMPARE(result, 42);
        QVERIFY(onUiThread);
        // The system keeps 15 bytes of a thread's name: the common prefix goes first.
        QCOMPARE(workerThreadName, QStringLiteral("test-worker"));
    }

    // One thread running tasks of several names in turn shows each task's own, however often the
    // same name comes back.
    void aThreadShowsTheNameOfTheTaskItRuns()
    {
        WorkerPool one(1);
        const QStringList names { "morvane-test-read", "morvane-test-read", "morvane-test-plan",
            "morvane-test-read" };
        for (const QString &name : names) {
            QFuture<QString> shown = runWorkerOn(&one, name, [] {
                char seen[16] = {};
                pthread_getname_np(pthread_self(), seen, sizeof seen);
                return QString::fromUtf8(seen);
            });
            QTRY_VERIFY(shown.isFinished());
            QCOMPARE(shown.result(), name.mid(8));
        }
    }

    void rethrowsTheWorkersOwnException()
    {
        QObject context;
        QString message;
        bool done = false;
        deliveredTo(&context, runWorker(QStringLiteral("morvane-test-failing"), []() -> QByteArray {
            throw FileWriteException(QStringLiteral("Диск переполнен."));
        })).andThen([&](QFuture<QByteArray> future) {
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
        QSemaphore started;
        QSemaphore go;
        QFuture<int> work = runWorker(QStringLiteral("morvane-test-late"), [&] {
            started.release();
            go.acquire();
            return 1;
        });
        const QFuture<void> future
            = deliveredTo(context.get(), work).andThen([&](int) { delivered = true; });
        started.acquire();
        context.reset();
        go.release();
        // The worker holds the semaphores of this frame until it returns: a busy machine can
        // hold it between its two steps past the checks below.
        work.waitForFinished();
        QTRY_VERIFY(future.isFinished());
        QVERIFY(future.isCanceled());
        QVERIFY(!delivered);
    }

    // The painting splits a large fill over Qt's shared pool and waits for the pieces: no worker
    // takes a thread of it, so that a dictionary being read or a history counted never holds a
    // frame until it ends.
    void workersLeaveTheSharedPoolToThePainting()
    {
        QList<QFuture<bool>> onShared;
        for (int task = 0; task < 2 * QThreadPool::globalInstance()->maxThreadCount(); ++task) {
            onShared.append(runWorker(QStringLiteral("morvane-test-pool"), [] {
                return QThreadPool::globalInstance()->contains(QThread::currentThread());
            }));
        }
        for (QFuture<bool> &task : onShared) {
            QTRY_VERIFY(task.isFinished());
            QVERIFY(!task.result());
        }
    }

    // What Qt keeps for a thread as long as it lives (a thread's typefaces are kept so) goes when
    // the idle threads are let go; a pool whose thread is at work keeps it, and is not waited for.
    void idleWorkersLetGoFreeWhatTheirThreadsKept()
    {
        struct Kept
        {
            std::atomic_int *alive;
            explicit Kept(std::atomic_int *count)
                : alive(count)
            {
                ++*alive;
            }
            ~Kept() { --*alive; }
        };
        static QThreadStorage<std::shared_ptr<Kept>> kept;
        std::atomic_int alive = 0;
        WorkerPool idle(1);
        WorkerPool busy(1);
        const auto keep = [&alive] { kept.setLocalData(std::make_shared<Kept>(&alive)); };
        runWorkerOn(&idle, QStringLiteral("morvane-test-idle"), keep).waitForFinished();
        QSemaphore started;
        QSemaphore release;
        QFuture<void> atWork = runWorkerOn(&busy, QStringLiteral("morvane-test-busy"), [&] {
            keep();
            started.release();
            release.acquire();
        });
        started.acquire();
        QCOMPARE(alive.load(), 2);
        // The idle pool's thread counts as at work until it has handed its task back.
        QTRY_COMPARE(idle.activeThreadCount(), 0);

        letIdleWorkersGo();
        QCOMPARE(alive.load(), 1);
        QVERIFY(!atWork.isFinished());
        release.release();
        atWork.waitForFinished();
        // A let-go pool makes a thread again for the next work.
        QVERIFY(runWorkerOn(&idle, QStringLiteral("morvane-test-again"), [] { return true; })
                    .result());
        busy.waitForDone();
        QCOMPARE(alive.load(), 0);
    }

    // The long work runs on threads of its own below the window thread, and lowering them never
    // reaches a thread of the shared pool, where saves and the painting's fills run later.
    void lowPriorityWorkRunsBelowTheWindowOffTheSharedPool()
    {
        const int windowNice = currentThreadNice();
        struct Seen
        {
            int nice = 0;
            bool sharedPool = true;
            bool ownPool = false;
        };
        const auto look = [] {
            return Seen { currentThreadNice(),
                QThreadPool::globalInstance()->contains(QThread::currentThread()),
                lowPriorityPool()->contains(QThread::currentThread()) };
        };
        for (int task = 0; task < 2 * lowPriorityPool()->maxThreadCount(); ++task) {
            // Waited for without taking the task over (see below).
            QFuture<Seen> running = runLowPriorityWorker(QStringLiteral("morvane-test-low"), look);
            QTRY_VERIFY(running.isFinished());
            const Seen seen = running.result();
            QCOMPARE(seen.nice, std::min(19, windowNice + kWorkerBelowWindow));
            QVERIFY(!seen.sharedPool);
            QVERIFY(seen.ownPool);
        }

        // A task still queued when the window thread waits for it is run by the window thread
        // itself, which must come out of it at its own priority.
        QThreadPool *low = lowPriorityPool();
        QSemaphore held;
        QSemaphore freed;
        QList<QFuture<int>> holders;
        for (int thread = 0; thread < low->maxThreadCount(); ++thread) {
            holders.append(
                runLowPriorityWorker(QStringLiteral("morvane-test-hold"), [&held, &freed] {
                    held.release();
                    freed.acquire();
                    return 0;
                }));
        }
        held.acquire(low->maxThreadCount());
        const Seen taken = runLowPriorityWorker(QStringLiteral("morvane-test-low"), look).result();
        freed.release(low->maxThreadCount());
        // The holders are running: waiting for them takes nothing over, and they are done with
        // the semaphores before those go.
        for (QFuture<int> &holder : holders)
            holder.waitForFinished();
        QVERIFY(!taken.ownPool);
        QCOMPARE(taken.nice, windowNice);
        QCOMPARE(currentThreadNice(), windowNice);

        // Every thread of the shared pool at once, each held until all have arrived.
        QThreadPool *shared = QThreadPool::globalInstance();
        const int threads = shared->maxThreadCount();
        QSemaphore arrived;
        QSemaphore release;
        QList<QFuture<int>> nices;
        for (int thread = 0; thread < threads; ++thread) {
            nices.append(QtConcurrent::run(shared, [&arrived, &release] {
                arrived.release();
                release.acquire();
                return currentThreadNice();
            }));
        }
        arrived.acquire(threads);
        release.release(threads);
        for (QFuture<int> &nice : nices)
            QCOMPARE(nice.result(), windowNice);
    }

    // A held value is freed once, when its last copy goes: on a worker when that was on the
    // window thread, where it went when that was a worker's, and at once when the program ends.
    void aHeldValueIsFreedOffTheWindowWhoeverLetsGoLast_data()
    {
        QTest::addColumn<QString>("lastHolder");
        QTest::newRow("the window") << "window";
        QTest::newRow("a worker") << "worker";
        QTest::newRow("the window as the program ends") << "ending";
    }

    void aHeldValueIsFreedOffTheWindowWhoeverLetsGoLast()
    {
        QFETCH(QString, lastHolder);
        FreeWitness::freedOn = nullptr;
        FreeWitness::freed = 0;
        QThread *const window = QThread::currentThread();
        if (lastHolder == "window") {
            {
                const FreedOnWorker<Witnessed> held { Witnessed() };
                const FreedOnWorker<Witnessed> copy = held;
                QVERIFY(copy->made);
            }
            QTRY_COMPARE(FreeWitness::freed.load(), 1);
            QVERIFY(FreeWitness::freedOn.load() != window);
            QVERIFY(FreeWitness::freedOn.load() != nullptr);
        } else if (lastHolder == "worker") {
            QSemaphore windowLetGo;
            QFuture<QThread *> worker;
            {
                const FreedOnWorker<Witnessed> held { Witnessed() };
                worker = runWorker(QStringLiteral("morvane-test-hold"),
                    [kept = std::optional(held), &windowLetGo]() mutable {
                        windowLetGo.acquire();
                        kept.reset();
                        return QThread::currentThread();
                    });
            }
            windowLetGo.release();
            QTRY_VERIFY(worker.isFinished());
            QCOMPARE(FreeWitness::freed.load(), 1);
            QCOMPARE(FreeWitness::freedOn.load(), worker.result());
        } else {
            askWorkersToStop();
            const auto goOn = qScopeGuard(&letWorkersGoOn);
            {
                const FreedOnWorker<Witnessed> held { Witnessed() };
            }
            QCOMPARE(FreeWitness::freed.load(), 1);
            QCOMPARE(FreeWitness::freedOn.load(), window);
        }
    }

    void afterPostedEventsRunsLaterAndOnlyWhileTheContextLives()
    {
        QObject context;
        int calls = 0;
        afterPostedEvents(&context, [&] { ++calls; });
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);

        auto gone = std::make_unique<QObject>();
        afterPostedEvents(gone.get(), [&] { ++calls; });
        gone.reset();
        QTest::qWait(10);
        QCOMPARE(calls, 1);
    }
};

MORVANE_TEST(TestBackground)
#include "tst_background.moc"
