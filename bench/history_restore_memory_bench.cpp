// The peak memory of opening the 500,000-word book and restoring its history in the background,
// with a 40 MB history against the same book without one, and the time to the first chapter of
// such a first open. Each open runs in a fresh process of this program (the peak of a process
// only grows, and a first open pays for what later ones find ready), the two kinds alternating;
// the process reports both once the history is back in the working folder.
#include "core/base/local_time_zone.h"
#include "core/base/memory_reuse.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include "support/median_millis.h"
#include "support/novel_book.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

constexpr const char *kChildFile = "MORVANE_BENCH_RESTORE_FILE";

// VmHWM of this process in MiB.
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

int openAndRestore(const QString &file)
{
    QElapsedTimer clock;
    clock.start();
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = await(opener.open(file));
    const double firstOpenMs = double(clock.nsecsElapsed()) / 1e6;
    await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    const double peak = peakResidentMiB();
    closeFolder(session.workspacePath());
    std::printf("%.1f %.1f\n", peak, firstOpenMs);
    return 0;
}

struct ChildFigures
{
    double peakMiB = -1;
    double firstOpenMs = -1;
};

ChildFigures figuresOfChild(const QString &file)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFile), file);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return { figures.value(0).toDouble(), figures.value(1).toDouble() };
}

void BM_HistoryRestorePeakMemory(benchmark::State &state)
{
    const QString withHistory = bookWith(40).file;
    const QString without = bookWith(0).file;
    std::vector<double> history;
    std::vector<double> none;
    std::vector<double> historyOpen;
    std::vector<double> noneOpen;
    for (auto _ : state) {
        const ChildFigures a = figuresOfChild(withHistory);
        const ChildFigures b = figuresOfChild(without);
        if (a.peakMiB < 0 || b.peakMiB < 0)
            state.SkipWithError("the child process failed");
        history.push_back(a.peakMiB);
        none.push_back(b.peakMiB);
        historyOpen.push_back(a.firstOpenMs);
        noneOpen.push_back(b.firstOpenMs);
    }
    state.counters["first_open_with_history_ms"] = median(historyOpen);
    state.counters["first_open_without_history_ms"] = median(noneOpen);
    state.counters["first_open_vs_without_history_ratio"] = median(historyOpen) / median(noneOpen);
    state.counters["peak_with_history_mib"] = median(history);
    state.counters["peak_without_history_mib"] = median(none);
    state.counters["above_no_history_mib"] = median(history) - median(none);
    state.counters["file_mib"] = double(QFileInfo(withHistory).size()) / (1 << 20);
}
BENCHMARK(BM_HistoryRestorePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // As the program itself does.
    keepLargeBuffersForReuse();
    pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kChildFile))
        return openAndRestore(qEnvironmentVariable(kChildFile));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
