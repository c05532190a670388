// The model runtime: runs the tool-calling loop of one request against a provider's chat model,
// passing every tool call through the run's ToolGate and reporting the run as events. A run
// fails after the response timeout without a word from the model, except while the author is
// being asked; it stops after AgentLimits::maxModelRoundTrips requests to the model.
#pragma once

#include "features/ai/application/morvane_ai_runtime.h"
#include "features/ai/domain/agent_limits.h"
#include "features/ai/infrastructure/agentic_provider_adapter.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <memory>

namespace morvane {

class AlarmClock;

class AgenticAiRuntime : public MorvaneAiRuntime
{
public:
    // A later adapter with the id of an earlier one replaces it.
    explicit AgenticAiRuntime(QList<std::shared_ptr<AgenticProviderAdapter>> adapters,
        AgentLimits limits = kAgentLimits);

    AgentEventStream *send(const QString &prompt, AskAuthorCallback askAuthor,
        ConfirmToolCallback confirmTool, const QList<AiMessage> &messages,
        const ModelDescriptor &model, const MorvaneToolRegistry &registry) override;

    // Tests shorten the response timeout, and keep its time themselves: each run sets its alarm on
    // `clock`, which must outlive the runs.
    void setResponseTimeout(std::chrono::milliseconds timeout) { m_responseTimeout = timeout; }
    void setSilenceClock(AlarmClock *clock) { m_silenceClock = clock; }

private:
    QHash<QString, std::shared_ptr<AgenticProviderAdapter>> m_adapters;
    AgentLimits m_limits;
    std::chrono::milliseconds m_responseTimeout;
    AlarmClock *m_silenceClock = nullptr;
};

} // namespace morvane
