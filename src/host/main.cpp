// The Morvane program: the application object, the light look, the splash while start-up
// prepares, then the main window with the application in it.
#include "main_window_setup.h"

#include "app/morvane_app.h"
#include "app/morvane_splash_screen.h"
#include "app/morvane_splash_status.h"
#include "app/morvane_startup.h"
#include "app/splash_gate.h"
#include "core/base/background.h"
#include "core/base/local_time_zone.h"
#include "core/base/memory_reuse.h"
#include "core/base/worker_pools.h"
#include "core/ui/keyboard_focus_ring.h"
#include "core/ui/text_keeps_keyboard.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/qt_russian_translation.h"
#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/project/presentation/default_project_flows.h"
#include "features/updates/application/app_updater.h"
#include "features/updates/domain/release_notes.h"
#include "features/updates/infrastructure/network_updater_adapter.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTimer>

int main(int argc, char *argv[])
{
    using namespace morvane;

    keepCryptoThroughExit();
    keepLargeBuffersForReuse();
    pinLocalTimeZone();
    QApplication application(argc, argv);
    // Declared right after the application, so that it goes last but one: what the window's and
    // the stores' going started is waited for while the shared pool, which goes with the
    // application, is still there for whatever a finishing worker hands on.
    const auto workersStopped = qScopeGuard(&stopAllWorkers);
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

    MorvaneSplashScreen splash(morvaneSplashStatus());
    splash.centre();
    splash.show();

    // Declared in this order so that the application goes before its window, and the window
    // before the stores the application was given.
    // The updater lives as long as the process; it is started a while after launch, so that
    // the first minutes belong to the book.
    NetworkUpdaterAdapter updaterAdapter(kAppVersion, kAppBuild);
    AppUpdater updater(updaterAdapter, updateFeedUrlFromEnvironment());
    MorvaneStartup startup;
    QMainWindow window;
    setUpMainWindow(window);
    std::unique_ptr<ProjectCreationCoordinator> creator;
    std::unique_ptr<LocalProjectRepository> repository = createDefaultProjectRepository();
    std::unique_ptr<MorvaneApp> app;

    MorvaneStartupFactories factories = MorvaneStartupFactories::defaults();
    // The open dialog, when a recent file has to be found again, belongs to the main window.
    factories.opener = [&window] {
        return std::unique_ptr<ProjectOpenCoordinator>(createDefaultProjectOpener(&window));
    };
    MorvaneStartupPreparation preparation(std::move(factories), morvaneSplashStatus());
    SplashGate gate([&] {
        startup = preparation.takeResult();
        if (!startup.opener)
            startup.opener = createDefaultProjectOpener(&window);
        creator = createDefaultProjectCreationCoordinator(&window);
        MorvaneAppInputs inputs;
        inputs.recentProjects = startup.recentProjects.get();
        inputs.currentProjectStore = startup.currentProjectStore.get();
        inputs.opener = startup.opener.get();
        inputs.creator = creator.get();
        inputs.repository = repository.get();
        inputs.initialSession = startup.session;
        inputs.initialNotice = startup.notice;
        inputs.initialLocation = startup.session ? kWorkspaceRoute : kLauncherRoute;
        inputs.updater = &updater;
        inputs.agentSettings = [] {
            return std::unique_ptr<AgentSettingsRepository>(createDefaultAgentSettingsRepository());
        };
        app = std::make_unique<MorvaneApp>(window, std::move(inputs));
        // The window appears with its first screen built and its menus; the splash goes only
        // after, so that the application never has no window.
        app->showWindow([&splash] { splash.close(); });
        QTimer::singleShot(kUpdaterStartDelay, &updater, [&updater] { updater.start(); });
    });
    QObject::connect(&preparation, &MorvaneStartupPreparation::finished, &gate,
        &SplashGate::preparationFinished);
    // The preparation starts once the splash is on screen.
    QTimer::singleShot(0, &preparation, &MorvaneStartupPreparation::start);

    const int code = application.exec();
    // A packing still running finishes before the objects it reports to are gone, its file
    // write whole; a history count stops at its next snapshot.
    stopAllWorkers();
    return code;
}
