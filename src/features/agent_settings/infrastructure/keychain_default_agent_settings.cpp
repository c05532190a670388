// Kept beside the secret-service code, in its library: the one place that builds the vault.
#include "features/agent_settings/infrastructure/keychain_agent_key_vault.h"
#include "features/agent_settings/infrastructure/provider_models_services.h"
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"
#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"
#include "features/ai/infrastructure/agent_service_roots.h"

namespace morvane {

// The repository returned owns the store, the vault and the models source, each handed over by
// unique_ptr.
std::unique_ptr<StoredAgentSettingsRepository> createDefaultAgentSettingsRepository()
{
    // The roots are taken once and copied into the services, so a later change of the environment
    // does not reach them.
    const AgentServiceRoots roots = AgentServiceRoots::fromEnvironment();
    auto models = std::make_unique<ProviderModelsSource>(
        std::make_unique<DeepSeekModelsService>(roots.deepSeekApiRoot),
        std::make_unique<GigaChatModelsService>(
            roots.gigaChatApiRoot, roots.gigaChatAuthUrl, roots.gigaChatCaFile));
    // Building the store already opens the user database and prepares its tables. The vault takes
    // its default names, which are those of the author's real entry.
    return std::make_unique<StoredAgentSettingsRepository>(createAgentSettingsStore(),
        std::make_unique<KeychainAgentKeyVault>(), std::move(models));
}

} // namespace morvane
