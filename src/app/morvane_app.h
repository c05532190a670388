// The root of the application in the main window: it owns what lives as long as the application
// (command registry, title bar state, open progress, recent projects, the router), dresses the
// window with the title bar and the menu bar, switches between the launcher ("/") and the
// workspace ("/workspace"), and wraps every screen in the open curtain.
#pragma once

#include "app/app_commands.h"
#include "app/app_router.h"
#include "app/idle_memory_give_back.h"
#include "app/morvane_window_title_controller.h"
#include "app/window_manager_actions.h"
#include "features/project/application/current_project_store.h"
#include "features/project/application/project_creation_coordinator.h"
#include "features/project/application/project_launcher_view_model.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/application/recent_projects_repository.h"
#include "features/project/domain/project_session.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

class QMainWindow;
class QStackedWidget;
class QTimer;

namespace morvane {

class AgentSettingsRepository;
class AppUpdater;
class PdfExportService;
class WordImportExportService;
class ProjectRepository;
class ProjectOpenCurtain;
class WorkspaceController;

// What start-up hands over; the stores stay owned by start-up.
struct MorvaneAppInputs
{
    QString initialLocation = kLauncherRoute;
    // The project reopened by start-up, if any.
    std::optional<ProjectSession> initialSession;
    // Why start-up did not reopen the last project; the first launcher shows it.
    std::optional<QString> initialNotice;
    RecentProjectsRepository *recentProjects = nullptr;
    CurrentProjectStore *currentProjectStore = nullptr;
    // Absent when start-up could not make them; the launcher's actions stay disabled then.
    ProjectOpenCoordinator *opener = nullptr;
    ProjectCreationCoordinator *creator = nullptr;
    // Not owned; without it the book's settings cannot be edited.
    ProjectRepository *repository = nullptr;
    // Not owned; without it the about sheet says updates cannot be checked.
    AppUpdater *updater = nullptr;
    // Makes the author's agent settings once, at start; may throw. Without it the agent
    // settings cannot be opened and the agent does not start.
    std::function<std::unique_ptr<AgentSettingsRepository>()> agentSettings;
    // The first screen is built in the turn after the application's own rather than in it: a
    // book's screen is as long to build as all the rest. Until then router().currentPage() is
    // null. For a window shown later; one shown now would have nothing to show in between.
    bool firstScreenInNextTurn = false;
};

class MorvaneApp : public QObject
{
    Q_OBJECT

public:
    // Puts its content into `window` (as the central widget) and shows the initial route (in the
    // next turn of the event loop when asked to); the menu bar follows in the turn after.
    MorvaneApp(QMainWindow &window, MorvaneAppInputs inputs, QObject *parent = nullptr);
    ~MorvaneApp() override;

    // Shows the window once it is whole, with its menu bar and every part of its first screen (a
    // book's structure behind the curtain): the first frame has them all, and the menus'
    // shortcuts work from the first moment the author can type. `shown` runs right after
    // the window appears (at once when the menu bar is already there).
    void showWindow(std::function<void()> shown = {});

    AppCommands &commands() { return *m_commands; }
    MorvaneWindowTitleController &titleController() { return *m_titleController; }
    AppRouter &router() { return *m_router; }
    ProjectOpenProgress &openProgress() { return *m_openProgress; }
    RecentProjectsController &recentProjects() { return *m_recentProjects; }
    AgentSettingsRepository *agentSettings() const { return m_agentSettings.get(); }
    ProjectOpenCurtain &curtain() { return *m_curtain; }
    // The chapter last selected in a workspace, kept from book to book.
    WorkspaceController &workspaceController() { return *m_workspaceController; }
    // What gives a closed book's memory back to the system.
    IdleMemoryGiveBack &memoryGiveBack() { return *m_memoryGiveBack; }

    // Puts an opened or created project first on the shelf and stores it as the current project,
    // both written away from the window; an open book is remembered once it is on screen. Neither
    // failure reaches the caller, it is logged: the author can go on working either way.
    void rememberProject(const ProjectSession &session);
    // Only the shelf: the project is not made the one to reopen at the next start.
    void rememberOnShelf(const ProjectSession &session);
    // The project was closed: the next start shows the launcher.
    void forgetCurrentProject();
    // Opens a shelf entry under the curtain. A failure (or a cancelled dialog) lifts the curtain
    // and reaches the caller; a session leaves it up for the workspace to lift.
    QFuture<std::optional<ProjectSession>> openRecentProject(const RecentProject &recent);

