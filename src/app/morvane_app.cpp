#include "app/morvane_app.h"

#include "app/launcher_placeholder.h"
#include "app/project_open_curtain.h"
#include "app/workspace_placeholder.h"
#include "core/base/log.h"
#include "features/project/domain/error_text.h"

#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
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

    if (m_inputs.opener && m_inputs.creator) {
        m_launcher = std::make_unique<ProjectLauncherViewModel>(
            *m_inputs.opener, *m_inputs.creator, *m_openProgress);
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

QWidget *MorvaneApp::buildLauncher(const AppRouteState &state)
{
    LauncherPlaceholder::Actions actions;
    if (m_launcher) {
        actions.open = [this] {
            m_launcher->openProject().then(
                this, [this](std::optional<ProjectSession> session) { enterWorkspace(session); });
        };
        actions.create = [this](const QString &title, const QString &author) {
            m_launcher->createBlankProject(title, author)
                .then(this,
                    [this](std::optional<ProjectSession> session) { enterWorkspace(session); });
        };
    }
    if (m_inputs.opener) {
        actions.openRecent = [this](const RecentProject &recent) {
            QPointer<QWidget> page = m_router->currentPage();
            openRecentProject(recent).then(
                this, [this, page](QFuture<std::optional<ProjectSession>> done) {
                    try {
                        enterWorkspace(done.result());
                    } catch (...) {
                        if (auto *launcher = qobject_cast<LauncherPlaceholder *>(page.data()))
                            launcher->showError(errorText(std::current_exception()));
                    }
                });
        };
    }
    auto *page = new LauncherPlaceholder(*m_recentProjects, actions);
    if (m_launcher) {
        connect(m_launcher.get(), &ProjectLauncherViewModel::changed, page,
            [this, page] { page->showError(m_launcher->error().value_or(QString())); });
    }
    // "/?action=create" and "/?action=open" start their flow once, on arrival.
    const QString action = state.query.queryItemValue(QStringLiteral("action"));
    if (action == QLatin1String("create") && actions.create)
        QTimer::singleShot(0, page, [page] { page->startCreating(); });
    else if (action == QLatin1String("open") && actions.open)
        QTimer::singleShot(0, page, actions.open);
    return page;
}

QFuture<std::optional<ProjectSession>> MorvaneApp::openRecentProject(const RecentProject &recent)
{
    QPointer<ProjectOpenProgress> progress(m_openProgress.get());
    progress->begin(ProjectOpenIntent::open);
    QFuture<std::optional<ProjectSession>> opening;
    try {
        opening = m_inputs.opener->openRecentProject(recent);
    } catch (...) {
        opening = QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
            std::current_exception());
    }
    return opening.then(this, [progress](QFuture<std::optional<ProjectSession>> done) {
        std::optional<ProjectSession> session;
        try {
            done.waitForFinished();
            if (done.resultCount() > 0)
                session = done.result();
        } catch (...) {
            if (progress)
                progress->finish();
            throw;
        }
        if (!session && progress)
            progress->finish();
        return session;
    });
}

void MorvaneApp::enterWorkspace(const std::optional<ProjectSession> &session)
{
    if (!session)
        return;
    rememberProject(*session);
    m_router->go(kWorkspaceRoute, *session);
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
