// The main() of the benchmarks that need widgets: an offscreen application with the program's
// fonts and time zone, then every benchmark asked for on the command line.
#pragma once

namespace morvane::bench {

int runWidgetBenchmarks(int argc, char **argv);

} // namespace morvane::bench
