// What the chat asks of the model runtime: one request in, one stream of run events out.
#pragma once

#include "features/ai/application/agent_event_stream.h"
#include "features/ai/domain/ai_message.h"
#include "features/ai/domain/model_descriptor.h"
#include "features/ai/domain/morvane_tool.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

namespace morvane {

// Asks the author whether a tool may run; answers at once (a finished future) or later.
using ConfirmToolCallback = std::function<QFuture<bool>(const MorvaneTool &, const JsonValue &)>;

class MorvaneAiRuntime
{
public:
    virtual ~MorvaneAiRuntime() = default;

    // `prompt` is the author's text with the book context before it; `messages` the system
    // message and then the history window. The stream belongs to the caller and produces
    // nothing until it is listened to.
    virtual AgentEventStream *send(const QString &prompt, AskAuthorCallback askAuthor,
        ConfirmToolCallback confirmTool, const QList<AiMessage> &messages,
        const ModelDescriptor &model, const MorvaneToolRegistry &registry)
        = 0;
};

} // namespace morvane
