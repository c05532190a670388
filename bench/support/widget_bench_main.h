// The main() of the benchmarks that need widgets: an offscreen application with the program's
// fonts and time zone, then every benchmark asked for on the command line.
#pragma once

#include <functional>

namespace morvane::bench {

int runWidgetBenchmarks(int argc, char **argv);

// The main() of a benchmark's measuring process: the application set up as the program sets it
// up (its look and its application-wide key and focus filters), then `run`, whose result is the
// exit code.
int runWidgetChild(int argc, char **argv, const std::function<int()> &run);

} // namespace morvane::bench
