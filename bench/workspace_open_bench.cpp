// Opening a novel to a workspace the author can type in, on the author's own path: the program made
// as main() makes it (the splash, the start-up preparation over the per-user database, the main
// window, the agent settings with their keychain lookup), on the real platform (X11 under a
// private Xvfb), with the real SQLite stores of a per-user folder of its own, and the clock started
// at the author's click on the book in the launcher, sent through the X server (XTest) and timed
// from the press as the server stamped it: the project file opened, the router switching to the
// screen built with every service of the book, the chapters read and paginated, the curtain lifted
// and gone and the frame drawn that shows the text with the keyboard in it. Books of 500,000
// words in 200 chapters (with no history and with a 40 MB one: the reveal must not wait for the
// history) and of 3,000,000 words in 1,200 chapters.
//
// Every case runs in a process of its own, on two processors (MORVANE_OPEN_BENCH_CPUS changes it;
// 0 leaves them all), in an order that alternates from round to round, so that no case pays the
// others' start-up or inherits their warm caches and heap; each case once with a private D-Bus
// session bus and once with none set (where the secret-service library starts one itself).
// MORVANE_OPEN_BENCH_BUS=with or =without keeps one, and MORVANE_OPEN_BENCH_CASES=<pattern> the
// cases whose names match it. Each prints the time to the typeable workspace (and beside it, as
// revealed_ms, the moment that was once counted as typeable: the book revealed and the keyboard in
// it, while the curtain still covers it and has its fade to go),
// the longest turn of the window thread's event loop (from its wait for events returning to its
// next wait, what an outside trace of its poll calls sees) from the click until typeable and in
// the three seconds after (while the deferred loads run), and the process's peak memory. The
// longest gap is wall time, waiting for a core included; beside it, the window thread's own
// processor time within that gap. MORVANE_OPEN_BENCH_TRACE=1 prints every long gap and every event
// the window thread spent long on, with its receiver, and every long turn with its ends on the
// system's monotonic clock: a case run alone under
//   perf record -k CLOCK_MONOTONIC -e syscalls:sys_enter_poll,syscalls:sys_exit_poll
// shows the same turns from outside, between the window thread's polls.
//
// After the reveal, two moments the author reads from the screen: when the page numbers are true
// (numbers_at: every chapter counted by estimate at the reveal counted since, so no number is
// shown as a guess) and when the spell checking first published its findings in the open chapter
// (spell_at: where its underlines appear), both from the click (the launch for a start).
//
// Peak memory is given at the typeable moment (open_MiB) and once the work the open left for later
// has ended and the process is quiet (peak_MiB, the process's high-water mark: the open's whole
// peak), with what stays resident then (kept_MiB). Then, with the book open and untouched for ten
// seconds, the wake-ups a second of the window thread and of every other thread (idle_win,
// idle_oth): the caret's blinks are all the window needs.
//
// Each book is also opened as the program does at start when the book was open at its last close
// (start_with_it): the clock started at the launch, when the program is made, with the splash
// showing while the file is opened behind it (the longest gap is counted from the splash's first
// frame: before it there is no window to hold); once with the user's store of page measurements
// empty and once (reopen) as after the last close, the store filled. after_file is then the time
// from the file opened (its opening back on the window thread, as the floor's) to typeable, the
// splash's minimum time included when the file opened before it ended. The process sets its
// allocator as the program does, before any thread.
//
// Each book is opened twice over from the launcher: for the first time (the user's store of page
// measurements empty) and again, unchanged (the store filled by an opening before it, in a process
// of its own that is not timed), where only what changed is to be measured.
//
// The floor, measured the same way in the same run, from the same point: a click through the X
// server in a window on screen, then the same project file opened by the same opener, every chapter
// decoded side by side on the worker pool, and the whole text given to a plain QPlainTextEdit until
// it has painted. The ratio is the workspace's time over the floor's, both from the click; for a
// start, both from the file opened (after_file).
#include "morvane_program.h"

#include "app/launcher_book_card.h"
#include "app/morvane_app.h"
#include "app/project_launcher_screen.h"
#include "app/project_open_curtain.h"
#include "core/base/worker_pools.h"
#include "core/io/user_database.h"
#include "core/model/morvane_document.h"
#include "core/ui/frame_drawn.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/presentation/spelling_section.h"
#include "features/text_analysis/presentation/text_analysis_host.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/author_database.h"
#include "support/event_loop_turns.h"
#include "support/median_millis.h"
#include "support/novel_book.h"
#include "support/private_x_server.h"
#include "support/thread_wakeups.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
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
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

