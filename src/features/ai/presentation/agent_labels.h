// The words the agent panel uses for what the agent does: tools, phases of a run, failures and
// the moment a dialogue began.
#pragma once

#include "core/text/utc_time.h"
#include "features/ai/application/agent_run_controller.h"
#include "features/ai/domain/agent_failure.h"

#include <QString>

#include <optional>

namespace morvane {

// The Russian label of a tool; a name the panel does not know is shown with blanks for "_".
QString agentToolLabel(const QString &toolName);

// What the author is told about a failed run, chosen by the failure's kind (none when there is
// no failure). The first rule that matches wins: a timeout, a broken connection, a refused key,
// an empty balance, too many requests; anything else is a plain failure.
QString agentErrorText(const std::optional<AgentFailure> &error);

QString agentRunPhaseLabel(AgentRunPhase phase);

// "dd.MM hh:mm" in local time, as the dialogue list shows when a dialogue began.
QString agentSessionDate(UtcTime createdAt);

} // namespace morvane
