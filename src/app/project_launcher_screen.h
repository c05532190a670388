// The screen of "/": the sidebar with the create and open actions, and either the shelf of
// recent projects or the templates. It orders the steps of creating and opening, shows their
// outcome as notices and hands an opened project to the workspace.
#pragma once

#include "app/new_project_sheet.h"
#include "features/project/domain/project_session.h"
#include "features/project/domain/recent_project.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace morvane {

class AppCommands;
class FlowLayout;
class LauncherBookCard;
class ProjectLauncherViewModel;
class RecentProjectsController;

enum class ProjectLauncherAction { none, createProject, openProject };

enum class LauncherSection { recent, templates };

// "Одна запись исчезнет с полки недавних." or "Записи (3) исчезнут с полки недавних.".
QString clearRecentsDescription(int count);

class ProjectLauncherScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactWidth = 1120;

    struct Inputs
    {
        // Not owned; without it creating and opening are unavailable.
        ProjectLauncherViewModel *viewModel = nullptr;
        RecentProjectsController *recentProjects = nullptr;
        // Not owned; the screen binds create and open while it lives.
        AppCommands *commands = nullptr;
        ProjectLauncherAction initialAction = ProjectLauncherAction::none;
        // Told to the author once the screen is up (why a book did not open).
        std::optional<QString> initialNotice;
        // Opens a shelf entry; a failure reaches the screen as the future's exception.
        std::function<QFuture<std::optional<ProjectSession>>(const RecentProject &)> openRecent;
        // Remembers the project and shows the workspace.
        std::function<void(const ProjectSession &)> goToWorkspace;
        // Shows the file's folder; throws when it cannot.
        std::function<void(const QString &filePath)> revealInFolder;
    };

    explicit ProjectLauncherScreen(Inputs inputs, QWidget *parent = nullptr);
    ~ProjectLauncherScreen() override;

    LauncherSection section() const { return m_section; }
    bool isCompact() const { return width() < kCompactWidth; }

    void openCreateDialog();
    void openExistingProject();
    void openRecent(const RecentProject &recent);
    void revealRecent(const RecentProject &recent);
    void forgetRecent(const RecentProject &recent);
    void clearRecents();
    void selectSection(LauncherSection section);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildRecentPane();
    QWidget *buildTemplatesPane();
    void applyLandingRule();
    void showSection(LauncherSection section);
    void rebuildShelf();
    void showRecentMenu(LauncherBookCard *card, const RecentProject &recent, QPoint position);
    void goToWorkspace(const std::optional<ProjectSession> &session);
    void showNotice(const QString &text);
    // Tells the author when the shelf's save, on its way, fails.
    void noticeIfFailed(const QFuture<void> &saved);
    void updateBusy();
    void applyCompactness();
    void bindCommands();
    void openCreateSheet(const NewProjectDetails &initial);
    void createProject(const std::optional<NewProjectDetails> &details);

    Inputs m_inputs;
    LauncherSection m_section = LauncherSection::templates;
    bool m_sectionSettled = false;
    QMetaObject::Connection m_landingWatch;
    bool m_compactApplied = false;

    QFrame *m_surface = nullptr;
    QWidget *m_sidebar = nullptr;
    QStackedWidget *m_panes = nullptr;
    QWidget *m_recentPane = nullptr;
    QWidget *m_templatesPane = nullptr;
    QPushButton *m_recentDestination = nullptr;
    QPushButton *m_templatesDestination = nullptr;
    QLabel *m_recentTitle = nullptr;
    QPushButton *m_clearButton = nullptr;
    QWidget *m_emptyState = nullptr;
    QWidget *m_grid = nullptr;
    FlowLayout *m_gridLayout = nullptr;
    QWidget *m_busyLayer = nullptr;
};

} // namespace morvane
