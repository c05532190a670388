/*
 * Starts a widget process in one of two ways, running the registered benchmarks or a given
 * function under the program's look and event filters; both choose the platform and pin the time
 * zone before QApplication exists.
 */
#include "support/widget_bench_main.h"

#include "core/base/local_time_zone.h"
#include "core/ui/keyboard_focus_ring.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/text_keeps_keyboard.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace morvane::bench {

int runWidgetBenchmarks(int argc, char **argv)
{
    // QApplication picks its platform while it is constructed, so the variable must be set
    // earlier; a value already present, such as xcb from PrivateXServer::apply(), is kept.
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

int runWidgetChild(int argc, char **argv, const std::function<int()> &run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pinLocalTimeZone();
    QApplication application(argc, argv);
    theme::applyLightLook(application);
    installKeyboardFocusRing(application);
    installTextKeepsTheKeyboard(application);
    loadMorvaneFonts();
    // The application lives until this returns, so run must destroy its widgets before it ends.
    return run();
}

} // namespace morvane::bench
