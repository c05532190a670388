// The runtime of the author's chosen provider, with the service addresses of the environment.
#pragma once

#include "features/ai/application/morvane_ai_runtime.h"

#include <memory>

namespace morvane {

struct AgentProviderChoice
{
    QString providerId;
    QString apiToken;
    bool thinkingEnabled = false;
};

// GigaChat for "gigachat", DeepSeek for anything else. Throws MorvaneException when a service
// address setting is refused.
std::shared_ptr<MorvaneAiRuntime> createConfiguredAiRuntime(const AgentProviderChoice &choice);

} // namespace morvane
