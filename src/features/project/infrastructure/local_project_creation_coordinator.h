// Creates a new book: asks where to save it, builds the project in a new working folder
// (manifest, chapter order, one blank chapter, migration record, the history's ignore rules),
// makes the creation commit, seals everything into the chosen file and returns the open session.
// A creation that fails leaves neither a working folder nor a partial file behind.
#pragma once

#include "features/project/application/project_creation_coordinator.h"
#include "features/project/application/project_save_location_service.h"

#include <QObject>

#include <memory>

namespace morvane {

class GitService;
class MrvProjectStore;
class PrototypeProjectKeyProvider;

class LocalProjectCreationCoordinator : public QObject, public ProjectCreationCoordinator
{
    Q_OBJECT

public:
    LocalProjectCreationCoordinator(std::unique_ptr<ProjectSaveLocationService> locations,
                                    std::unique_ptr<GitService> history,
                                    std::unique_ptr<MrvProjectStore> store,
                                    std::unique_ptr<PrototypeProjectKeyProvider> keys,
                                    QObject *parent = nullptr);
    ~LocalProjectCreationCoordinator() override;

    QFuture<std::optional<ProjectSession>>
    createBlankProject(const CreateProjectRequest &request,
                       std::function<void()> begin = {}) override;

private:
    std::unique_ptr<ProjectSaveLocationService> m_locations;
    std::unique_ptr<GitService> m_history;
    std::unique_ptr<MrvProjectStore> m_store;
    std::unique_ptr<PrototypeProjectKeyProvider> m_keys;
};

} // namespace morvane
