// The limits of one agent run, so that a model that keeps calling tools or keeps silent cannot
// run without end.
#pragma once

#include "core/base/morvane_exception.h"

#include <QString>

namespace morvane {

struct AgentLimits
{
    int maxToolCallsPerRun = 24;
    int maxRepeatedCalls = 3;
    // The longest wait for any event of the model, while nobody waits for the author.
    int responseTimeoutSeconds = 180;
    // Requests to the model in one run: every tool round asks the model again.
    int maxModelRoundTrips = 50;
};

inline constexpr AgentLimits kAgentLimits {};

// A run went over one of its limits. Recoverable: the model gets it as the tool's answer.
class AgentLimitExceeded : public MorvaneException
{
public:
    using MorvaneException::MorvaneException;
    // "AgentLimitExceeded: " followed by the message.
    QString toString() const;
};

} // namespace morvane