// MORVANE_OPEN_BENCH_ROUNDS changes it.
constexpr int kRounds = 3;
// A turn of the event loop is looked for this often; a longer gap is time the window was held.
constexpr int kTickMs = 4;
constexpr int kSettleMs = 3000;

// With MORVANE_OPEN_BENCH_TRACE set, every event the window thread spent longer than this on is
// printed with its type and receiver: where a long gap between turns went.
// MORVANE_OPEN_BENCH_TRACE_MS changes it, to see the shorter events a gap was made of.
const qint64 kTraceNs = [] {
    bool ok = false;
    const double ms = qEnvironmentVariable("MORVANE_OPEN_BENCH_TRACE_MS").toDouble(&ok);
    return ok && ms > 0 ? qint64(ms * 1e6) : qint64(8'000'000);
}();

// The window thread's own processor time, in nanoseconds: what a gap cost it, beside what waiting
// for a core on a busy machine added.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The window thread's page faults so far: fresh memory written for the first time.
long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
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
        const long faults = threadPageFaults();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 spent = clock.nsecsElapsed();
        if (spent > kTraceNs) {
            // A scroll area's viewport is named by the area it belongs to.
            const QObject *owner = alive ? alive->parent() : nullptr;
            std::fprintf(stderr,
                "TRACE %8.1f ms (cpu %5.1f, %ld page faults) event %d to %s \"%s\" in %s \"%s\"\n",
                double(spent) / 1e6, double(threadCpuNs() - cpu) / 1e6,
                threadPageFaults() - faults, type, className,
                alive ? qPrintable(alive->objectName()) : "",
                owner ? owner->metaObject()->className() : "",
                owner ? qPrintable(owner->objectName()) : "");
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
    timespec mono {};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    std::fprintf(stderr,
        "TRACE %8.1f ms %s at monotonic %.6f s (heap in use %.0f MiB, free in heap %.0f MiB, "
        "mapped %.0f MiB)\n",
        double(clock.nsecsElapsed()) / 1e6, step,
        double(mono.tv_sec) + double(mono.tv_nsec) / 1e9, double(heap.uordblks) / 1048576.0,
        double(heap.fordblks) / 1048576.0, double(heap.hblkhd) / 1048576.0);
}

