// Opening a novel to a workspace the author can type in, from the author's click on the book in the
// launcher: the project file opened, the root state's router switching to the screen built
// with every service of the book (spelling, search, statistics, change marks, characters, notes),
// every chapter read and paginated, the open chapter laid out, the cover lifted and the keyboard
// in the text. Books of 500,000 words in 200 chapters (with no history and with a 40 MB one: the
// reveal must not wait for the history) and of 3,000,000 words in 1,200 chapters.
//
// Every case runs in a process of its own, in an order that alternates from round to round, so
// that no case pays the others' start-up or inherits their warm caches and heap. Each prints the
// time to the typeable workspace, the longest the window thread went without turning its event
// loop (until typeable, and in the two seconds after, while the deferred loads run) and the
// process's peak memory. The longest gap is wall time, waiting for a core included; beside it, the
// window thread's own processor time within that gap. Both cases open into a window that is
// already on screen, as the program does. MORVANE_OPEN_BENCH_TRACE=1 prints every long gap and
// every event the window thread spent long on, with its receiver.
//
// Peak memory is given at the typeable moment (open_MiB) and once the work the open left for later
// has ended and the process is quiet (peak_MiB, the process's high-water mark: the open's whole
// peak), with what stays resident then (kept_MiB).
//
// Each book is also opened as the program does at start when the book was open at its last close
// (start_with_it): the file opened behind the splash, the clock started as the splash goes, with
// the application and its window made around the workspace; once with the user's store of page
// measurements empty and once (reopen) as after the last close, the store filled. The process sets
// its allocator as the program does, before any thread.
//
// Each book is opened twice over from the launcher: for the first time (the user's store of page
// measurements empty) and again, unchanged (the store filled by an opening before it, in a process
// of its own that is not timed), where only what changed is to be measured.
//
// The floor, measured the same way in the same run: the same project file opened by the same
// opener, every chapter decoded side by side on the worker pool, and the whole text given to a
// plain QPlainTextEdit until it has painted. The ratio is the workspace's time over the floor's.
#include "app/morvane_app.h"
#include "app/morvane_splash_screen.h"
#include "app/morvane_splash_status.h"
#include "app/project_launcher_screen.h"
#include "core/base/local_time_zone.h"
#include "core/base/memory_reuse.h"
#include "core/model/morvane_document.h"
#include "core/ui/morvane_fonts.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/presentation/default_project_flows.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/median_millis.h"
#include "support/novel_book.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

// MORVANE_OPEN_BENCH_ROUNDS changes it.
constexpr int kRounds = 3;
// A turn of the event loop is looked for this often; a longer gap is time the window was held.
constexpr int kTickMs = 4;
constexpr int kSettleMs = 2000;

// With MORVANE_OPEN_BENCH_TRACE set, every event the window thread spent longer than this on is
// printed with its type and receiver: where a long gap between turns went.
constexpr qint64 kTraceNs = 8'000'000;

// The window thread's own processor time, in nanoseconds: what a gap cost it, beside what waiting
// for a core on a busy machine added.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        // The receiver may be gone once its event was handled (a deferred delete).
        const char *className = receiver->metaObject()->className();
        const QPointer<QObject> alive(receiver);
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu = threadCpuNs();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 spent = clock.nsecsElapsed();
        if (spent > kTraceNs) {
            std::fprintf(stderr, "TRACE %8.1f ms (cpu %5.1f) event %d to %s \"%s\"\n",
                double(spent) / 1e6, double(threadCpuNs() - cpu) / 1e6, type, className,
                alive ? qPrintable(alive->objectName()) : "");
        }
        return handled;
    }

private:
    const bool m_trace = qEnvironmentVariableIsSet("MORVANE_OPEN_BENCH_TRACE");
};

void traceStep(const char *step, const QElapsedTimer &clock)
{
    if (!qEnvironmentVariableIsSet("MORVANE_OPEN_BENCH_TRACE"))
        return;
    // What the heap holds beside what the process has resident: memory freed but kept by the
    // allocator shows as the difference.
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(stderr,
        "TRACE %8.1f ms %s (heap in use %.0f MiB, free in heap %.0f MiB, mapped %.0f MiB)\n",
        double(clock.nsecsElapsed()) / 1e6, step, double(heap.uordblks) / 1048576.0,
        double(heap.fordblks) / 1048576.0, double(heap.hblkhd) / 1048576.0);
}

