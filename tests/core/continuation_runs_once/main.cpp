// A future finished on a worker while the window thread starts waiting on it, caught in the
// moment between the finish and the worker's run of the future's continuation: Qt's inline
// QFutureInterface<T>::reportFinished() calls the exported QFutureInterfaceBase::reportFinished()
// and then runContinuation(), and this program defines runContinuation() itself, holds the
// finishing worker there until the window thread has started waiting, then calls Qt's own.
//
// Qt 6.4.2 runs a continuation attached in that moment twice: once where it is attached (the
// future is finished) and once on the worker. The program's own waiting path (delivered_to.h)
// must hear the finish once.
//
//   continuation_runs_once              every round through deliveredTo, then the same rounds
//                                       through Qt's then in a child process, which must fail
//   continuation_runs_once --through-qt the rounds through Qt's then alone
//
// Exit codes: 0 every round heard once; 1 a round heard twice (or the child did not fail);
// 2 the window between the finish and the continuation was never reached, so nothing was tested.
#include "core/base/delivered_to.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureInterface>
#include <QProcess>
#include <QPromise>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using morvane::deliveredTo;

namespace {

constexpr int kRounds = 200;

// The worker marked to hold stops in runContinuation until the window thread lets it go.
thread_local bool holdOnFinish = false;
std::mutex held;
std::condition_variable turn;
bool atWindow = false;
bool attached = false;
// The worker has finished the future and gone on past where it would have been held.
bool passedBy = false;

using RunContinuation = void (*)(const QFutureInterfaceBase *);

RunContinuation qtsRunContinuation()
{
    static const auto real = reinterpret_cast<RunContinuation>(
        dlsym(RTLD_NEXT, "_ZNK20QFutureInterfaceBase15runContinuationEv"));
    return real;
}

enum class Through { ours, qt };

// Runs the rounds; the number of rounds in which the waiting was heard more than once, or -1
// when the window was not reached in some round.
int runRounds(Through through)
{
    QObject context;
    int doubled = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            const std::lock_guard lock(held);
            atWindow = false;
            attached = false;
            passedBy = false;
        }
        QPromise<int> promise;
        promise.start();
        const QFuture<int> future = promise.future();
        std::thread worker([&promise, round] {
            holdOnFinish = true;
            promise.addResult(round);
            promise.finish();
            holdOnFinish = false;
            const std::lock_guard lock(held);
            passedBy = true;
            turn.notify_all();
        });
        {
            // As long as the worker takes on a busy machine: it either stops at the window or
            // passes it by.
            std::unique_lock lock(held);
            turn.wait(lock, [] { return atWindow || passedBy; });
            if (!atWindow) {
                std::fprintf(stderr, "round %d: the finishing worker never reached the window\n",
                    round);
                attached = true;
                turn.notify_all();
                lock.unlock();
                worker.join();
                return -1;
            }
        }
        if (!future.isFinished()) {
            std::fprintf(stderr, "round %d: held before the future was finished\n", round);
            return -1;
        }
        int heard = 0;
        if (through == Through::qt)
            QFuture<int>(future).then(QtFuture::Launch::Sync, [&heard](int) { ++heard; });
        else
            deliveredTo(&context, future).andThen([&heard](int) { ++heard; });
        {
            const std::lock_guard lock(held);
            attached = true;
        }
        turn.notify_all();
        worker.join();
        while (heard == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Whatever the worker posted on its way out has arrived.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (heard != 1) {
            std::fprintf(stderr, "round %d: heard %d times\n", round, heard);
            ++doubled;
        }
    }
    return doubled;
}

int exitCodeOf(int doubled)
{
    return doubled < 0 ? 2 : doubled > 0 ? 1 : 0;
}

} // namespace

void QFutureInterfaceBase::runContinuation() const
{
    if (holdOnFinish) {
        holdOnFinish = false;
        std::unique_lock lock(held);
        atWindow = true;
        turn.notify_all();
        turn.wait(lock, [] { return attached; });
    }
    qtsRunContinuation()(this);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (!qtsRunContinuation()) {
        std::fprintf(stderr, "Qt's runContinuation was not found\n");
        return 2;
    }
    if (application.arguments().contains(QStringLiteral("--through-qt"))) {
        std::fprintf(stderr, "window reached\n");
        return exitCodeOf(runRounds(Through::qt));
    }
    const int ours = exitCodeOf(runRounds(Through::ours));
    if (ours != 0)
        return ours;
    std::fprintf(stdout, "deliveredTo: %d rounds, each heard once\n", kRounds);

    // The same rounds through Qt's own then must go wrong, or the window was not the one tested.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--through-qt") });
    if (!child.waitForStarted() || !child.waitForFinished(-1)) {
        std::fprintf(stderr, "the child through Qt's then did not run\n");
        return 2;
    }
    const QByteArray told = child.readAll();
    const bool crashed = child.exitStatus() == QProcess::CrashExit;
    const int code = crashed ? -1 : child.exitCode();
    std::fprintf(stdout, "Qt's then: %s (%s)\n",
        crashed ? "crashed" : QByteArray::number(code).constData(), told.trimmed().constData());
    if (!told.contains("window reached") || code == 2)
        return 2;
    if (!crashed && code == 0) {
        std::fprintf(stderr, "Qt's then heard every finish once: the window was not tested\n");
        return 1;
    }
    return 0;
}
