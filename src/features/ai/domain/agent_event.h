// What a run reports while it goes on. A run ends with exactly one AgentCompleted or AgentFailed.
#pragma once

#include "features/ai/domain/agent_failure.h"
#include "features/ai/domain/agent_run_usage.h"
#include "features/ai/domain/ai_message.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <variant>

namespace morvane {

// The model is reasoning.
struct AgentThinkingPulse
{
    bool operator==(const AgentThinkingPulse &) const = default;
};
// Tokens of one response of the provider.
struct AgentUsageReported
{
    AgentRunUsage usage;
    bool operator==(const AgentUsageReported &) const = default;
};
// The next piece of the answer.
struct AgentTextDelta
{
    QString text;
    bool operator==(const AgentTextDelta &) const = default;
};
struct AgentToolCallRequested
{
    AiToolCallPart call;
    bool operator==(const AgentToolCallRequested &) const = default;
};
struct AgentToolCallCompleted
{
    AiToolCallPart call;
    AiToolResultPart result;
    bool operator==(const AgentToolCallCompleted &) const = default;
};
// A tool call waits for the author's permission.
struct AgentConfirmationRequired
{
    bool operator==(const AgentConfirmationRequired &) const = default;
};
// A question waits for the author's answer.
struct AgentQuestionRequested
{
    bool operator==(const AgentQuestionRequested &) const = default;
};
// The messages exchanged in the run, without the request's own messages.
struct AgentCompleted
{
    QList<AiMessage> messages;
    bool operator==(const AgentCompleted &) const = default;
};
struct AgentFailed
{
    AgentFailure error;
    bool operator==(const AgentFailed &) const = default;
};

using AgentEvent = std::variant<AgentThinkingPulse, AgentUsageReported, AgentTextDelta,
    AgentToolCallRequested, AgentToolCallCompleted, AgentConfirmationRequired,
    AgentQuestionRequested, AgentCompleted, AgentFailed>;

// AgentCompleted and AgentFailed.
bool isFinalAgentEvent(const AgentEvent &event);

} // namespace morvane

Q_DECLARE_METATYPE(morvane::AgentEvent)
Q_DECLARE_METATYPE(morvane::AgentFailure)
