#include "features/project/application/recent_projects_controller.h"

namespace morvane {

RecentProjectsController::RecentProjectsController(
    RecentProjectsRepository *repository, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
{ }

void RecentProjectsController::load()
{
    QList<RecentProject> projects = m_repository->load();
    m_projects = std::move(projects);
    m_loaded = true;
    emit changed();
}

void RecentProjectsController::forget(const RecentProject &recentProject)
{
    QList<RecentProject> kept;
    for (const RecentProject &project : std::as_const(m_projects)) {
        if (project.filePath() != recentProject.filePath())
            kept.append(project);
    }
    show(std::move(kept));
}

void RecentProjectsController::clear()
{
    if (m_projects.isEmpty())
        return;
    show({});
}

void RecentProjectsController::show(QList<RecentProject> projects)
{
    m_projects = std::move(projects);
    emit changed();
    m_repository->save(m_projects);
}

} // namespace morvane
