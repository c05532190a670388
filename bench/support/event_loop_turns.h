// The window thread's turns of its event loop as the system sees them: from the moment its wait for
// events (the poll of its main context) returns to the moment it waits again. A timer of the
// benchmark's own cannot see a whole turn: the loop hands out the timers that are due, the posted
// events and the window system's events in one turn, and a timer handled between two long pieces
// of it cuts the turn in two. An outside trace of the process's poll calls sees the same turns.
#pragma once

#include <QtGlobal>

namespace morvane::bench {

// The longest turn since the last restart and the window thread's own processor time in it.
struct LongestTurn
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    // On the system's monotonic clock, in nanoseconds: where the turn lies in an outside trace.
    qint64 endedAtNs = 0;
};

class EventLoopTurns
{
public:
    // Hooks the main context's poll; call on the window thread once its event dispatcher is
    // made. False where the loop is not one this can see into (no GLib main loop).
    static bool install();
    static bool installed();
    // Forgets the turns so far: the one going on now counts from this moment.
    static void restart();
    // The longest turn since the restart, the one going on now included.
    static LongestTurn longest();
    // Every turn at least this long is printed to stderr with its end on the monotonic clock.
    static void traceLongerThan(qint64 ns);
};

} // namespace morvane::bench
