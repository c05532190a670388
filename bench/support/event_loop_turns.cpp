/*
 * Times the turns of the event loop by putting its own function in the place of the default GLib
 * context's poll: entering the poll closes a turn, returning from it opens the next. One static
 * record, turns, holds the real poll, the start of the current turn and the longest one so far,
 * and the hook and the public methods all work on it. install has to succeed first, since without
 * it no turn is ever closed.
 */
#include "support/event_loop_turns.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace morvane::bench {
namespace {

// GLib's own types, as its headers declare them; the library is the one Qt's loop already uses,
// looked up at run time so that the benchmarks need no headers of it.
using PollFunc = int (*)(void *fds, unsigned nfds, int timeout);
using ContextDefault = void *(*)();
using GetPollFunc = PollFunc (*)(void *context);
using SetPollFunc = void (*)(void *context, PollFunc func);

qint64 clockNs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Turns
{
    // Null until install has found the real poll, so it also tells whether the hook is in place.
    PollFunc poll = nullptr;
    pthread_t thread {};
    // When the last wait returned: the turn going on began then.
    qint64 beganNs = 0;
    qint64 beganCpuNs = 0;
    LongestTurn longest;
    qint64 traceNs = 0;
};

Turns turns;

void endTurn(qint64 nowNs)
{
    const qint64 wall = nowNs - turns.beganNs;
    if (turns.traceNs > 0 && wall >= turns.traceNs) {
        std::fprintf(stderr, "TRACE turn %6.1f ms (cpu %5.1f) monotonic %.6f-%.6f s\n",
            double(wall) / 1e6, double(clockNs(CLOCK_THREAD_CPUTIME_ID) - turns.beganCpuNs) / 1e6,
            double(turns.beganNs) / 1e9, double(nowNs) / 1e9);
    }
    if (wall > turns.longest.wallNs)
        turns.longest = { wall, clockNs(CLOCK_THREAD_CPUTIME_ID) - turns.beganCpuNs, nowNs };
}

int timedPoll(void *fds, unsigned nfds, int timeout)
{
    // Another thread may poll through this same function; its waits are passed on untimed, so they
    // neither close nor open a turn.
    if (!pthread_equal(pthread_self(), turns.thread))
        return turns.poll(fds, nfds, timeout);
    endTurn(clockNs(CLOCK_MONOTONIC));
    const int ready = turns.poll(fds, nfds, timeout);
    turns.beganNs = clockNs(CLOCK_MONOTONIC);
    turns.beganCpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    return ready;
}

} // namespace

bool EventLoopTurns::install()
{
    if (turns.poll)
        return true;
    const auto contextDefault
        = reinterpret_cast<ContextDefault>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    const auto getPoll
        = reinterpret_cast<GetPollFunc>(dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func"));
    const auto setPoll
        = reinterpret_cast<SetPollFunc>(dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    if (!contextDefault || !getPoll || !setPoll)
        return false;
    void *context = contextDefault();
    turns.poll = getPoll(context);
    if (!turns.poll)
        return false;
    // Thread and start times are set before the hook goes in, as timedPoll reads them on its first
    // call.
    turns.thread = pthread_self();
    restart();
    setPoll(context, &timedPoll);
    return true;
}

bool EventLoopTurns::installed()
{
    return turns.poll != nullptr;
}

void EventLoopTurns::restart()
{
    turns.beganNs = clockNs(CLOCK_MONOTONIC);
    turns.beganCpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    turns.longest = {};
}

LongestTurn EventLoopTurns::longest()
{
    const qint64 now = clockNs(CLOCK_MONOTONIC);
    // The turn going on is compared but not stored, so asking twice changes nothing and the turn
    // can still grow.
    if (now - turns.beganNs > turns.longest.wallNs)
        return { now - turns.beganNs, clockNs(CLOCK_THREAD_CPUTIME_ID) - turns.beganCpuNs, now };
    return turns.longest;
}

void EventLoopTurns::traceLongerThan(qint64 ns)
{
    turns.traceNs = ns;
}

} // namespace morvane::bench