// The longest time between two turns of the event loop, as a precise timer sees it.
class LoopGaps : public QObject
{
public:
    LoopGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (m_trace && now - m_last > kTraceNs) {
                // On the system's monotonic clock too, to find the gap in a profile recorded
                // with it (perf record -k CLOCK_MONOTONIC).
                timespec mono {};
                clock_gettime(CLOCK_MONOTONIC, &mono);
                const double end = double(mono.tv_sec) + double(mono.tv_nsec) / 1e9;
                std::fprintf(stderr,
                    "TRACE gap %6.1f ms (cpu %5.1f) ending at %7.1f ms (monotonic %.6f-%.6f s)\n",
                    double(now - m_last) / 1e6, double(cpu - m_lastCpu) / 1e6, double(now) / 1e6,
                    end - double(now - m_last) / 1e9, end);
            }
            if (now - m_last > m_longest)
                m_longestCpu = cpu - m_lastCpu;
            m_lastCpu = cpu;
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        restart();
        m_timer.start();
    }
    void restart()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_longestCpu = 0;
        m_longest = 0;
    }
    double longestMillis() const
    {
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }
    // The window thread's own processor time within the longest gap: the rest of the gap was
    // spent waiting for a core (the machine busy with other work).
    double longestCpuMillis() const
    {
        if (m_clock.nsecsElapsed() - m_last > m_longest)
            return double(threadCpuNs() - m_lastCpu) / 1e6;
        return double(m_longestCpu) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
    const bool m_trace = qEnvironmentVariableIsSet("MORVANE_OPEN_BENCH_TRACE");
};

// "VmHWM" (the peak) or "VmRSS" (now) of this process, in MiB.
double memoryMiB(const char *field = "VmHWM:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').constFirst().toDouble()
                / 1024.0;
    }
    return 0;
}

// With MORVANE_OPEN_BENCH_TRACE set, the resident memory is looked at every few milliseconds on a
// thread of its own, and every new high of it printed with the time: when the peak is reached,
// beside the steps and long gaps of the window thread.
class MemorySampler
{
    // The names of this process's threads that are on a core now.
    static QString runningThreads()
    {
        QString names;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || line.mid(close + 2, 1) != "R")
                continue;
            names += u' '
                + QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1));
        }
        return names;
    }

