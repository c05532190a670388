// Loaded (LD_PRELOAD) into a -fsanitize=thread build only. The distribution's Qt is not
// instrumented: the order that its locks give between a worker and its waiter is invisible to the
// sanitizer, and every hand-over of a value through a QFuture or a queued call is reported as a
// race. These wrappers over the exported calls that our code makes tell the sanitizer about that
// order, so that the races it still reports are between accesses nothing orders.
#include <QtCore/QFutureInterfaceBase>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);

namespace {

template<typename Function>
Function next(const char *symbol)
{
    static_assert(sizeof(Function) == sizeof(void *));
    void *found = ::dlsym(RTLD_NEXT, symbol);
    Function function;
    __builtin_memcpy(&function, &found, sizeof found);
    return function;
}

// A future's shared state, the same for every copy of it: the one member after the vtable.
void *stateOf(const QFutureInterfaceBase *future)
{
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void *));
    return *reinterpret_cast<void *const *>(reinterpret_cast<const char *>(future) + sizeof(void *));
}

// A call queued to another thread runs through its slot object's function: it is put behind one
// that first takes the order of the queueing.
using SlotImpl = void (*)(int, QtPrivate::QSlotObjectBase *, QObject *, void **, bool *);
std::mutex slotsLock;
std::unordered_map<void *, SlotImpl> queuedSlots;

void orderedSlot(int which, QtPrivate::QSlotObjectBase *slot, QObject *receiver, void **args, bool *ret)
{
    __tsan_acquire(slot);
    SlotImpl impl;
    {
        const std::lock_guard lock(slotsLock);
        const auto found = queuedSlots.find(slot);
        impl = found->second;
        if (which == 0) // Destroy
            queuedSlots.erase(found);
    }
    impl(which, slot, receiver, args, ret);
    // The last reference may be let go on the thread that queued the call, once it has run.
    __tsan_release(slot);
}

// A task handed to a pool is taken off its queue by a worker under the pool's lock, inside Qt.
// A continuation launched on a pool is run through this, which first takes the order of the
// handing over. QtConcurrent's own tasks are left as they are: their futures already carry that
// order, and a waiter finds them by their address in the queue to run them itself.
class OrderedRunnable : public QRunnable
{
public:
    explicit OrderedRunnable(QRunnable *task)
        : m_task(task)
    {
    }
    ~OrderedRunnable() override
    {
        if (m_task->autoDelete())
            delete m_task;
    }
    void run() override
    {
        __tsan_acquire(m_task);
        m_task->run();
    }

private:
    QRunnable *m_task;
};

bool isContinuation(QRunnable *task)
{
    return std::strstr(typeid(*task).name(), "AsyncContinuation") != nullptr;
}

// Released once the function is made, so that what its making wrote is ordered too.
std::function<void()> orderedFunction(std::function<void()> function)
{
    auto *token = new char;
    std::function<void()> ordered = [token, function = std::move(function)] {
        __tsan_acquire(token);
        function();
    };
    __tsan_release(token);
    return ordered;
}

} // namespace