// The longest turn of the window thread's event loop: from its wait for events returning to its
// next wait, as an outside trace of its poll calls sees it, where the loop is GLib's; elsewhere the
// longest time between two ticks of a precise timer, which misses what a turn does after the tick.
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
            if (m_trace && now - m_last > std::max<qint64>(kTraceNs, 8'000'000)) {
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
        if (m_trace)
            EventLoopTurns::traceLongerThan(std::max<qint64>(kTraceNs, 8'000'000));
        restart();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    void restart()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_longestCpu = 0;
        m_longest = 0;
        EventLoopTurns::restart();
        if (m_trace) {
            timespec mono {};
            clock_gettime(CLOCK_MONOTONIC, &mono);
            std::fprintf(stderr, "TRACE gaps counted from monotonic %.6f s\n",
                double(mono.tv_sec) + double(mono.tv_nsec) / 1e9);
        }
    }
    double longestMillis() const
    {
        if (EventLoopTurns::installed())
            return double(EventLoopTurns::longest().wallNs) / 1e6;
        return tickGapMillis();
    }
    // The window thread's own processor time within the longest gap: the rest of the gap was
    // spent waiting for a core (the machine busy with other work).
    double longestCpuMillis() const
    {
        if (EventLoopTurns::installed())
            return double(EventLoopTurns::longest().cpuNs) / 1e6;
        if (m_clock.nsecsElapsed() - m_last > m_longest)
            return double(threadCpuNs() - m_lastCpu) / 1e6;
        return double(m_longestCpu) / 1e6;
    }
    // The longest time between two ticks of the timer: what this benchmark reported as the
    // longest gap before it saw whole turns.
    double tickGapMillis() const
    {
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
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
            // Named so that the idle wake-ups leave this thread of the benchmark's out.
            pthread_setname_np(pthread_self(), "bench-memory");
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
QTimer &loopWake()
{
    static QTimer *wake = [] {
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->start(kTickMs);
        return timer;
    }();
    return *wake;
}

void turnEventLoop()
{
    loopWake();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Wake-ups a second while the book lies open and untouched, the benchmark's own clocks stopped:
// the caret's blinks are all the window needs, and nothing else has a reason to wake.
std::pair<double, double> idleWakeupsPerSecond(LoopGaps &gaps)
{
    constexpr int kIdleMs = 10000;
    gaps.stop();
    loopWake().stop();
    QEventLoop idle;
    QTimer::singleShot(kIdleMs, &idle, &QEventLoop::quit);
    const Wakeups before = wakeupsSoFar(QStringLiteral("bench-memory"));
    idle.exec();
    const Wakeups after = wakeupsSoFar(QStringLiteral("bench-memory"));
    loopWake().start(kTickMs);
    if (qEnvironmentVariableIsSet("MORVANE_OPEN_BENCH_TRACE")) {
        for (const auto &[thread, count] : after.threads) {
            const auto it = before.threads.find(thread);
            const qint64 woken = count - (it == before.threads.end() ? 0 : it->second);
            if (woken > 0)
                std::fprintf(stderr, "TRACE idle wake-ups %6lld %s\n", woken, qPrintable(thread));
        }
    }
    // The wake-up that ends the wait is the benchmark's.
    return { double(after.window - before.window - 1) * 1000.0 / kIdleMs,
        std::max<qint64>(0, after.others - before.others) * 1000.0 / kIdleMs };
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

// The author's click, sent through the X server as a mouse's is (XTest, by xdotool): the pointer
// is brought over `global` first, then the button pressed and released by a process of its own,
// while this one goes on turning its event loop. The clocks start at the press as the X server
// stamped it (its milliseconds are the system's monotonic clock, as QElapsedTimer's), so that
// whatever passed between the server and the program's handling of it is counted.
class XServerClick : public QObject
{
public:
    explicit XServerClick(QPoint global)
        : m_at(global)
    {
        QProcess::execute(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y()) });
        qApp->installEventFilter(this);
    }
    ~XServerClick() override
    {
        qApp->removeEventFilter(this);
        m_click.waitForFinished();
    }
    void press()
    {
        m_click.start(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") });
    }
    // The press on `clock`, in milliseconds (from its start); none until the program had it.
    std::optional<double> pressedAt(const QElapsedTimer &clock) const
    {
        if (!m_stamp)
            return std::nullopt;
        // The server's 32-bit milliseconds, wrapped as the monotonic clock's are.
        const quint32 started = quint32(quint64(clock.msecsSinceReference()));
        return double(qint32(*m_stamp - started));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_stamp && event->type() == QEvent::MouseButtonPress)
            m_stamp = quint32(static_cast<QMouseEvent *>(event)->timestamp());
        return false;
    }

private:
    QPoint m_at;
    QProcess m_click;
    std::optional<quint32> m_stamp;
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

// Notes when the book's file has been opened: the open's progress moves past its first stage as
// the workspace starts with the session.
class FileOpenedClock : public QObject
{
public:
    FileOpenedClock(ProjectOpenProgress &progress, const QElapsedTimer &clock)
    {
        connect(&progress, &ProjectOpenProgress::changed, this, [this, &progress, &clock] {
            if (m_openedMs < 0 && progress.isRunning()
                && progress.stage() != ProjectOpenStage::file)
                m_openedMs = double(clock.nsecsElapsed()) / 1e6;
        });
    }
    double openedMs() const { return m_openedMs; }

private:
    double m_openedMs = -1;
};

// The processor time every thread of the process has taken since it started, in seconds: what
// the opening cost the machine, the work left for after it included once the process is quiet.
double processSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// The process's processor time at the author's click (at the launch for a start): what the
// opening itself cost the machine is counted from there, whatever the program's start cost before.
double cpuAtZero = 0;

// The moments after the reveal the author reads from the screen, on `clock`, looked at on every
// turn of the loop the benchmark wakes anyway: when the page numbers are true (the last chapter
// counted by estimate at the reveal counted: no number is marked as a guess any more) and when the
// spell checking first published what it found in the open chapter (where its underlines appear).
// Neither is known before the book is revealed; a book with nothing to estimate has its numbers
// true at the reveal.
class ShownMoments : public QObject
{
public:
    ShownMoments(MorvaneProgram &program, const QElapsedTimer &clock)
        : m_program(program)
        , m_clock(clock)
    {
        connect(&loopWake(), &QTimer::timeout, this, &ShownMoments::look);
    }
    void look()
    {
        MorvaneApp *app = m_program.app();
        auto *shown = app ? qobject_cast<WorkspaceScreen *>(app->router().currentPage()) : nullptr;
        if (!shown || !shown->isRevealed())
            return;
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        if (m_numbersMs < 0 && shown->state().pagination().estimatedCounts().isEmpty())
            m_numbersMs = now;
        if (m_checker)
            return;
        for (BookSection *section : shown->state().sections().all()) {
            const auto *spelling = dynamic_cast<SpellingSection *>(section);
            TextAnalysisController *controller
                = spelling && spelling->host() ? spelling->host()->controller() : nullptr;
            if (!controller)
                continue;
            m_checker = controller;
            connect(controller, &TextAnalysisController::changed, this, [this] {
                if (m_spellingMs < 0)
                    m_spellingMs = double(m_clock.nsecsElapsed()) / 1e6;
            });
        }
    }
    void stop()
    {
        look();
        disconnect(&loopWake(), nullptr, this, nullptr);
        if (m_checker)
            disconnect(m_checker, nullptr, this, nullptr);
    }
    // None (negative) until seen.
    double numbersMs() const { return m_numbersMs; }
    double spellingMs() const { return m_spellingMs; }

private:
    MorvaneProgram &m_program;
    const QElapsedTimer &m_clock;
    QPointer<TextAnalysisController> m_checker;
    double m_numbersMs = -1;
    double m_spellingMs = -1;
};

// Runs the event loop until the workspace of `program` is typeable (the first frame drawn in
// which its text shows, the curtain gone, with the keyboard in the text), then for three seconds
// and until the process is quiet, and gives the figures counted from `clock` less `zeroMs`, the
// click or the launch on that clock. `revealed_ms` is typeable as it was once counted: the book
// revealed and the keyboard in its text, while the curtain over it has still to fade. `fileMs`
// is when the book's file had been opened, on the same clock.
QJsonObject untilTypeable(MorvaneProgram &program, const QElapsedTimer &clock, LoopGaps &gaps,
    const std::function<double()> &zeroMs, const std::function<double()> &fileMs)
{
    const auto takesKeys = [&program] {
        MorvaneApp *app = program.app();
        const auto *shown
            = app ? qobject_cast<WorkspaceScreen *>(app->router().currentPage()) : nullptr;
        const QWidget *focus = QApplication::focusWidget();
        return shown && shown->isRevealed() && focus && shown->pageEditor()
            && (focus == shown->pageEditor() || shown->pageEditor()->isAncestorOf(focus));
    };
    ShownMoments moments(program, clock);
    if (!spinUntil(takesKeys, 600000))
        qFatal("Книга не открылась");
    const double revealedMs = double(clock.nsecsElapsed()) / 1e6;
    traceStep("revealed", clock);
    // The curtain gone, and the frame drawn that shows what was under it.
    if (!spinUntil([&program] { return program.app()->curtain().fade() == 0.0; }, 600000))
        qFatal("Завеса не поднялась");
    bool drawn = false;
    nextFrameDrawn(&program.window()).andThen([&drawn] { drawn = true; });
    if (!spinUntil([&] { return drawn && takesKeys(); }, 600000))
        qFatal("Книга не показана");
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    const double gapMs = gaps.longestMillis();
    const double gapCpuMs = gaps.longestCpuMillis();
    const double tickGapMs = gaps.tickGapMillis();
    const double openPeak = memoryMiB();
    traceStep("typeable", clock);
    gaps.restart();
    spinFor(kSettleMs);
    traceStep("settled", clock);
    const double settleGapMs = gaps.longestMillis();
    const double settleTickGapMs = gaps.tickGapMillis();
    spinUntilQuiet();
    traceStep("quiet", clock);
    const double processorSeconds = processSeconds();
    const double zero = zeroMs();
    const double file = fileMs();
    if (file < 0)
        qFatal("Файл книги не открылся");
    moments.stop();
    const auto [idleWindow, idleOthers] = idleWakeupsPerSecond(gaps);
    return QJsonObject { { "open_ms", openMs - zero }, { "revealed_ms", revealedMs - zero },
        { "numbers_ms", moments.numbersMs() < 0 ? -1.0 : moments.numbersMs() - zero },
        { "numbers_late_ms", moments.numbersMs() < 0 ? -1.0 : moments.numbersMs() - revealedMs },
        { "spelling_ms", moments.spellingMs() < 0 ? -1.0 : moments.spellingMs() - zero },
        { "after_file_ms", openMs - file }, { "gap_ms", gapMs }, { "gap_cpu_ms", gapCpuMs },
        { "tick_gap_ms", tickGapMs }, { "settle_gap_ms", settleGapMs },
        { "settle_tick_gap_ms", settleTickGapMs }, { "open_peak_mib", openPeak },
        { "peak_mib", memoryMiB() }, { "quiet_mib", memoryMiB("VmRSS:") },
        { "cpu_s", processorSeconds }, { "cpu_click_s", processorSeconds - cpuAtZero },
        { "idle_window_hz", idleWindow }, { "idle_other_hz", idleOthers } };
}

// The book opened as the author opens it: the program started with the book on its shelf, the
// launcher on screen and settled, and a click on the book's card through the X server. The clock
// starts at that press, and the window's longest gap just before it, so the switch from the
// launcher to the workspace (the root state's router building the screen) is counted with
// everything after it.
QJsonObject openWorkspace(const QString &file)
{
    prepareUserDatabase(file, false);
    MorvaneProgram program;
    const auto launcherOnScreen = [&program] {
        return program.app() && program.window().isVisible()
            && qobject_cast<ProjectLauncherScreen *>(program.app()->router().currentPage());
    };
    if (!spinUntil(launcherOnScreen, 60000))
        qFatal("Нет экрана проектов");
    // What the start left for later (the menus, the agent's settings, the fonts of the cards)
    // has ended when the author reaches for the book.
    spinFor(1000);
    auto *slot = program.window().findChild<QWidget *>(QStringLiteral("recent-project-card-bench"));
    auto *card = slot ? slot->findChild<LauncherBookCard *>() : nullptr;
    if (!card)
        qFatal("Книги нет на полке");
    XServerClick click(card->mapToGlobal(card->rect().center()));
    spinFor(100);
    QElapsedTimer clock;
    LoopGaps gaps;
    const FileOpenedClock fileOpened(program.app()->openProgress(), clock);
    clock.start();
    const MemorySampler sampler(clock);
    gaps.restart();
    cpuAtZero = processSeconds();
    click.press();
    return untilTypeable(
        program, clock, gaps,
        [&click, &clock] {
            const std::optional<double> pressed = click.pressedAt(clock);
            if (!pressed)
                qFatal("Нажатие не дошло до программы");
            return *pressed;
        },
        [&fileOpened] { return fileOpened.openedMs(); });
}

// The program started with the book it had open when it was closed: the book's file opened behind
// the splash, then the splash turned into the main window with the workspace in it. The clock
// starts at the launch, as the program is made, and the longest gap once the splash is on screen
// (before it, there is no window to hold); the time after the file is counted from the file
// opened, the floor's moment too, whether or not the splash still had its minimum time to stay.
QJsonObject startWithWorkspace(const QString &file)
{
    prepareUserDatabase(file, true);
    QElapsedTimer clock;
    LoopGaps gaps;
    clock.start();
    const MemorySampler sampler(clock);
    MorvaneProgram program;
    QWidget *splash = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("morvane-splash"))
            splash = window;
    }
    if (!splash)
        qFatal("Нет заставки");
    PaintSeen splashPainted(splash);
    bool splashShown = false;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!splashShown && splashPainted.seen()) {
            splashShown = true;
            gaps.restart();
            // Seen: the watch would otherwise wake the window a thousand times a second when the
            // idle book's wake-ups are counted.
            watch.stop();
        }
    });
    watch.start(1);
    // The file is opened when the start-up's opening has come back to the window and the
    // preparation ends: the same moment the floor's clock takes, its opener's result back.
    double openedMs = -1;
    QObject::connect(&program.preparation(), &MorvaneStartupPreparation::finished, [&] {
        if (openedMs < 0)
            openedMs = double(clock.nsecsElapsed()) / 1e6;
    });
    return untilTypeable(
        program, clock, gaps, [] { return 0.0; }, [&openedMs] { return openedMs; });
}

