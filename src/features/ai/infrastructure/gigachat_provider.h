// GigaChat: our own client. OAuth tokens from the author's Authorization Key, the agent's tools
// offered as "functions", the reply read as server-sent events and its visible text handed on in
// pieces of 24 characters 18 ms apart, as the author would see it typed. A function call comes
// back as a tool call; its "functions_state_id" travels with it to the next request.
#pragma once

#include "features/ai/infrastructure/agentic_provider_adapter.h"

#include <QUrl>

namespace morvane {

struct GigaChatRuntimeConfiguration
{
    QString authorizationKey;
    QString scope = QStringLiteral("GIGACHAT_API_PERS");
};

struct GigaChatEndpoints
{
    QUrl apiRoot;
    QUrl authUrl;
    // A PEM file trusted for these requests only; empty for the system's roots alone.
    QString caFile;
};

class GigaChatAgenticAdapter : public AgenticProviderAdapter
{
public:
    GigaChatAgenticAdapter(GigaChatRuntimeConfiguration configuration, GigaChatEndpoints endpoints);

    QString providerId() const override { return QStringLiteral("gigachat"); }
    AgenticAgentLease createAgent(const QString &modelName, std::function<void()> onThinking,
        std::function<void(const AgentRunUsage &)> onUsage,
        const QList<MorvaneToolPointer> &tools) override;

    // The time between two visible pieces; tests shorten it.
    void setPieceDelayMs(int delay) { m_pieceDelayMs = delay; }

private:
    GigaChatRuntimeConfiguration m_configuration;
    GigaChatEndpoints m_endpoints;
    int m_pieceDelayMs = 18;
};

// The text of a function result as GigaChat wants it: JSON text as it is, other text as a JSON
// string, any other value as JSON.
QString gigaChatFunctionContent(const JsonValue &result);

} // namespace morvane
