// The history section of a novel with 1,000 real snapshots, opened in a program that has just
// started: each measurement is a process of its own, which opens the book, waits for it to be on
// screen and then opens the history; timed from the author's press to the first frame of the
// panel with its rows, and on to the rows' word counts. Nothing of the history is in memory
// then. The history cache of the working folder is either absent (a book's first listing after
// it was opened) or left by an earlier listing of the same history (the listing the statistics
// make once the book is on screen). The rival, in the same processes on the same repository: the
// git command line listing the same commits (`git log`), and listing them with the lines each
// one changed (`git log --numstat`), the nearest thing git has to counting their words. Beside
// them, what the panel once waited for: the whole listing measured in one walk, same cache.
#include "app/morvane_book_sections.h"
#include "core/base/local_time_zone.h"
#include "core/ui/morvane_fonts.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "features/history/presentation/versions_panel.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/median_millis.h"
#include "support/novel_book.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

constexpr int kEdits = 1000;
const char kChildFlag[] = "--versions-panel-child";

// Rows laid out where the author sees them, not merely built.
int visibleTileCount(const VersionsPanel &panel)
{
    int tiles = 0;
    for (const QWidget *child : panel.findChildren<QWidget *>()) {
        if (child->objectName().startsWith(u"versions-tile-") && child->isVisible()
            && !child->visibleRegion().isEmpty())
            ++tiles;
    }
    return tiles;
}

bool countsShown(const VersionsPanel &panel)
{
    for (const ProjectHistoryEntry &entry : panel.inputs().entries) {
        if (!entry.measured())
            return false;
    }
    return !panel.inputs().entries.isEmpty();
}

double gitMillis(const QString &folder, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), arguments);
    git.waitForFinished(-1);
    const double millis = double(timer.nsecsElapsed()) / 1e6;
    if (git.exitCode() != 0 || git.readAllStandardOutput().count('\n') < kEdits)
        qFatal("git did not list the history");
    return millis;
}

// One fresh program: prints "<first frame ms> <counts ms> <git log ms> <git log --numstat ms>
// <whole listing in one walk ms>".
// With `keepCache`, writes the cache its listing left to that file; with `cache`, puts that
// file in place before the history is opened.
int runChild(const QString &bookFile, const QString &cache, const QString &keepCache)
{
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    auto repository = createDefaultProjectRepository();
    const ProjectSession session = await(opener.open(bookFile));
    const QString folder = session.workspacePath();
    await(WorkspaceHistoryRestore::whenReady(folder));
    const QString cachePath = QDir(folder).filePath(QStringLiteral("meta/history-cache.json"));
    if (!cache.isEmpty()) {
        QDir().mkpath(QDir(folder).filePath(QStringLiteral("meta")));
        QFile::copy(cache, cachePath);
    }
    WorkspaceScreenInputs inputs;
    inputs.session = session;
    inputs.repository = repository.get();
    inputs.sections = morvaneBookSections();
    auto screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
    screen->resize(1440, 860);
    screen->show();
    while (!screen->isRevealed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    QElapsedTimer timer;
    timer.start();
    screen->openSection(QStringLiteral("history"));
    VersionsPanel *panel = nullptr;
    while (!panel || visibleTileCount(*panel) == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        panel = screen->findChild<VersionsPanel *>();
    }
    // The window's frame, the rows in it.
    QImage frame(screen->window()->size(), QImage::Format_ARGB32_Premultiplied);
    screen->window()->render(&frame);
    const double firstFrame = double(timer.nsecsElapsed()) / 1e6;
    while (!countsShown(*panel))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    screen->window()->render(&frame);
    const double counted = double(timer.nsecsElapsed()) / 1e6;
    if (panel->inputs().entries.size() < kEdits)
        qFatal("the panel does not list the history");

    const double log = gitMillis(folder, { QStringLiteral("log"),
                                           QStringLiteral("--format=%H %ct %s") });
    const double numstat = gitMillis(folder, { QStringLiteral("log"), QStringLiteral("--numstat"),
                                               QStringLiteral("--format=%H %ct %s") });
    // The listing the statistics started at the reveal may still be writing the cache.
    while (!QFile::exists(cachePath))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!keepCache.isEmpty()) {
        QFile::remove(keepCache);
        QFile::copy(cachePath, keepCache);
    }
    // What the panel waited for before it showed anything: the whole listing, every snapshot
    // measured in one walk on one thread, the cache as the measurement found it.
    QFile::remove(cachePath);
    if (!cache.isEmpty())
        QFile::copy(cache, cachePath);
    timer.restart();
    const qsizetype listed = history::readHistory(folder).size();
    const double oneWalk = double(timer.nsecsElapsed()) / 1e6;
    if (listed < kEdits)
        qFatal("the history was not listed");
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", firstFrame, counted, log, numstat, oneWalk);
    std::fflush(stdout);
    screen.reset();
    closeFolder(folder);
    return 0;
}

std::vector<double> childRun(const QString &bookFile, const QString &cache,
                             const QString &keepCache = QString())
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                { QString::fromLatin1(kChildFlag), bookFile, cache, keepCache });
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the measuring program failed");
    std::vector<double> figures;
    for (const QByteArray &figure : child.readAllStandardOutput().trimmed().split(' '))
        figures.push_back(figure.toDouble());
    if (figures.size() != 5)
        qFatal("the measuring program printed no figures");
    return figures;
}

// range(0): 1 when the history cache of an earlier listing is in place.
void BM_VersionsPanelColdStart(benchmark::State &state)
{
    HistoryBook &book = bookWithSnapshots(kEdits);
    const bool warmCache = state.range(0) != 0;
    static QTemporaryDir caches;
    const QString cache = caches.filePath(QStringLiteral("history-cache.json"));
    if (warmCache && !QFile::exists(cache))
        childRun(book.file, QString(), cache);
    std::vector<double> firstFrame;
    std::vector<double> counted;
    std::vector<double> log;
    std::vector<double> numstat;
    std::vector<double> oneWalk;
    for (auto _ : state) {
        const std::vector<double> figures = childRun(book.file, warmCache ? cache : QString());
        firstFrame.push_back(figures[0]);
        counted.push_back(figures[1]);
        log.push_back(figures[2]);
        numstat.push_back(figures[3]);
        oneWalk.push_back(figures[4]);
        state.SetIterationTime(figures[0] / 1e3);
    }
    state.counters["snapshots"] = book.snapshots;
    state.counters["first_frame_ms"] = median(firstFrame);
    state.counters["counts_shown_ms"] = median(counted);
    state.counters["git_log_ms"] = median(log);
    state.counters["git_log_numstat_ms"] = median(numstat);
    state.counters["first_frame_vs_git_log_ratio"] = median(firstFrame) / median(log);
    state.counters["counts_vs_git_log_numstat_ratio"] = median(counted) / median(numstat);
    state.counters["one_walk_listing_ms"] = median(oneWalk);
    state.counters["first_frame_vs_one_walk_listing_ratio"] = median(firstFrame) / median(oneWalk);
    state.counters["first_frame_vs_goal_500ms_ratio"] = median(firstFrame) / 500.0;
}
BENCHMARK(BM_VersionsPanelColdStart)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        pinLocalTimeZone();
        QApplication application(argc, argv);
        loadMorvaneFonts();
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    }
    return bench::runWidgetBenchmarks(argc, argv);
}
