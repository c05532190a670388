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

void RecentProjectsController::remember(const ProjectSession &session)
{
    const auto same = [&session](const RecentProject &project) {
        return project.projectId() == session.projectId()
            || project.filePath() == session.filePath();
    };
    std::optional<QString> bookmark;
    const auto previous = std::find_if(m_projects.cbegin(), m_projects.cend(), same);
    if (previous != m_projects.cend())
        bookmark = previous->accessBookmark();

    QList<RecentProject> projects { RecentProject(session.projectId(), session.title(),
        session.author(), session.filePath(), UtcTime::now(), session.coverThumbnail(),
        std::move(bookmark)) };
    for (const RecentProject &project : std::as_const(m_projects)) {
        if (projects.size() >= kShelfLimit)
            break;
        if (!same(project))
            projects.append(project);
    }
    show(std::move(projects));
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
    // The shelf takes the bookmarks the entries were stored with, so that reopening one in this
    // run finds its file as the next run would.
    m_projects = m_repository->save(m_projects);
}

} // namespace morvane
