// What the runtime asks of a provider: a chat model bound to one model name and the run's tools,
// which answers one request (the conversation so far) with a streamed reply. The wire work of
// each provider sits behind this.
#pragma once

#include "features/ai/domain/agent_failure.h"
#include "features/ai/domain/agent_run_usage.h"
#include "features/ai/domain/ai_message.h"
#include "features/ai/domain/morvane_tool.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace morvane {

// One request to the model in flight. Emits pieces of visible text as they come, then exactly
// one of completed (the whole assistant message: its text and its tool calls) or failed;
// nothing after abort().
class AgenticModelReply : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void abort() = 0;

signals:
    // Something arrived from the model, visible or not (reasoning, a piece of a tool call).
    void progressed();
    void textDelta(const QString &text);
    void completed(const morvane::AiMessage &message);
    void failed(const morvane::AgentFailure &error);
};

class AgenticChatModel
{
public:
    virtual ~AgenticChatModel() = default;
    // `messages` is the whole conversation: system message, history, the prompt and the
    // exchanges of this run. A tool call whose arguments were not a JSON object carries them as
    // text. The caller owns the reply.
    virtual AgenticModelReply *send(const QList<AiMessage> &messages) = 0;
};

// The chat model of one run and what frees what the adapter made for it; released exactly once.
struct AgenticAgentLease
{
    std::shared_ptr<AgenticChatModel> agent;
    std::function<void()> release;
};

class AgenticProviderAdapter
{
public:
    virtual ~AgenticProviderAdapter() = default;
    virtual QString providerId() const = 0;
    virtual AgenticAgentLease createAgent(const QString &modelName,
        std::function<void()> onThinking, std::function<void(const AgentRunUsage &)> onUsage,
        const QList<MorvaneToolPointer> &tools)
        = 0;
};

} // namespace morvane
