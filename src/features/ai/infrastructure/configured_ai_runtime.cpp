#include "features/ai/infrastructure/configured_ai_runtime.h"

#include "features/ai/infrastructure/agent_service_roots.h"
#include "features/ai/infrastructure/agentic_runtime.h"
#include "features/ai/infrastructure/deepseek_provider.h"
#include "features/ai/infrastructure/gigachat_provider.h"

namespace morvane {

std::shared_ptr<MorvaneAiRuntime> createConfiguredAiRuntime(const AgentProviderChoice &choice)
{
    const AgentServiceRoots roots = AgentServiceRoots::fromEnvironment();
    std::shared_ptr<AgenticProviderAdapter> adapter;
    if (choice.providerId == QLatin1String("gigachat"))
        adapter = std::make_shared<GigaChatAgenticAdapter>(
            GigaChatRuntimeConfiguration { choice.apiToken },
            GigaChatEndpoints { roots.gigaChatApiRoot, roots.gigaChatAuthUrl, roots.gigaChatCaFile });
    else
        adapter = std::make_shared<DeepSeekAgenticAdapter>(
            DeepSeekRuntimeConfiguration { choice.apiToken, choice.thinkingEnabled }, roots.deepSeekApiRoot);
    return std::make_shared<AgenticAiRuntime>(QList<std::shared_ptr<AgenticProviderAdapter>> { adapter });
}

} // namespace morvane