public:
    explicit MemorySampler(const QElapsedTimer &clock)
    {
        if (!qEnvironmentVariableIsSet("MORVANE_OPEN_BENCH_TRACE"))
            return;
        m_thread = std::thread([this, &clock] {
            double highest = 0;
            while (!m_stop.load()) {
                const double now = memoryMiB("VmRSS:");
                if (now >= highest + 4) {
                    highest = now;
                    std::fprintf(stderr, "TRACE %8.1f ms memory %6.0f MiB%s\n",
                        double(clock.nsecsElapsed()) / 1e6, now, qPrintable(runningThreads()));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~MemorySampler()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// One turn of the event loop, sleeping until there is something to do as the program's own loop
// does. The timed processEvents() never sleeps: it kept the window thread on a core of its own all
// through the open, a core the open's workers lacked on a small machine. The timer wakes the loop
// often enough for its caller to look at the clock and at what it waits for.
void turnEventLoop()
{
    static QTimer *wake = [] {
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->start(kTickMs);
        return timer;
    }();
    Q_UNUSED(wake);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until `done` holds; false when `limitMs` passed first.
template <typename Done> bool spinUntil(Done done, int limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        turnEventLoop();
    }
    return true;
}

void spinFor(int millis)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < millis)
        turnEventLoop();
}

qint64 processCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs the event loop until the process's other threads have been quiet for a while (a tenth of
// one core over half a second): the work the open left for later (the search index, the
// history's counts) has ended, and the peak memory read then is the open's whole peak, not the
// part of it that came within a fixed time. The window thread is left out: this loop and the
// caret keep it turning.
void spinUntilQuiet()
{
    constexpr int kWindowMs = 500;
    constexpr qint64 kQuietNs = kWindowMs * 1'000'000LL / 10;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 300000) {
        const qint64 before = processCpuNs() - threadCpuNs();
        spinFor(kWindowMs);
        if (processCpuNs() - threadCpuNs() - before < kQuietNs)
            return;
    }
}

// True once `widget` received a paint event.
class PaintSeen : public QObject
{
public:
    explicit PaintSeen(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintSeen() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_seen = true;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    bool m_seen = false;
};

// The program opens a book in the window the author already sees (the launcher's): what opens
// goes into a window that is on screen and drawn, not into a window of its own, whose first
// drawing (a fresh backing store, every page of it touched) would be counted against the opening.
std::unique_ptr<QWidget> drawnWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("bench-window"));
    auto *frame = new QVBoxLayout(window.get());
    frame->setContentsMargins(0, 0, 0, 0);
    window->resize(1440, 860);
    window->show();
    window->activateWindow();
    const PaintSeen painted(window.get());
    if (!spinUntil([&painted] { return painted.seen(); }, 60000))
        qFatal("Окно не показано");
    return window;
}

// Hands the opening to the program's own opener and notes when the book's file has been opened:
// what comes before that moment is the file, what comes after is the workspace.
class TimedOpener : public ProjectOpenCoordinator
{
public:
    TimedOpener(ProjectOpenCoordinator &opener, const QElapsedTimer &clock)
        : m_opener(opener)
        , m_clock(clock)
    { }
    QFuture<std::optional<ProjectSession>> openProject(std::function<void()> begin) override
    {
        return noteWhenOpened(m_opener.openProject(std::move(begin)));
    }
    QFuture<std::optional<ProjectSession>> openRecentProject(
        const RecentProject &recent, std::function<void()> begin) override
    {
        return noteWhenOpened(m_opener.openRecentProject(recent, std::move(begin)));
    }
    double openedMs() const { return double(m_openedNs.load()) / 1e6; }

private:
    QFuture<std::optional<ProjectSession>> noteWhenOpened(
        QFuture<std::optional<ProjectSession>> opening)
    {
        return opening.then([this](std::optional<ProjectSession> session) {
            m_openedNs = m_clock.nsecsElapsed();
            return session;
        });
    }

    ProjectOpenCoordinator &m_opener;
    const QElapsedTimer &m_clock;
    std::atomic<qint64> m_openedNs { 0 };
};

// The application in its main window, as start-up makes it.
struct BenchApp
{
    explicit BenchApp(const QString &file)
        : recent(QStringLiteral("bench"), QStringLiteral("Роман"), QString(), file,
            UtcTime::fromMicroseconds(1), std::nullopt, QFileInfo(file).canonicalFilePath())
    {
        window.resize(1440, 900);
    }
    void start(
        std::optional<ProjectSession> reopened = std::nullopt, std::function<void()> shown = {})
    {
        MorvaneAppInputs inputs;
        inputs.recentProjects = &shelf;
        inputs.currentProjectStore = &current;
        inputs.opener = &timedOpener;
        inputs.creator = creator.get();
        inputs.repository = repository.get();
        inputs.initialLocation = reopened ? kWorkspaceRoute : kLauncherRoute;
        inputs.initialSession = std::move(reopened);
        app = std::make_unique<MorvaneApp>(window, std::move(inputs));
        app->showWindow(std::move(shown));
    }

    QMainWindow window;
    QElapsedTimer timer;
    std::unique_ptr<ProjectOpenCoordinator> opener = createDefaultProjectOpener(&window);
    std::unique_ptr<ProjectCreationCoordinator> creator
        = createDefaultProjectCreationCoordinator(&window);
    TimedOpener timedOpener { *opener, timer };
    std::unique_ptr<LocalProjectRepository> repository = createDefaultProjectRepository();
    const RecentProject recent;
    MemoryRecentProjectsRepository shelf { { recent } };
    MemoryCurrentProjectStore current;
    std::unique_ptr<MorvaneApp> app;
};

// Runs the event loop until the workspace of `bench` takes the keyboard, then until the process is
// quiet, and gives the figures counted from `bench.timer` and `gaps`; the book's file is counted
// apart when it was opened on that clock.
QJsonObject untilTypeable(BenchApp &bench, LoopGaps &gaps)
{
    const auto typeable = [&bench] {
        const auto *shown = qobject_cast<WorkspaceScreen *>(bench.app->router().currentPage());
        const QWidget *focus = QApplication::focusWidget();
        return shown && shown->isRevealed() && focus && shown->pageEditor()
            && (focus == shown->pageEditor() || shown->pageEditor()->isAncestorOf(focus));
    };
    if (!spinUntil(typeable, 600000))
        qFatal("Книга не открылась");
    const double openMs = double(bench.timer.nsecsElapsed()) / 1e6;
    const double gapMs = gaps.longestMillis();
    const double gapCpuMs = gaps.longestCpuMillis();
    const double openPeak = memoryMiB();
    traceStep("typeable", bench.timer);
    gaps.restart();
    spinFor(kSettleMs);
    traceStep("settled", bench.timer);
    const double settleGapMs = gaps.longestMillis();
    spinUntilQuiet();
    traceStep("quiet", bench.timer);
    QJsonObject result { { "open_ms", openMs },
        { "after_file_ms", openMs - bench.timedOpener.openedMs() }, { "gap_ms", gapMs },
        { "gap_cpu_ms", gapCpuMs }, { "settle_gap_ms", settleGapMs }, { "open_peak_mib", openPeak },
        { "peak_mib", memoryMiB() }, { "quiet_mib", memoryMiB("VmRSS:") } };
    // The book closed as the author closes it, its folder removed before the process ends.
    bench.app.reset();
    return result;
}

// The book opened as the author opens it: the application in its main window on the launcher,
// the book on the shelf, and a click on it. The clock and the window's longest gap start at that
// click, so the switch from the launcher to the workspace (the root state's router building the
// screen) is counted with everything after it.
QJsonObject openWorkspace(const QString &file)
{
    BenchApp bench(file);
    bench.start();
    auto *launcher = qobject_cast<ProjectLauncherScreen *>(bench.app->router().currentPage());
    if (!launcher)
        qFatal("Нет экрана проектов");
    {
        const PaintSeen painted(launcher);
        if (!spinUntil([&painted] { return painted.seen(); }, 60000))
            qFatal("Окно не показано");
    }
    LoopGaps gaps;
    bench.timer.start();
    const MemorySampler sampler(bench.timer);
    gaps.restart();
    launcher->openRecent(bench.recent);
    return untilTypeable(bench, gaps);
}

// The program started with the book it had open when it was closed: the book's file opened behind
// the splash, then the splash turned into the main window with the workspace in it. The clock and
// the longest gap start as the splash goes: the application built, its window shown.
QJsonObject startWithWorkspace(const QString &file)
{
    BenchApp bench(file);
    // The splash is on screen while the book's file is opened, as the program shows it.
    MorvaneSplashScreen splash(morvaneSplashStatus());
    splash.show();
    {
        const PaintSeen painted(&splash);
        if (!spinUntil([&painted] { return painted.seen(); }, 60000))
            qFatal("Заставка не показана");
    }
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = await(opener.open(file));
    LoopGaps gaps;
    bench.timer.start();
    const MemorySampler sampler(bench.timer);
    gaps.restart();
    bench.start(session, [&splash] { splash.close(); });
    return untilTypeable(bench, gaps);
}

QJsonObject openPlainEditor(const QString &file)
{
    const std::unique_ptr<QWidget> window = drawnWindow();
    LoopGaps gaps;
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    QElapsedTimer timer;
    timer.start();
    gaps.restart();
    const ProjectSession session = await(opener.open(file));
    const double unsealedMs = double(timer.nsecsElapsed()) / 1e6;
    const ProjectWorkspace workspace(session.workspacePath());
    const QStringList texts
        = QtConcurrent::blockingMapped(workspace.readOrder(), [&workspace](const QString &id) {
              QStringList paragraphs;
              if (const std::optional<MorvaneDocument> chapter = workspace.readDocument(id)) {
                  for (const MorvaneBlock &block : chapter->blocks())
                      paragraphs.append(block.text());
              }
              return paragraphs.join(u'\n');
          });
    auto editor = std::make_unique<QPlainTextEdit>();
    editor->setPlainText(texts.join(u'\n'));
    const PaintSeen painted(editor->viewport());
    window->layout()->addWidget(editor.get());
    editor->show();
    editor->setFocus();
    if (!spinUntil([&painted] { return painted.seen(); }, 600000))
        qFatal("Текст не показан");
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double gapMs = gaps.longestMillis();
    const double gapCpuMs = gaps.longestCpuMillis();
    const double openPeak = memoryMiB();
    gaps.restart();
    spinFor(kSettleMs);
    const double settleGapMs = gaps.longestMillis();
    spinUntilQuiet();
    QJsonObject result { { "open_ms", openMs }, { "after_file_ms", openMs - unsealedMs },
        { "gap_ms", gapMs }, { "gap_cpu_ms", gapCpuMs }, { "settle_gap_ms", settleGapMs },
        { "open_peak_mib", openPeak }, { "peak_mib", memoryMiB() },
        { "quiet_mib", memoryMiB("VmRSS:") } };
    editor.reset();
    closeFolder(session.workspacePath());
    return result;
}

int runCase(int argc, char **argv, const QString &kind, const QString &file)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own allocator setting, made as it makes it, before any thread.
    keepLargeBuffersForReuse();
    pinLocalTimeZone();
    TracingApplication application(argc, argv);
    loadMorvaneFonts();
    const QJsonObject result = kind == QLatin1String("workspace") ? openWorkspace(file)
        : kind == QLatin1String("startup")                        ? startWithWorkspace(file)
                                                                  : openPlainEditor(file);
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

struct Case
{
    QString name;
    QString kind;
    QString file;
    QString floorName;
    std::vector<QJsonObject> runs;
    // Opened once, untimed, with the same store of measurements before each timed opening.
    bool reopen = false;
};

QJsonObject runChild(const QString &program, const Case &c, const QString &cacheFolder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder);
    child.setProcessEnvironment(environment);
    child.start(
        program, { QStringLiteral("--case=") + c.kind, QStringLiteral("--file=") + c.file });
    if (!child.waitForFinished(-1))
        qFatal("Замер %s не закончился", qPrintable(c.name));
    const bool clean = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        // The figures stand once printed; a process that then fails while it ends is a fault of
        // its own, said loudly rather than costing the whole run.
        if (!clean)
            std::fprintf(stderr, "ВНИМАНИЕ: замер %s упал после того, как сообщил результат\n",
                qPrintable(c.name));
        return QJsonDocument::fromJson(line.mid(7)).object();
    }
    qFatal("Замер %s ничего не сообщил", qPrintable(c.name));
}