// A plain editor given the same book from the same point: a click in a window on screen through
// the X server, the file opened, every chapter decoded, the text shown.
QJsonObject openPlainEditor(const QString &file)
{
    const std::unique_ptr<QWidget> window = drawnWindow();
    auto *open = new QPushButton(QStringLiteral("Открыть"));
    window->layout()->addWidget(open);
    spinFor(300);
    LoopGaps gaps;
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    QElapsedTimer timer;
    double unsealedMs = 0;
    std::unique_ptr<QPlainTextEdit> editor;
    std::unique_ptr<PaintSeen> painted;
    std::optional<ProjectSession> opened;
    QObject::connect(open, &QPushButton::clicked, [&] {
        opened = await(opener.open(file));
        unsealedMs = double(timer.nsecsElapsed()) / 1e6;
        const ProjectWorkspace workspace(opened->workspacePath());
        const QStringList texts
            = QtConcurrent::blockingMapped(workspace.readOrder(), [&workspace](const QString &id) {
                  QStringList paragraphs;
                  if (const std::optional<MorvaneDocument> chapter = workspace.readDocument(id)) {
                      for (const MorvaneBlock &block : chapter->blocks())
                          paragraphs.append(block.text());
                  }
                  return paragraphs.join(u'\n');
              });
        open->hide();
        editor = std::make_unique<QPlainTextEdit>();
        editor->setPlainText(texts.join(u'\n'));
        painted = std::make_unique<PaintSeen>(editor->viewport());
        window->layout()->addWidget(editor.get());
        editor->show();
        editor->setFocus();
    });
    XServerClick click(open->mapToGlobal(open->rect().center()));
    spinFor(100);
    timer.start();
    gaps.restart();
    click.press();
    if (!spinUntil([&painted] { return painted && painted->seen(); }, 600000))
        qFatal("Текст не показан");
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double gapMs = gaps.longestMillis();
    const double gapCpuMs = gaps.longestCpuMillis();
    const double tickGapMs = gaps.tickGapMillis();
    const double openPeak = memoryMiB();
    gaps.restart();
    spinFor(kSettleMs);
    const double settleGapMs = gaps.longestMillis();
    const double settleTickGapMs = gaps.tickGapMillis();
    spinUntilQuiet();
    const std::optional<double> pressed = click.pressedAt(timer);
    if (!pressed)
        qFatal("Нажатие не дошло до окна");
    QJsonObject result { { "open_ms", openMs - *pressed }, { "revealed_ms", openMs - *pressed },
        { "after_file_ms", openMs - unsealedMs }, { "gap_ms", gapMs }, { "gap_cpu_ms", gapCpuMs },
        { "tick_gap_ms", tickGapMs }, { "settle_gap_ms", settleGapMs },
        { "settle_tick_gap_ms", settleTickGapMs }, { "open_peak_mib", openPeak },
        { "peak_mib", memoryMiB() }, { "quiet_mib", memoryMiB("VmRSS:") } };
    painted.reset();
    editor.reset();
    closeFolder(opened->workspacePath());
    return result;
}

