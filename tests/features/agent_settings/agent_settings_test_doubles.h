// A secret service kept in memory, which can also stand for one that does not answer, or for one
// that holds a read or a write until its user answers a prompt (a locked keyring).
#pragma once

#include "features/agent_settings/application/agent_key_vault.h"
#include "features/agent_settings/application/agent_settings_repository.h"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <utility>

namespace morvane::test {

class MemoryKeyVault : public AgentKeyVault
{
public:
    explicit MemoryKeyVault(bool answers = true) : m_answers(answers) { }

    QFuture<std::optional<QString>> read() override
    {
        if (m_holdsReads) {
            m_heldReads.append(std::make_shared<QPromise<std::optional<QString>>>());
            m_heldReads.last()->start();
            return m_heldReads.last()->future();
        }
        if (!m_answers)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return QtFuture::makeReadyFuture(std::optional<QString>(m_key));
    }
    QFuture<bool> write(const QString &key) override
    {
        if (m_holdsWrites) {
            m_held.append({ key, std::make_shared<QPromise<bool>>() });
            m_held.last().second->start();
            return m_held.last().second->future();
        }
        if (m_answers)
            m_key = key;
        return QtFuture::makeReadyFuture(m_answers);
    }

    // Answers the oldest held write as the service would now.
    void answerHeldWrite()
    {
        const auto [key, promise] = m_held.takeFirst();
        if (m_answers)
            m_key = key;
        promise->addResult(m_answers);
        promise->finish();
    }

    // Answers every held read as the service would now (unlocked), and holds no more.
    void answerHeldReads()
    {
        m_holdsReads = false;
        for (const auto &promise : std::exchange(m_heldReads, {})) {
            promise->addResult(m_answers ? std::optional<QString>(m_key) : std::nullopt);
            promise->finish();
        }
    }

    bool m_answers;
    bool m_holdsReads = false;
    QList<std::shared_ptr<QPromise<std::optional<QString>>>> m_heldReads;
    bool m_holdsWrites = false;
    QList<std::pair<QString, std::shared_ptr<QPromise<bool>>>> m_held;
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
