// DeepSeek: an OpenAI-compatible chat-completions API streamed as server-sent events, with tool
// calls and a thinking switch. Every request says whether the model may think; the reasoning of
// a turn that ended in tool calls goes back with the next request of the same run, on the last
// assistant message that made calls.
#pragma once

#include "features/ai/infrastructure/agentic_provider_adapter.h"

#include <QUrl>

namespace morvane {

struct DeepSeekRuntimeConfiguration
{
    QString apiKey;
    bool thinkingEnabled = false;
};

class DeepSeekAgenticAdapter : public AgenticProviderAdapter
{
public:
    DeepSeekAgenticAdapter(DeepSeekRuntimeConfiguration configuration, QUrl apiRoot);

    QString providerId() const override { return QStringLiteral("deepseek"); }
    // Throws MorvaneException when no API key is set.
    AgenticAgentLease createAgent(const QString &modelName, std::function<void()> onThinking,
        std::function<void(const AgentRunUsage &)> onUsage,
        const QList<MorvaneToolPointer> &tools) override;

private:
    DeepSeekRuntimeConfiguration m_configuration;
    QUrl m_apiRoot;
};

} // namespace morvane
