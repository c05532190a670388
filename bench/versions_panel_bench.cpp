// The history section of a book with a long past: the versions panel with 5,000 snapshots, from
// its construction to its first painted frame. The rival, measured in the same run, is the same
// panel with just the 20 snapshots that fill its visible part: the same frame is painted, so the
// ratio is what the rest of the history costs. The goal is 100 ms.
#include "features/history/presentation/versions_panel.h"
#include "support/median_millis.h"
#include "support/widget_bench_main.h"
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimeZone>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

constexpr int kLongHistory = 5000;
constexpr int kVisibleHistory = 20;

// Newest first, a snapshot every few minutes of work, as the history reads them: most are
// automatic ("Работа над текстом"), every fourth a fixation under the author's own words and
// every eighth a named version, each with a title of its own.
QList<ProjectHistoryEntry> historyOf(int count)
{
    static const QStringList kScenes{QStringLiteral("сцена на вокзале переписана заново, с письмом"),
                                     QStringLiteral("разговор с отцом"),
                                     QStringLiteral("финал второй части после замечаний редактора")};
    QList<ProjectHistoryEntry> entries;
    const qint64 newest = QDateTime(QDate(2026, 12, 13), QTime(22, 0), QTimeZone::utc())
                              .toMSecsSinceEpoch() * 1000;
    for (int i = 0; i < count; ++i) {
        ProjectHistoryEntry::Fields fields;
        fields.id = QStringLiteral("%1").arg(0x9f3c0000 + i, 40, 16, QLatin1Char('0'));
        fields.occurredAt = UtcTime::fromMicroseconds(newest - qint64(i) * 7 * 60 * 1000000);
        fields.kind = ProjectHistoryKind::automatic;
        fields.title = QStringLiteral("Работа над текстом");
        if (i % 4 == 0) {
            fields.kind = ProjectHistoryKind::fixation;
            fields.title = QStringLiteral("Глава %1: %2").arg(i / 40 + 1).arg(kScenes.at(i % 3));
        }
        if (i % 8 == 0) {
            fields.kind = ProjectHistoryKind::version;
            fields.version = QStringLiteral("Черновик %1 для редактора").arg(i / 8 + 1);
        }
        fields.wordsAdded = (i * 37) % 180;
        fields.wordsRemoved = (i * 11) % 45;
        entries.append(ProjectHistoryEntry(fields));
    }
    return entries;
}

double firstFrameMillis(const QList<ProjectHistoryEntry> &entries, QImage &frame)
{
    QElapsedTimer timer;
    timer.start();
    VersionsPanelInputs inputs;
    inputs.entries = entries;
    inputs.nowSubtitle = QStringLiteral("Сохранено · +21 слово, −3 слова");
    VersionsPanel panel(inputs);
    panel.resize(frame.size());
    panel.show();
    panel.render(&frame);
    const double millis = double(timer.nsecsElapsed()) / 1e6;
    panel.hide();
    return millis;
}

void BM_VersionsPanelFirstFrame(benchmark::State &state)
{
    const QList<ProjectHistoryEntry> longHistory = historyOf(kLongHistory);
    const QList<ProjectHistoryEntry> visibleHistory = historyOf(kVisibleHistory);
    QImage frame(380, 860, QImage::Format_ARGB32_Premultiplied);
    // Fonts and styles are warm for both.
    firstFrameMillis(visibleHistory, frame);
    std::vector<double> longRuns;
    std::vector<double> visibleRuns;
    for (auto _ : state) {
        for (int run = 0; run < 7; ++run) {
            longRuns.push_back(firstFrameMillis(longHistory, frame));
            visibleRuns.push_back(firstFrameMillis(visibleHistory, frame));
        }
    }
    state.counters["first_frame_5000_ms"] = median(longRuns);
    state.counters["first_frame_20_ms"] = median(visibleRuns);
    state.counters["5000_vs_20_ratio"] = median(longRuns) / median(visibleRuns);
    state.counters["5000_vs_goal_100ms_ratio"] = median(longRuns) / 100.0;
}

} // namespace

BENCHMARK(BM_VersionsPanelFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
