// The project flows as the application runs them: over the system file dialogs (parented to the
// given window), the real history engine, the project file store and the project key.
#pragma once

#include "features/project/application/local_project_open_coordinator.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"

#include <QWidget>

#include <memory>

namespace morvane {

std::unique_ptr<LocalProjectOpenCoordinator> createDefaultProjectOpener(QWidget *dialogParent);

std::unique_ptr<LocalProjectCreationCoordinator>
createDefaultProjectCreationCoordinator(QWidget *dialogParent);

} // namespace morvane
