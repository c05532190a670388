// The agent settings in the user database, with the key in the desktop's secret service. Where no
// secret service answers, the key stays in the database, whose file and folder are then made
// readable by the user alone. A saved key is in use at once, before the secret service has
// answered: the service may hold the write until the user answers a prompt of its own. Until it
// answers the key is `pending`, and the database holds a mark of the moment it was saved (not the
// key): a run that ends first leaves the mark, and the next runs tell of the key until the author
// has been told. Another mark says that the service keeps a key, so that a key it does not give
// (locked, not answering, its prompt cancelled, which reads as no entry) is never taken for none.
#pragma once

#include "features/agent_settings/application/agent_key_vault.h"
#include "features/agent_settings/application/agent_settings_repository.h"

#include <memory>
#include <optional>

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
    QFuture<AgentSettings> loadWithoutKey() override;
    bool isReadingKey() const override;
    QFuture<void> save(
        const AgentSettings &settings, AgentKeySave key = AgentKeySave::write) override;
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings) override;
    AgentKeyPlace keyPlace() const override { return m_keyPlace; }
    QFuture<std::optional<UnconfirmedAgentKey>> unconfirmedKeyOfLastRun() override;
    void unconfirmedKeyTold() override;
    void close() override;

private:
    void keepDatabasePrivate();
    void placeKey(AgentKeyPlace place);
    QFuture<std::optional<QString>> readKey();
    QFuture<void> writeKey(const QString &key, quint64 ticket);

    std::unique_ptr<SqliteAgentSettingsStore> m_store;
    std::unique_ptr<AgentKeyVault> m_vault;
    std::unique_ptr<AgentModelsSource> m_models;
    AgentKeyPlace m_keyPlace = AgentKeyPlace::unknown;
    // When an earlier run saved a key the secret service never confirmed; taken once.
    std::optional<QDateTime> m_lastRunUnconfirmed;
    // The mark in the database is this run's own: a save made it.
    bool m_markedThisRun = false;
    // The key of the newest save until it is kept, and that save's number.
    std::optional<QString> m_keyInUse;
    quint64 m_saveTicket = 0;
    // Writes to the secret service go one after another, so that an older key never lands last.
    QFuture<void> m_lastWrite = QtFuture::makeReadyFuture();
    // The read of the secret service on its way, if any.
    std::optional<QFuture<std::optional<QString>>> m_keyRead;
};

// What the author is told of a key the secret service keeps and did not give.
QString agentKeyUnreadText();

// Over the user database, the desktop's secret service and the providers' model lists, at the
// service addresses of the environment. Throws MorvaneException when the database cannot be
// opened or an address setting is refused.
std::unique_ptr<StoredAgentSettingsRepository> createDefaultAgentSettingsRepository();

} // namespace morvane
