/*
 * Wires the open and create flows by choosing the concrete classes behind each coordinator, so
 * that callers need only a window to parent the dialogs. Each call builds a fresh set, and the
 * coordinator receives ownership of its parts.
 */
#include "features/project/presentation/default_project_flows.h"

#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/presentation/native_project_open_location_service.h"
#include "features/project/presentation/native_project_save_location_service.h"

namespace morvane {

// The dialog service holds the window through a QPointer, so a coordinator that outlives the
// window opens its dialog without a parent.
std::unique_ptr<LocalProjectOpenCoordinator> createDefaultProjectOpener(QWidget *dialogParent)
{
    return std::make_unique<LocalProjectOpenCoordinator>(
        std::make_unique<NativeProjectOpenLocationService>(dialogParent),
        std::make_unique<NativeProjectFileAccess>(),
        std::make_unique<LocalProjectOpener>(std::make_unique<PrototypeProjectKeyProvider>()));
}

std::unique_ptr<LocalProjectCreationCoordinator>
createDefaultProjectCreationCoordinator(QWidget *dialogParent)
{
    return std::make_unique<LocalProjectCreationCoordinator>(
        std::make_unique<NativeProjectSaveLocationService>(dialogParent),
        std::make_unique<LibGit2Service>(), std::make_unique<MrvProjectStore>(),
        std::make_unique<PrototypeProjectKeyProvider>());
}

} // namespace morvane
