// Timing statistics of the benchmarks: medians, so that one slow run (another program taking the
// processor) does not move a figure, and percentiles for the tail.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

// The middle value; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The value below which `share` (0 … 1) of the values lie.
inline double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The median wall time of a few runs of the same work, in milliseconds.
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
