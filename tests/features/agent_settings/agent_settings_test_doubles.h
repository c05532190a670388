// A secret service kept in memory, which can also stand for one that does not answer.
#pragma once

#include "features/agent_settings/application/agent_key_vault.h"
#include "features/agent_settings/application/agent_settings_repository.h"

#include <QFuture>

namespace morvane::test {

class MemoryKeyVault : public AgentKeyVault
{
public:
    explicit MemoryKeyVault(bool answers = true) : m_answers(answers) { }

    QFuture<std::optional<QString>> read() override
    {
        if (!m_answers)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return QtFuture::makeReadyFuture(std::optional<QString>(m_key));
    }
    QFuture<bool> write(const QString &key) override
    {
        if (m_answers)
            m_key = key;
        return QtFuture::makeReadyFuture(m_answers);
    }

    bool m_answers;
    QString m_key;
};

class NoModels : public AgentModelsSource
{
public:
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &) override
    {
        return QtFuture::makeReadyFuture(QList<AgentModelOption>());
    }
};

} // namespace morvane::test
