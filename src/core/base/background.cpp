#include "core/base/background.h"

#include "core/base/log.h"
#include "core/base/worker_pools.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvane {

namespace {

// Whether this is the main thread, asked of the system once a thread.
bool onMainThread()
{
    thread_local const bool main = pid_t(syscall(SYS_gettid)) == getpid();
    return main;
}

} // namespace

void nameCurrentThread(const QString &name)
{
    // A task the window thread took from its pool while it waited for it: the wait is the fault,
    // and the window thread keeps its own name, which a crash report would otherwise misread.
    if (onMainThread()) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("Поток окна выполнил работу «%1», которую ждал").arg(name);
        return;
    }
    // A whole book's reading runs a task a chapter on the same few threads: a thread that has the
    // name already is not named again, a call to the system each time.
    thread_local QString named;
    if (name == named)
        return;
    named = name;
    // The system keeps 15 bytes and a terminating zero, and a longer name would be refused
    // whole: the common prefix goes, so that "project-pack" and "project-open" stay apart.
    QString shown = name;
    if (shown.startsWith(QLatin1String("morvane-")))
        shown.remove(0, 8);
    const QByteArray bytes = shown.toUtf8().left(15);
    pthread_setname_np(pthread_self(), bytes.constData());
}

void lowerCurrentThread(int steps)
{
    // A nice value is a thread's own on Linux. QThread's priorities do not reach it: under the
    // normal policy they have no range to map to, and its idle priority is for work that may wait
    // behind every other program on the machine, which a book the author is opening may not.
    // Counted from the main thread's, so that a program started at a lower priority keeps its
    // workers below its window; and set, not added, so that lowering twice changes nothing.
    //
    // A caller that waits for a task still queued runs it itself (QFuture::waitForFinished takes
    // it from its pool): the window thread, the main one, and the threads of the shared pool and
    // of the workers' pool are never lowered, whatever they run.
    // At exit the shared pool goes before a worker still at work here: then there is none.
    //
    // A thread lowered by as many steps before is left as it is: the readers of a long novel run a
    // task a chapter, and each asked the system three times for what had not changed.
    thread_local int loweredBy = -1;
    if (loweredBy == steps)
        return;
    const QThreadPool *shared = QThreadPool::globalInstance();
    if (onMainThread() || (shared && shared->contains(QThread::currentThread()))
        || workerPool()->contains(QThread::currentThread()))
        return;
    static constexpr int kLowestNice = 19;
    errno = 0;
    const int window = getpriority(PRIO_PROCESS, id_t(getpid()));
    const int lowered = std::min(kLowestNice, (errno == 0 ? window : 0) + steps);
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), lowered);
    loweredBy = steps;
}

QThreadPool *workerPool()
{
    static WorkerPool pool;
    return &pool;
}

QThreadPool *lowPriorityPool()
{
    static WorkerPool pool;
    return &pool;
}

void afterPostedEvents(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

Delivered<void> postedEventsHandled(QObject *context)
{
    auto handled = std::make_shared<DeliveredPromise<void>>(context);
    afterPostedEvents(context, [handled] { handled->succeed(); });
    return handled->delivered();
}

Delivered<void> nextWindowTurn(QObject *context)
{
    // A timer, not a posted call: a call posted now would run straight after the other posted
    // events of this turn, before the window handled its input and timers in between.
    auto turn = std::make_shared<DeliveredPromise<void>>(context);
    QTimer::singleShot(1, Qt::PreciseTimer, context, [turn] { turn->succeed(); });
    return turn->delivered();
}

} // namespace morvane
