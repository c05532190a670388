// The peak memory of opening the 500,000-word book and restoring its history in the background,
// with a 40 MB history against the same book without one. Each open runs in a fresh process of
// this program (the peak of a process only grows), the two kinds alternating; the process
// reports its peak resident size once the history is back in the working folder.
#include "core/base/memory_reuse.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include "support/novel_book.h"

#include <QCoreApplication>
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
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = await(opener.open(file));
    await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    const double peak = peakResidentMiB();
    closeFolder(session.workspacePath());
    std::printf("%.1f\n", peak);
    return 0;
}

double peakOfChild(const QString &file)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFile), file);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_HistoryRestorePeakMemory(benchmark::State &state)
{
    const QString withHistory = bookWith(40).file;
    const QString without = bookWith(0).file;
    std::vector<double> history;
    std::vector<double> none;
    for (auto _ : state) {
        history.push_back(peakOfChild(withHistory));
        none.push_back(peakOfChild(without));
        if (history.back() < 0 || none.back() < 0)
            state.SkipWithError("the child process failed");
    }
    state.counters["peak_with_history_mib"] = median(history);
    state.counters["peak_without_history_mib"] = median(none);
    state.counters["above_no_history_mib"] = median(history) - median(none);
    state.counters["file_mib"] = double(QFileInfo(withHistory).size()) / (1 << 20);
}
BENCHMARK(BM_HistoryRestorePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // As the program itself does.
    keepLargeBuffersForReuse();
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kChildFile))
        return openAndRestore(qEnvironmentVariable(kChildFile));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
