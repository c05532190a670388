#include "app/morvane_app.h"

#include "app/launcher_placeholder.h"
#include "app/project_open_curtain.h"
#include "app/workspace_placeholder.h"
#include "core/base/log.h"
#include "features/project/domain/error_text.h"

#include <QMainWindow>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace morvane {

MorvaneApp::MorvaneApp(QMainWindow &window, MorvaneAppInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_openProgress(std::make_unique<ProjectOpenProgress>())
{
    m_recentProjects = std::make_unique<RecentProjectsController>(m_inputs.recentProjects);
    try {
        m_recentProjects->load();
    } catch (...) {
        qCWarning(lcProject).noquote() << QStringLiteral("Не удалось прочитать недавние проекты: ")
                + errorText(std::current_exception());
    }

    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("morvane-root"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget;
    m_curtain = new ProjectOpenCurtain(m_openProgress.get(), m_stack);
    column->addWidget(m_curtain, 1);
    window.setCentralWidget(root);

    m_router = std::make_unique<AppRouter>(m_stack);
    m_router->addRoute(
        kLauncherRoute, [this](const AppRouteState &state) { return buildLauncher(state); });
    m_router->addRoute(
        kWorkspaceRoute, [this](const AppRouteState &state) { return buildWorkspace(state); });
    connect(m_router.get(), &AppRouter::routeChanged, this, &MorvaneApp::onRouteChanged);
    m_router->go(m_inputs.initialLocation);
    if (m_inputs.initialSession)
        rememberProject(*m_inputs.initialSession);
}

MorvaneApp::~MorvaneApp()
{
    disconnect(m_router.get(), nullptr, this, nullptr);
}

QWidget *MorvaneApp::buildLauncher(const AppRouteState &)
{
    return new LauncherPlaceholder(*m_recentProjects, {});
}

QWidget *MorvaneApp::buildWorkspace(const AppRouteState &state)
{
    std::optional<ProjectSession> session = m_inputs.initialSession;
    if (const auto *given = std::any_cast<ProjectSession>(&state.extra))
        session = *given;
    return new WorkspacePlaceholder(std::move(session), *m_openProgress, [this] {
        forgetCurrentProject();
        m_router->go(kLauncherRoute);
    });
}

void MorvaneApp::rememberProject(const ProjectSession &session)
{
    try {
        m_recentProjects->remember(session);
    } catch (...) {
        qCWarning(lcProject).noquote() << QStringLiteral("Не удалось сохранить недавние проекты: ")
                + errorText(std::current_exception());
    }
    try {
        m_inputs.currentProjectStore->save(session.filePath());
    } catch (...) {
        qCWarning(lcProject).noquote() << QStringLiteral("Не удалось запомнить текущий проект: ")
                + errorText(std::current_exception());
    }
}

void MorvaneApp::forgetCurrentProject()
{
    try {
        m_inputs.currentProjectStore->clear();
    } catch (...) {
        qCWarning(lcProject).noquote() << QStringLiteral("Не удалось забыть текущий проект: ")
                + errorText(std::current_exception());
    }
}

void MorvaneApp::onRouteChanged() { }

} // namespace morvane
