// Opening with the author in the loop: the open dialog, regaining access to a recent project's
// file, the check that the chosen file exists, then the opener, whose session is handed over on
// this object's thread.
#pragma once

#include "features/project/application/project_file_access.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/project_open_location_service.h"
#include "features/project/application/project_opener.h"

#include <QObject>

#include <memory>

namespace morvane {

class LocalProjectOpenCoordinator : public QObject, public ProjectOpenCoordinator
{
    Q_OBJECT

public:
    LocalProjectOpenCoordinator(std::unique_ptr<ProjectOpenLocationService> locations,
                                std::unique_ptr<ProjectFileAccess> fileAccess,
                                std::unique_ptr<ProjectOpener> opener, QObject *parent = nullptr);

    QFuture<std::optional<ProjectSession>> openProject(std::function<void()> begin = {}) override;
    QFuture<std::optional<ProjectSession>>
    openRecentProject(const RecentProject &recentProject,
                      std::function<void()> begin = {}) override;

private:
    QFuture<std::optional<ProjectSession>> openChosen(const QString &path,
                                                      const std::function<void()> &begin);

    std::unique_ptr<ProjectOpenLocationService> m_locations;
    std::unique_ptr<ProjectFileAccess> m_fileAccess;
    std::unique_ptr<ProjectOpener> m_opener;
};

} // namespace morvane
