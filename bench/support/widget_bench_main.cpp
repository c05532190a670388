#include "support/widget_bench_main.h"

#include "core/base/local_time_zone.h"
#include "core/ui/morvane_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace morvane::bench {

int runWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does: file times are converted in the zone it pins.
    pinLocalTimeZone();
    QApplication application(argc, argv);
    loadMorvaneFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace morvane::bench
