/*
 * Turns a choice of project file into an open session. Both ways in end in the same last step,
 * which checks the path, announces the start and runs the opener. An empty optional means the
 * author cancelled, while a missing file or a failed opening comes back as a failed future.
 */
#include "features/project/application/local_project_open_coordinator.h"

#include "core/base/delivered_to.h"
#include "features/project/domain/project_messages.h"
#include "features/project/domain/project_save_exception.h"

#include <QFileInfo>

namespace morvane {

LocalProjectOpenCoordinator::LocalProjectOpenCoordinator(
    std::unique_ptr<ProjectOpenLocationService> locations,
    std::unique_ptr<ProjectFileAccess> fileAccess, std::unique_ptr<ProjectOpener> opener,
    QObject *parent)
    : QObject(parent)
    , m_locations(std::move(locations))
    , m_fileAccess(std::move(fileAccess))
    , m_opener(std::move(opener))
{
}

QFuture<std::optional<ProjectSession>>
LocalProjectOpenCoordinator::openProject(std::function<void()> begin)
{
    const std::optional<QString> path = m_locations->choose(std::nullopt, std::nullopt);
    if (!path)
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    return openChosen(*path, begin);
}

QFuture<std::optional<ProjectSession>>
LocalProjectOpenCoordinator::openRecentProject(const RecentProject &recentProject,
                                               std::function<void()> begin)
{
    // The dialog appears only when access could not be restored, and then starts from the recent
    // file's folder and path.
    std::optional<QString> path = m_fileAccess->restore(recentProject);
    if (!path) {
        path = m_locations->choose(
            containingFolderOf(recentProject.filePath()), recentProject.filePath());
        if (!path)
            return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }
    return openChosen(*path, begin);
}

QFuture<std::optional<ProjectSession>>
LocalProjectOpenCoordinator::openChosen(const QString &path, const std::function<void()> &begin)
{
    // A folder at this path is refused too. `begin` has not run yet, so the caller has no started
    // opening to undo.
    if (!QFileInfo(path).isFile())
        return QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
            std::make_exception_ptr(ProjectSaveException(projectFileNotFound(path))));
    if (begin)
        begin();
    // The session is wrapped in an optional to match the cancelled case.
    return deliveredTo(this, m_opener->open(path)).andThen([](const ProjectSession &session) {
        return std::optional<ProjectSession>(session);
    });
}

} // namespace morvane