int runCase(int argc, char **argv, const QString &kind, const QString &file)
{
    // The program's own process settings (its allocator's among them), made as it makes them,
    // before any thread.
    setUpMorvaneProcess();
    TracingApplication application(argc, argv);
    if (!EventLoopTurns::install())
        std::fprintf(stderr, "ВНИМАНИЕ: ходы цикла событий не видны, промежутки меряет таймер\n");
    const auto workersStopped = qScopeGuard(&stopAllWorkers);
    setUpMorvaneApplication(application);
    const QJsonObject result = kind == QLatin1String("workspace") ? openWorkspace(file)
        : kind == QLatin1String("startup")                        ? startWithWorkspace(file)
                                                                  : openPlainEditor(file);
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    stopAllWorkers();
    return 0;
}

struct Case
{
    QString name;
    QString kind;
    QString file;
    QString floorName;
    // "with": a private session bus; "without": none set.
    QString bus;
    std::vector<QJsonObject> runs;
    // Opened once, untimed, with the same store of measurements before each timed opening.
    bool reopen = false;
};

// What every case runs under: a private X server, a private session bus for the cases with one, and
// the processors the cases are pinned to.
struct Surroundings
{
    PrivateXServer display;
    QProcess bus;
    QString busAddress;
    cpu_set_t processors {};
    int processorCount = 0;

