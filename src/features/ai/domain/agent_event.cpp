/*
 * Decides by the variant's alternative alone whether an event ends the run.
 */
#include "features/ai/domain/agent_event.h"

namespace morvane {

bool isFinalAgentEvent(const AgentEvent &event)
{
    return std::holds_alternative<AgentCompleted>(event) || std::holds_alternative<AgentFailed>(event);
}

} // namespace morvane
