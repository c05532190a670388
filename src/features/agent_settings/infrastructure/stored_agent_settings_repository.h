// The agent settings in the user database, with the key in the desktop's secret service. Where no
// secret service answers, the key stays in the database, whose file and folder are then made
// readable by the user alone.
#pragma once

#include "features/agent_settings/application/agent_key_vault.h"
#include "features/agent_settings/application/agent_settings_repository.h"

#include <memory>

namespace morvane {

class SqliteAgentSettingsStore;

class StoredAgentSettingsRepository : public AgentSettingsRepository
{
    Q_OBJECT

public:
    StoredAgentSettingsRepository(std::unique_ptr<SqliteAgentSettingsStore> store,
        std::unique_ptr<AgentKeyVault> vault, std::unique_ptr<AgentModelsSource> models,
        QObject *parent = nullptr);
    ~StoredAgentSettingsRepository() override;

    QFuture<AgentSettings> load() override;
    QFuture<void> save(const AgentSettings &settings) override;
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings) override;
    AgentKeyPlace keyPlace() const override { return m_keyPlace; }
    void close() override;

private:
    void keepDatabasePrivate();

    std::unique_ptr<SqliteAgentSettingsStore> m_store;
    std::unique_ptr<AgentKeyVault> m_vault;
    std::unique_ptr<AgentModelsSource> m_models;
    AgentKeyPlace m_keyPlace = AgentKeyPlace::unknown;
};

// Over the user database, the desktop's secret service and the providers' model lists, at the
// service addresses of the environment. Throws MorvaneException when the database cannot be
// opened or an address setting is refused.
std::unique_ptr<StoredAgentSettingsRepository> createDefaultAgentSettingsRepository();

} // namespace morvane
