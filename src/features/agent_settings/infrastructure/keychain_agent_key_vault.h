// The agent's key in the desktop's secret service, through QtKeychain, asked on a worker of its
// own: the window never waits for the service, nor for the session bus it may have to start.
#pragma once

#include "features/agent_settings/application/agent_key_vault.h"

namespace morvane {

class KeychainAgentKeyVault : public AgentKeyVault
{
public:
    // `service` and `entry` name the secret; tests pass their own so they never touch the author's.
    explicit KeychainAgentKeyVault(QString service = QStringLiteral("Morvane"),
        QString entry = QStringLiteral("agent-api-token"));

    QFuture<std::optional<QString>> read() override;
    QFuture<bool> write(const QString &key) override;

private:
    QString m_service;
    QString m_entry;
};

} // namespace morvane