    // For an event loop that ended without the quit's own closing of the book (which closes it
    // before the loop ends): closes the open book's working folder in a loop of its own, once
    // every operation on it has ended. Nothing when no book is open.
    void closeBookLeftOpen();

signals:
    // The window asked for by showWindow was put on screen.
    void windowShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLauncher(const AppRouteState &state);
    QWidget *buildWorkspace(const AppRouteState &state);
    void onRouteChanged();
    // Opens the settings sheet for the book shown in `page` and saves what the author chose;
    // `current` follows the saved values, so that the next opening shows them.
    QFuture<void> editProjectSettings(QWidget *page, std::shared_ptr<ProjectSession> current);
    // The about sheet; `checkAtOnce` starts its update check as it opens.
    QFuture<void> showAbout(bool checkAtOnce);
    // The agent settings sheet; a failed load or save is told in a notice.
    QFuture<void> openAgentSettings();
    // A key that an earlier run saved and the secret service never confirmed is told of once.
    QFuture<void> tellOfUnconfirmedAgentKey();
    // Binds the screen's menu commands under the page, until the page goes.
    void bindScreen(QWidget *page, AppCommandHandler create, AppCommandHandler open,
        AppScreenHandlers handlers = {});
    // Shows the workspace of a project the launcher has just opened or created.
    void enterWorkspace(const std::optional<ProjectSession> &session);
    // Builds the menu bar, then measures it, then lays the window out, then draws the bars once
    // off screen, then
    // shows the window when it was asked to be shown and its first screen is whole: each step a
    // turn of the event loop of its own.
    void dressWindow();
    // The screen the window shows first has all its parts in place (a book's screen builds its
    // structure in turns after its own).
    bool firstScreenIsWhole() const;
    // The quit's end, once the book's last save has ended: its working folder is closed (the
    // book's lock released, the folder removed, or kept when its last packing failed), and then
    // the event loop ends. Nothing else is waited for or taken apart. The window is closed between
    // two of its frames, which on Wayland waits for the compositor's answer to its last one.
    void quitAfterLastSave();
    // The working folder closed and the loop ended, once the window has closed.
    void leaveClosedWindow();
    // Starts `write` and logs its failure after `what`.
    void logIfFailed(const std::function<QFuture<void>()> &write, const QString &what);

    QMainWindow &m_window;
    MorvaneAppInputs m_inputs;
    // The working folder of the book on screen, removed when the book is closed or at quit.
    QString m_openWorkingFolder;
    // The window closes only after the open book's final save; when a close after a failed one
    // fails to save again, the author is asked whether to quit (the working folder then stays).
    bool m_closeSaved = false;
    // From the close that began the quit, for the log.
    QElapsedTimer m_sinceQuitAsked;
    bool m_closeSaveFailed = false;
    bool m_closeSaving = false;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<MorvaneWindowTitleController> m_titleController;
    std::unique_ptr<WindowManagerActions> m_windowActions;
    std::unique_ptr<ProjectOpenProgress> m_openProgress;
    std::unique_ptr<RecentProjectsController> m_recentProjects;
    std::unique_ptr<ProjectLauncherViewModel> m_launcher;
    std::unique_ptr<WordImportExportService> m_wordService;
    std::unique_ptr<PdfExportService> m_pdfService;
    std::unique_ptr<AgentSettingsRepository> m_agentSettings;
    std::unique_ptr<WorkspaceController> m_workspaceController;
    std::unique_ptr<IdleMemoryGiveBack> m_memoryGiveBack;
    // Why there are no agent settings, when making them failed.
    QString m_agentSettingsError;
    QStackedWidget *m_stack = nullptr;
    ProjectOpenCurtain *m_curtain = nullptr;
    // How far the window is dressed; what to do once the window is shown, while it is not.
    enum class Dressing { bare, menus, measured, laidOut, dressed };
    Dressing m_dressing = Dressing::bare;
    std::function<void()> m_showWhenDressed;
    // Running while a dressed window waits for its screen to be whole; once it ran out, the
    // window is shown without waiting.
    QTimer *m_screenPatience = nullptr;
    bool m_screenWaitOver = false;
    std::unique_ptr<AppRouter> m_router;
};

} // namespace morvane
