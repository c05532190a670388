// The median wall time of a few runs of the same work, in milliseconds: one slow run (another
// program taking the processor) does not move it.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

template <typename Run> double medianMillis(int repetitions, Run &&run)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    return times[times.size() / 2];
}
