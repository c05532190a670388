/*
 * Keeps the shelf in memory and sends each change down one path. Remembering, forgetting and
 * clearing build a whole new list from the current one, and show() swaps it in, announces it and
 * asks the repository to store it. The stored list must be loaded first, because a save replaces
 * it whole with what the shelf holds.
 */
#include "features/project/application/recent_projects_controller.h"

#include "core/base/delivered_to.h"

namespace morvane {

RecentProjectsController::RecentProjectsController(
    RecentProjectsRepository *repository, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
{ }

void RecentProjectsController::load()
{
    // Read into a local first, so a throw here leaves the list and the loaded flag untouched and
    // emits nothing.
    QList<RecentProject> projects = m_repository->load();
    m_projects = std::move(projects);
    m_loaded = true;
    emit changed();
}

QFuture<void> RecentProjectsController::remember(const ProjectSession &session)
{
    // Either match is enough, so one session can replace two entries: one with its id, another
    // with its path. The bookmark then comes from the first of them in shelf order.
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
        // The new entry already counts. On a full shelf of twelve with no match, the first eleven
        // old entries stay and the last drops off.
        if (projects.size() >= kShelfLimit)
            break;
        if (!same(project))
            projects.append(project);
    }
    return show(std::move(projects));
}

QFuture<void> RecentProjectsController::forget(const RecentProject &recentProject)
{
    QList<RecentProject> kept;
    for (const RecentProject &project : std::as_const(m_projects)) {
        if (project.filePath() != recentProject.filePath())
            kept.append(project);
    }
    return show(std::move(kept));
}

QFuture<void> RecentProjectsController::clear()
{
    if (m_projects.isEmpty())
        return QtFuture::makeReadyFuture();
    return show({});
}

QFuture<void> RecentProjectsController::show(QList<RecentProject> projects)
{
    m_projects = std::move(projects);
    emit changed();
    QFuture<QList<RecentProject>> saving;
    try {
        // A throw from the call itself becomes a failed future too, so callers have one failure
        // path.
        saving = m_repository->save(m_projects);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // The shelf takes the bookmarks the entries were stored with, so that reopening one in this
    // run finds its file as the next run would; a shelf changed since is the newer one, and its
    // own save finds the bookmarks this one stored.
    return deliveredTo(this, saving)
        .andThen([this, asked = m_projects](const QList<RecentProject> &stored) {
            if (m_projects == asked)
                m_projects = stored;
        });
}

} // namespace morvane
