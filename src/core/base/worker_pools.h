// The program's end for its background workers: every pool of its own enrols here when it is
// made, and one call, before the application object goes, stops them all.
//
// Promises:
// - after stopAllWorkers() returns, the shared pool and every enrolled pool are idle together:
//   no worker runs, and none is queued, whichever pool a finishing worker handed more work to:
//   every task of the program's own that was ever started has ended;
// - workersClosing() is true from the start of quitting (askWorkersToStop) or at the latest from
//   its first line on, so that long work stops at its next step instead of keeping a closing
//   program, and its last save, for seconds;
// - Qt removes the shared pool with the application object, and a continuation that starts a
//   worker after that finds no pool: so the call comes while the application is still there.
#pragma once

#include <QThreadPool>

namespace morvane {

// A pool of the program's own, enrolled for its end from its making to its removal. With one
// thread its jobs run one after another, in the order they were asked for.
class WorkerPool : public QThreadPool
{
public:
    // Qt's own number of threads unless `maxThreads` is given.
    explicit WorkerPool(int maxThreads = -1);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;
};

// Ends the threads that wait for work in every pool that has none, for a moment when nothing is to
// come for a while: a thread keeps what Qt made for it as long as it lives (the typefaces a text
// was laid out with on it, about a megabyte each), and Qt lets an idle one go only after half a
// minute. A pool with work under way keeps its threads; new ones are made as work comes.
void letIdleWorkersGo();

// Whether the program is ending: long work asks at each step and stops.
bool workersClosing();

// The program starts to quit: from now on workersClosing() is true, so that the long work nobody
// will see (a history's count or gathering, a Word file's reading) lets go of the processors
// before the last save rather than after it. Work the last save needs never asks.
void askWorkersToStop();

// The quit was called off (its last save failed and the author stays with the book): long work
// started from now on runs to its end again. Never after stopAllWorkers().
void letWorkersGoOn();

// One task of the program's own (runWorkerOn, background.h), counted from the moment it is handed
// to a pool until it is let go, run or not: a task that hands its follow-up to another pool is
// still counted when the follow-up is, so the program's end sees a chain of them however fast it
// hops between pools. Moved with the task, counted once.
class CountedWorker
{
public:
    CountedWorker();
    CountedWorker(CountedWorker &&other) noexcept;
    CountedWorker(const CountedWorker &) = delete;
    CountedWorker &operator=(const CountedWorker &) = delete;
    CountedWorker &operator=(CountedWorker &&) = delete;
    ~CountedWorker();

private:
    bool m_counted = true;
};

// Sets workersClosing(), then waits until the shared pool and every WorkerPool are idle and every
// counted task has ended.
// Called at the program's end, on the window thread, while the application object is there;
// calling it again waits for what was started since.
void stopAllWorkers();

// A pool's thread counts as stopped before it has run its thread-local clean-up, which OpenSSL
// uses for its per-thread state; OpenSSL's own clean-up at the process's exit would free the
// locks that clean-up still takes, and the heap with them. Called first in main, before any
// hashing or encryption, so that OpenSSL leaves its state to the process's end.
void keepCryptoThroughExit();

} // namespace morvane
