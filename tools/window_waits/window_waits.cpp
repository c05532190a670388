// Preloaded by tools/window_waits/run: stands in for Qt's two exported ways of waiting on a future
// and reports each wait of the window thread (the process's main one) on a future that has not
// finished, with its stack, before calling Qt's own. Such a wait blocks the window, and Qt lets the
// waiting thread take the awaited task from its pool and run it there.
#include <QFutureInterfaceBase>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

bool onWindowThread()
{
    return syscall(SYS_gettid) == getpid();
}

void report(const char *what)
{
    static std::mutex printing;
    const std::lock_guard lock(printing);
    void *frames[40];
    const int count = backtrace(frames, 40);
    std::fprintf(stderr, "WINDOW-WAIT %s\n", what);
    backtrace_symbols_fd(frames, count, 2);
    std::fprintf(stderr, "WINDOW-WAIT-END\n");
}

} // namespace

void QFutureInterfaceBase::waitForFinished()
{
    using Real = void (*)(QFutureInterfaceBase *);
    static const auto real
        = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN20QFutureInterfaceBase15waitForFinishedEv"));
    if (onWindowThread() && !isFinished())
        report("waitForFinished");
    real(this);
}

void QFutureInterfaceBase::waitForResult(int index)
{
    using Real = void (*)(QFutureInterfaceBase *, int);
    static const auto real
        = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN20QFutureInterfaceBase13waitForResultEi"));
    if (onWindowThread() && !isFinished() && !isResultReadyAt(index))
        report("waitForResult");
    real(this, index);
}
