// A secret service kept in memory, which can also stand for one that does not answer, for one
// that holds a read or a write until its user answers a prompt (a locked keyring), or for one
// whose unlock prompt was cancelled (it then says it has no such entry).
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
        ++m_reads;
        if (m_holdsReads) {
            m_heldReads.append(std::make_shared<QPromise<std::optional<QString>>>());
            m_heldReads.last()->start();
            return m_heldReads.last()->future();
        }
        return QtFuture::makeReadyFuture(answer());
    }
    QFuture<bool> write(const QString &key) override
    {
        ++m_writes;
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
            promise->addResult(answer());
            promise->finish();
        }
    }

    std::optional<QString> answer() const
    {
        if (!m_answers)
            return std::nullopt;
        return m_cancelsPrompt ? QString() : m_key;
    }

    bool m_answers;
    // A read gives no entry although the key is kept: its unlock prompt was cancelled.
    bool m_cancelsPrompt = false;
    int m_reads = 0;
    int m_writes = 0;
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
