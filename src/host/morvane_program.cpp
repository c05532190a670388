#include "morvane_program.h"

#include "main_window_setup.h"

#include "app/morvane_app.h"
#include "app/morvane_splash_status.h"
#include "core/base/background.h"
#include "core/base/local_time_zone.h"
#include "core/base/log.h"
#include "core/base/memory_reuse.h"
#include "core/base/worker_pools.h"
#include "core/ui/frame_drawn.h"
#include "core/ui/keyboard_focus_ring.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/qt_russian_translation.h"
#include "core/ui/text_keeps_keyboard.h"
#include "core/ui/window_surface_ahead.h"
#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/project/presentation/default_project_flows.h"
#include "features/updates/domain/release_notes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTimer>

#include <QMimeData>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane {
namespace {

// How long a clipboard manager has to say it has the text once it has taken it; one that never
// takes it is left to Qt's own bound of five seconds, and this much after that ends the process.
constexpr std::chrono::milliseconds kClipboardAnswerLimit { 1000 };
constexpr std::chrono::milliseconds kClipboardTakeLimit { 6000 };
// A splash the platform never draws holds the preparation back no longer than this, well inside
// the splash's minimum time.
constexpr std::chrono::milliseconds kSplashPaintPatience { 500 };

// Whether the clipboard manager has taken the text, told from the window thread as Qt hands it
// the data to the thread that bounds the hand-over.
struct ClipboardTaken
{
    std::mutex mutex;
    std::condition_variable told;
    bool taken = false;
    // Readers of the program's own, as the data is put on the clipboard, take nothing.
    bool armed = false;
};

// The clipboard's data as it was, telling when a reader takes any of it: at the quit that reader
// is the clipboard manager.
class WatchedMimeData : public QMimeData
{
public:
    WatchedMimeData(const QMimeData &data, std::shared_ptr<ClipboardTaken> taken)
        : m_taken(std::move(taken))
    {
        const QStringList formats = data.formats();
        for (const QString &format : formats)
            setData(format, data.data(format));
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        {
            const std::lock_guard lock(m_taken->mutex);
            m_taken->taken = m_taken->armed;
        }
        m_taken->told.notify_all();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<ClipboardTaken> m_taken;
};

MorvaneStartupFactories startupFactories(QMainWindow &window)
{
    MorvaneStartupFactories factories = MorvaneStartupFactories::defaults();
    // The open dialog, when a recent file has to be found again, belongs to the main window.
    factories.opener = [&window] {
        return std::unique_ptr<ProjectOpenCoordinator>(createDefaultProjectOpener(&window));
    };
    return factories;
}

} // namespace

void setUpMorvaneProcess()
{
    keepCryptoThroughExit();
    keepLargeBuffersForReuse();
    pinLocalTimeZone();
}

void setUpMorvaneApplication(QApplication &application)
{
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Морвейн"));
    QApplication::setQuitOnLastWindowClosed(true);
    theme::applyLightLook(application);
    installKeyboardFocusRing(application);
    installTextKeepsTheKeyboard(application);
    installQtRussianTranslation(application);
    // Working folders of runs that were killed hold decrypted books that nobody will use again.
    runWorker(QStringLiteral("morvane-leftovers"),
        [temp = QDir::tempPath()] { WorkingFolderMarks::removeAbandoned(temp); });
}

void endMorvaneProcess(QApplication &application, MorvaneProgram &program, int code)
{
    if (MorvaneApp *app = program.app())
        app->closeBookLeftOpen();
    QElapsedTimer stopping;
    stopping.start();
    stopAllWorkers();
    qCInfo(lcApp).noquote()
        << QStringLiteral("Выход: работа фоном остановлена за %1 мс").arg(stopping.elapsed());
    // Text the author copied outlives the program: the application object alone goes, and with
    // it the window system's connection; as that closes, Qt hands the clipboard to the desktop's
    // clipboard manager and waits for the manager to take it. The windows only lose their
    // native part; the program's objects stay as they are, since the process ends right after
    // without returning. A program that holds no clipboard ends without it.
    // A manager that takes the text but never says so (xfce4-clipman is one) would hold Qt for its
    // five seconds: the process ends a second after the manager took the text. A manager kept
    // waiting by a busy machine is waited for until it takes it (Qt gives up on one that never
    // does): until then the text is nowhere but here.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard()) {
        QElapsedTimer leaving;
        leaving.start();
        auto taken = std::make_shared<ClipboardTaken>();
        if (const QMimeData *data = clipboard->mimeData())
            clipboard->setMimeData(new WatchedMimeData(*data, taken));
        taken->armed = true;
        std::thread([code, taken] {
            std::unique_lock lock(taken->mutex);
            const auto tookIt = [&] { return taken->taken; };
            // Said once the manager is late, so that one can tell from the log (and a test from
            // the output) that the quit went on waiting for it.
            if (!taken->told.wait_for(lock, kClipboardAnswerLimit, tookIt)) {
                lock.unlock();
                qCInfo(lcApp).noquote()
                    << QStringLiteral("Выход: менеджер буфера обмена медлит, ждём его");
                std::fflush(nullptr);
                lock.lock();
                taken->told.wait_for(lock, kClipboardTakeLimit - kClipboardAnswerLimit, tookIt);
            }
            if (taken->taken)
                taken->told.wait_for(lock, kClipboardAnswerLimit, [] { return false; });
            qCInfo(lcApp).noquote() << (taken->taken
                    ? QStringLiteral("Выход: менеджер буфера обмена не ответил вовремя")
                    : QStringLiteral("Выход: менеджер буфера обмена не взял текст"));
            std::fflush(nullptr);
            std::_Exit(code);
        }).detach();
        application.~QApplication();
        qCInfo(lcApp).noquote()
            << QStringLiteral("Выход: буфер обмена передан за %1 мс").arg(leaving.elapsed());
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

MorvaneProgram::MorvaneProgram()
    : m_splash(morvaneSplashStatus())
    , m_updaterAdapter(kAppVersion, kAppBuild)
    , m_updater(m_updaterAdapter, updateFeedUrlFromEnvironment())
    , m_repository(createDefaultProjectRepository())
    , m_preparation(startupFactories(m_window), morvaneSplashStatus())
    , m_gate([this] { reveal(); })
{
    m_splash.centre();
    m_splash.show();
    setUpMainWindow(m_window);
    QObject::connect(&m_preparation, &MorvaneStartupPreparation::finished, &m_gate,
        &SplashGate::preparationFinished);
    // The preparation (the user's database opened, its driver loaded, the book's opening
    // started) starts once the splash is drawn, in a turn after the one that drew it: the display
    // server exposes the splash whenever it likes, and the two in one turn held the window thread
    // for more than two frames. The reveal waits on the splash's minimum time, not on this.
    // The splash is up for a while yet: the window's first frame finds its surface made, made in
    // turns after the preparation's.
    turnAfterNextPaint(&m_splash, kSplashPaintPatience).andThen([this] {
        m_preparation.start();
        (void)readyWindowSurfaceAhead(m_window);
        // The menu bar itself (its style, the pictures of its buttons) is made while the splash
        // waits, in a turn of its own: the application later fills it in the turns before the
        // show, each short.
        nextWindowTurn(&m_window).andThen([this] { (void)m_window.menuBar(); });
    });
}

MorvaneProgram::~MorvaneProgram() = default;

void MorvaneProgram::reveal()
{
    m_startup = m_preparation.takeResult();
    if (!m_startup.opener)
        m_startup.opener = createDefaultProjectOpener(&m_window);
    m_creator = createDefaultProjectCreationCoordinator(&m_window);
    MorvaneAppInputs inputs;
    inputs.recentProjects = m_startup.recentProjects.get();
    inputs.currentProjectStore = m_startup.currentProjectStore.get();
    inputs.opener = m_startup.opener.get();
    inputs.creator = m_creator.get();
    inputs.repository = m_repository.get();
    inputs.initialSession = m_startup.session;
    inputs.initialNotice = m_startup.notice;
    inputs.initialLocation = m_startup.session ? kWorkspaceRoute : kLauncherRoute;
    inputs.updater = &m_updater;
    // The splash is up: the window shows once all of it is made, in turns of their own.
    inputs.firstScreenInNextTurn = true;
    inputs.agentSettings = [] {
        return std::unique_ptr<AgentSettingsRepository>(createDefaultAgentSettingsRepository());
    };
    m_app = std::make_unique<MorvaneApp>(m_window, std::move(inputs));
    // The window appears with its first screen built and its menus; the splash goes only after,
    // so that the application never has no window.
    m_app->showWindow([this] {
        m_splash.close();
        morvaneSplashStatus().setText(std::nullopt);
    });
    QTimer::singleShot(kUpdaterStartDelay, &m_updater, [this] { m_updater.start(); });
}

} // namespace morvane