    Surroundings()
    {
        bus.setProgram(QStringLiteral("dbus-daemon"));
        bus.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
        bus.start();
        if (bus.waitForStarted(10000) && bus.waitForReadyRead(10000))
            busAddress = QString::fromLatin1(bus.readLine().trimmed());
        const int wanted = qEnvironmentVariableIsSet("MORVANE_OPEN_BENCH_CPUS")
            ? qEnvironmentVariableIntValue("MORVANE_OPEN_BENCH_CPUS")
            : 2;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        CPU_ZERO(&processors);
        for (int cpu = 0; cpu < CPU_SETSIZE && (wanted <= 0 || processorCount < wanted); ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &processors);
                ++processorCount;
            }
        }
    }
    ~Surroundings()
    {
        bus.terminate();
        if (!bus.waitForFinished(5000))
            bus.kill();
    }
};

QJsonObject runChild(
    const QString &program, const Case &c, const QString &cacheFolder, Surroundings &around)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A user of its own: the per-user database, the keyring's files and the runtime folder (where
    // a session bus could otherwise be found) are the case's alone.
    const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder);
    around.display.apply(environment);
    if (c.bus == QLatin1String("with"))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), around.busAddress);
    else
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(environment);
    const cpu_set_t processors = around.processors;
    const bool pin = around.processorCount > 0;
    child.setChildProcessModifier([processors, pin] {
        if (pin)
            sched_setaffinity(0, sizeof processors, &processors);
    });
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
    Surroundings around;
    // MORVANE_OPEN_BENCH_BOOKS: the books to open, as chapters:history MB (2,500 words a chapter).
    const QString asked
        = qEnvironmentVariable("MORVANE_OPEN_BENCH_BOOKS", QStringLiteral("200:0,200:40,1200:0"));
    QStringList buses
        = qEnvironmentVariable("MORVANE_OPEN_BENCH_BUS", QStringLiteral("with,without"))
              .split(u',', Qt::SkipEmptyParts);
    if (around.busAddress.isEmpty() && buses.removeAll(QStringLiteral("with")) > 0)
        std::fprintf(stderr, "ВНИМАНИЕ: dbus-daemon не запустился, замеры только без шины\n");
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
            cases.push_back({ floorName, QStringLiteral("floor"), books.back()->file, {},
                QStringLiteral("without"), {} });
        }
        for (const QString &bus : std::as_const(buses)) {
            const QString prefix = words + QStringLiteral("/history_%1MB/").arg(history)
                + (bus == QLatin1String("with") ? QStringLiteral("bus/")
                                                : QStringLiteral("no_bus/"));
            for (const bool reopen : { false, true }) {
                cases.push_back({ prefix
                        + (reopen ? QStringLiteral("reopen") : QStringLiteral("first")),
                    QStringLiteral("workspace"), books.back()->file, floorName, bus, {}, reopen });
            }
            for (const bool reopen : { false, true }) {
                cases.push_back({ prefix + QStringLiteral("start_with_it")
                        + (reopen ? QStringLiteral("/reopen") : QString()),
                    QStringLiteral("startup"), books.back()->file, floorName, bus, {}, reopen });
            }
        }
    }
    // MORVANE_OPEN_BENCH_CASES: a pattern the names of the cases to run match; the floors always
    // run, for the ratio.
    if (const QString only = qEnvironmentVariable("MORVANE_OPEN_BENCH_CASES"); !only.isEmpty()) {
        const QRegularExpression pattern(only);
        std::erase_if(cases, [&pattern](const Case &c) {
            return c.kind != QLatin1String("floor") && !pattern.match(c.name).hasMatch();
        });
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
                runChild(program, *c, cache.path(), around);
            c->runs.push_back(runChild(program, *c, cache.path(), around));
        }
    }
    std::printf(
        "on %s, %d processors\n", qPrintable(around.display.display()), around.processorCount);
    std::printf("%-46s %9s %11s %10s %10s %9s %10s %9s %9s %9s %10s %9s %11s %9s %9s %9s %7s %7s "
                "%8s %8s %16s\n",
        "case", "open_ms", "revealed_ms", "numbers_at", "numb_late", "spell_at", "after_file",
        "gap_ms", "gap_max", "gap_cpu", "settle_gap", "tick_max", "settle_tick",
        "open_MiB", "peak_MiB", "kept_MiB", "cpu_s", "cpu_clk", "idle_win", "idle_oth",
        "vs_plain_editor");
    for (const Case &c : cases) {
        double ratio = 0;
        for (const Case &floor : cases) {
            if (floor.name != c.floorName)
                continue;
            ratio = c.kind == QLatin1String("startup")
                ? medianOf(c.runs, "after_file_ms") / medianOf(floor.runs, "after_file_ms")
                : medianOf(c.runs, "open_ms") / medianOf(floor.runs, "open_ms");
        }
        const bool workspace = c.kind != QLatin1String("floor");
        std::printf(
            "%-46s %9.0f %11.0f %10s %10s %9s %10.0f %9.0f %9.0f %9.0f %10.0f %9.0f %11.0f %9.0f "
            "%9.0f %9.0f %7s "
            "%7s %8s %8s %16s\n",
            qPrintable(c.name), medianOf(c.runs, "open_ms"), medianOf(c.runs, "revealed_ms"),
            workspace ? qPrintable(QString::number(medianOf(c.runs, "numbers_ms"), 'f', 0)) : "",
            workspace ? qPrintable(QString::number(maxOf(c.runs, "numbers_late_ms"), 'f', 0)) : "",
            workspace ? qPrintable(QString::number(medianOf(c.runs, "spelling_ms"), 'f', 0)) : "",
            medianOf(c.runs, "after_file_ms"), medianOf(c.runs, "gap_ms"), maxOf(c.runs, "gap_ms"),
            medianOf(c.runs, "gap_cpu_ms"), maxOf(c.runs, "settle_gap_ms"),
            maxOf(c.runs, "tick_gap_ms"), maxOf(c.runs, "settle_tick_gap_ms"),
            maxOf(c.runs, "open_peak_mib"), maxOf(c.runs, "peak_mib"), maxOf(c.runs, "quiet_mib"),
            workspace ? qPrintable(QString::number(medianOf(c.runs, "cpu_s"), 'f', 2)) : "",
            workspace ? qPrintable(QString::number(medianOf(c.runs, "cpu_click_s"), 'f', 2)) : "",
            workspace ? qPrintable(QString::number(maxOf(c.runs, "idle_window_hz"), 'f', 1)) : "",
            workspace ? qPrintable(QString::number(maxOf(c.runs, "idle_other_hz"), 'f', 1)) : "",
            c.floorName.isEmpty() ? "" : qPrintable(QString::number(ratio, 'f', 2) + u'x'));
    }
    std::printf(
        "(open_ms: typeable, the first frame drawn with the text shown (the curtain gone) and the "
        "keyboard in it, from the click's press as the X server stamped it, or from the launch for "
        "start_with_it; revealed_ms: typeable as it was counted before, the book revealed and the "
        "keyboard in it, the curtain still to fade (the floor's: its text shown); numbers_at: the "
        "page numbers true, the last chapter counted by estimate at the reveal counted, median; "
        "numb_late: numbers_at less revealed_ms, the worst run; spell_at: the spell checking's "
        "first findings of the open chapter published (its underlines' moment), median; "
        "after_file: "
        "open_ms less the opening of the file, for every case and the floor from the opener's "
        "result "
        "back on the window thread; gap_ms: the window thread's longest gap from the click (or the "
        "splash's first frame) to typeable; settle_gap: in the %d s after; open_ms, revealed_ms, "
        "after_file, gap_ms: medians of %d runs; gap_max, settle_gap and memory: the worst run; "
        "a gap is a turn of the window thread's event loop, from its wait for events returning to "
        "its next wait; tick_max, settle_tick: the worst run's longest time between two ticks of "
        "a %d ms timer instead, which cuts a turn where the timer is handled inside it; "
        "gap_cpu: the window thread's own processor time in the longest gap, median; idle_win, "
        "idle_oth: wake-ups a second of the window thread and of all the others over ten seconds "
        "with the book open and untouched, the worst run; cpu_s: the processor time of all the "
        "process's threads from its start until it is quiet after the open, median; cpu_clk: the "
        "same from the click (the launch for start_with_it), median; "
        "vs_plain_editor: open_ms over the "
        "floor's, for start_with_it after_file over the floor's)\n",
        kSettleMs / 1000, rounds, kTickMs);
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