void QThreadPool::start(QRunnable *runnable, int priority)
{
    static const auto real = next<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (runnable && isContinuation(runnable)) {
        QRunnable *task = runnable;
        runnable = new OrderedRunnable(task);
        __tsan_release(task);
    }
    real(this, runnable, priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto real = next<void (*)(QThreadPool *, std::function<void()> *, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> ordered = orderedFunction(std::move(functionToRun));
    real(this, &ordered, priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    static const auto real = next<bool (*)(QThreadPool *, std::function<void()> *)>(
        "_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    std::function<void()> ordered = orderedFunction(std::move(functionToRun));
    return real(this, &ordered);
}

// The sanitizer does not watch mkstemp and mkostemp: a descriptor they make would be taken for
// whatever descriptor had its number before, and its use raced against that one's. The file is
// opened again through open(), which it watches, and the first descriptor let go unseen.
extern "C" int mkostemp(char *pattern, int flags)
{
    static const auto real = next<int (*)(char *, int)>("mkostemp");
    const int made = real(pattern, flags);
    if (made < 0)
        return made;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", made);
    const int reopened = ::open(path, O_RDWR | flags);
    const int error = errno;
    ::syscall(SYS_close, made);
    errno = error;
    return reopened;
}

extern "C" int mkstemp(char *pattern)
{
    return mkostemp(pattern, 0);
}

void QFutureInterfaceBase::reportStarted()
{
    static const auto real = next<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase13reportStartedEv");
    real(this);
    __tsan_release(stateOf(this));
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto real = next<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(stateOf(this));
    real(this);
}

void QFutureInterfaceBase::runContinuation() const
{
    static const auto real = next<void (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase15runContinuationEv");
    __tsan_acquire(stateOf(this));
    real(this);
}

void QFutureInterfaceBase::setContinuation(std::function<void(const QFutureInterfaceBase &)> func)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *, std::function<void(const QFutureInterfaceBase &)> *)>(
        "_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EE");
    // The continuation may run on this thread at once, or on the thread that finishes the future.
    std::function<void(const QFutureInterfaceBase &)> ordered
        = [state = stateOf(this), func = std::move(func)](const QFutureInterfaceBase &parent) {
              __tsan_acquire(state);
              func(parent);
          };
    __tsan_release(stateOf(this));
    real(this, &ordered);
}

void QFutureInterfaceBase::setContinuation(std::function<void(const QFutureInterfaceBase &)> func,
    QFutureInterfaceBasePrivate *continuationFutureData)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *,
        std::function<void(const QFutureInterfaceBase &)> *, QFutureInterfaceBasePrivate *)>(
        "_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EEP27QFutureInterfaceBasePrivate");
    std::function<void(const QFutureInterfaceBase &)> ordered
        = [state = stateOf(this), func = std::move(func)](const QFutureInterfaceBase &parent) {
              __tsan_acquire(state);
              func(parent);
          };
    __tsan_release(stateOf(this));
    real(this, &ordered, continuationFutureData);
}

bool QFutureInterfaceBase::isCanceled() const
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    __tsan_acquire(stateOf(this));
    return real(this);
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(this);
    if (finished)
        __tsan_acquire(stateOf(this));
    return finished;
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto real = next<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    __tsan_acquire(stateOf(this));
}

void QFutureInterfaceBase::waitForResult(int index)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    real(this, index);
    __tsan_acquire(stateOf(this));
}

QMutex &QFutureInterfaceBase::mutex() const
{
    // Taken around every read and write of the results.
    static const auto real = next<QMutex &(*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase5mutexEv");
    __tsan_acquire(stateOf(this));
    return real(this);
}

bool QMetaObject::invokeMethodImpl(
    QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type, void *ret)
{
    static const auto real = next<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    {
        const std::lock_guard lock(slotsLock);
        // Qt 6's slot object: a QAtomicInt reference count, then the function, aligned.
        auto *impl = reinterpret_cast<SlotImpl *>(reinterpret_cast<char *>(slot) + sizeof(void *));
        if (*impl != &orderedSlot) {
            queuedSlots[slot] = *impl;
            *impl = &orderedSlot;
        }
    }
    __tsan_release(slot);
    const bool invoked = real(object, slot, type, ret);
    // Again for the event Qt made to carry it, which the receiving thread deletes after the call
    // (the call itself may come first: a narrow window the sanitizer may still report).
    __tsan_release(slot);
    return invoked;
}

// A QMutex that our code locks is seen where it is free (its atomics are compiled into our code),
// not where a thread had to wait for it inside Qt.
void QBasicMutex::lockInternal() noexcept
{
    static const auto real = next<void (*)(QBasicMutex *)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) noexcept
{
    static const auto real = next<bool (*)(QBasicMutex *, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real = next<void (*)(QBasicMutex *)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    real(this);
}

// The last holder of a future's state frees it (its results with it) after every other holder
// has let go, which Qt counts with atomics of its own.
extern "C" bool _ZNK20QFutureInterfaceBase6derefTEv(const QFutureInterfaceBase *future)
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase6derefTEv");
    __tsan_release(stateOf(future));
    const bool held = real(future);
    if (!held)
        __tsan_acquire(stateOf(future));
    return held;
}

extern "C" void _ZN20QFutureInterfaceBaseD2Ev(QFutureInterfaceBase *future)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBaseD2Ev");
    if (void *state = stateOf(future)) {
        __tsan_release(state);
        __tsan_acquire(state);
    }
    real(future);
}

extern "C" void _ZN20QFutureInterfaceBaseD1Ev(QFutureInterfaceBase *future)
    __attribute__((alias("_ZN20QFutureInterfaceBaseD2Ev")));
