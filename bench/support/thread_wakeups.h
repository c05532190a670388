// The wake-ups of a process's threads: the voluntary context switches of each so far, every one a
// wake-up from a wait. The window thread (the main one) apart.
#pragma once

#include <QString>

#include <map>

namespace morvane::bench {

struct Wakeups
{
    qint64 window = 0;
    qint64 others = 0;
    // Each thread's, by "id name", for a trace.
    std::map<QString, qint64> threads;
};

// Threads named `skipped` (a benchmark's own sampler) are left out.
Wakeups wakeupsSoFar(const QString &skipped = QString());

} // namespace morvane::bench