double medianOf(const std::vector<QJsonObject> &runs, const char *key)
{
    std::vector<double> values;
    for (const QJsonObject &run : runs)
        values.push_back(run.value(QLatin1String(key)).toDouble());
    return median(values);
}

double maxOf(const std::vector<QJsonObject> &runs, const char *key)
{
    double most = 0;
    for (const QJsonObject &run : runs)
        most = std::max(most, run.value(QLatin1String(key)).toDouble());
    return most;
}

int runAll(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    // MORVANE_OPEN_BENCH_BOOKS: the books to open, as chapters:history MB (2,500 words a chapter).
    const QString asked
        = qEnvironmentVariable("MORVANE_OPEN_BENCH_BOOKS", QStringLiteral("200:0,200:40,1200:0"));
    std::vector<std::unique_ptr<Book>> books;
    std::vector<Case> cases;
    std::map<int, QString> floorOfSize;
    for (const QString &spec : asked.split(u',', Qt::SkipEmptyParts)) {
        const int chapters = spec.section(u':', 0, 0).toInt();
        const int history = spec.section(u':', 1, 1).toInt();
        std::fprintf(stderr, "Книга: %d глав, история %d МБ\n", chapters, history);
        books.push_back(std::make_unique<Book>(history, chapters));
        const QString words = QStringLiteral("%1k_words").arg(chapters * 25 * 100 / 1000);
        const QString floorName = words + QStringLiteral("/plain_editor");
        if (!floorOfSize.count(chapters)) {
            floorOfSize[chapters] = floorName;
            cases.push_back({ floorName, QStringLiteral("floor"), books.back()->file, {}, {} });
        }
        for (const bool reopen : { false, true }) {
            cases.push_back({ words + QStringLiteral("/history_%1MB").arg(history)
                    + (reopen ? QStringLiteral("/reopen") : QStringLiteral("/first")),
                QStringLiteral("workspace"), books.back()->file, floorName, {}, reopen });
        }
        for (const bool reopen : { false, true }) {
            cases.push_back({ words + QStringLiteral("/history_%1MB/start_with_it").arg(history)
                    + (reopen ? QStringLiteral("/reopen") : QString()),
                QStringLiteral("startup"), books.back()->file, floorName, {}, reopen });
        }
    }
    const int rounds = qEnvironmentVariableIntValue("MORVANE_OPEN_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("MORVANE_OPEN_BENCH_ROUNDS")
        : kRounds;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Case *> order;
        for (Case &c : cases)
            order.push_back(&c);
        if (round % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (Case *c : order) {
            // A store of its own for every opening: none inherits another case's measurements.
            const QTemporaryDir cache;
            if (c->reopen)
                runChild(program, *c, cache.path());
            c->runs.push_back(runChild(program, *c, cache.path()));
        }
    }
    std::printf("%-44s %9s %10s %9s %9s %9s %10s %9s %9s %9s %16s\n", "case", "open_ms",
        "after_file", "gap_ms", "gap_max", "gap_cpu", "settle_gap", "open_MiB", "peak_MiB",
        "kept_MiB", "vs_plain_editor");
    for (const Case &c : cases) {
        double ratio = 0;
        for (const Case &floor : cases) {
            if (floor.name == c.floorName)
                ratio = medianOf(c.runs, "open_ms") / medianOf(floor.runs, "open_ms");
        }
        std::printf("%-44s %9.0f %10.0f %9.0f %9.0f %9.0f %10.0f %9.0f %9.0f %9.0f %16s\n",
            qPrintable(c.name), medianOf(c.runs, "open_ms"), medianOf(c.runs, "after_file_ms"),
            medianOf(c.runs, "gap_ms"), maxOf(c.runs, "gap_ms"), medianOf(c.runs, "gap_cpu_ms"),
            maxOf(c.runs, "settle_gap_ms"), maxOf(c.runs, "open_peak_mib"),
            maxOf(c.runs, "peak_mib"), maxOf(c.runs, "quiet_mib"),
            c.floorName.isEmpty() ? "" : qPrintable(QString::number(ratio, 'f', 2) + u'x'));
    }
    std::printf(
        "(after_file: open_ms less the opening of the file, which the splash covers at "
        "start; open_ms, gap_ms: medians of %d runs; gap_max, settle_gap and memory: the worst "
        "run; gap_cpu: the window thread's own processor time in the longest gap, "
        "median)\n",
        rounds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QString kind;
    QString file;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--case=")))
            kind = argument.mid(7);
        else if (argument.startsWith(QLatin1String("--file=")))
            file = argument.mid(7);
    }
    if (!kind.isEmpty())
        return runCase(argc, argv, kind, file);
    // --make-book=<chapters>:<history MB>[:<tiny blocks>] --file=<path>: one book kept, to open
    // by hand; with tiny blocks, its second chapter is that many one-word paragraphs.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(QLatin1String("--make-book=")))
            continue;
        QCoreApplication application(argc, argv);
        const QString spec = argument.mid(12);
        const Book book(spec.section(u':', 1, 1).toInt(), spec.section(u':', 0, 0).toInt(),
            kParagraphsPerChapter, spec.section(u':', 2, 2).toInt());
        return QFile::copy(book.file, file) ? 0 : 1;
    }
    // --make-history-book=<versions> --file=<path>: the novel with that many versions in its
    // history, each a real edit, kept to open by hand (the program's quitting tried on it).
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(QLatin1String("--make-history-book=")))
            continue;
        QCoreApplication application(argc, argv);
        const HistoryBook book(argument.mid(20).toInt());
        return QFile::copy(book.file, file) ? 0 : 1;
    }
    return runAll(argc, argv);
}
