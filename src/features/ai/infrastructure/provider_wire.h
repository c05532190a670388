// Pieces of the providers' wire forms that both clients share: a server-sent event line, tool
// arguments streamed in fragments, tool results as text, and a failure told without secrets.
#pragma once

#include "core/model/json_value.h"
#include "features/ai/domain/agent_failure.h"
#include "features/ai/domain/ai_message.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace morvane {

// The JSON object of a "data:" line; none for other lines, "[DONE]" and anything not an object.
std::optional<Json> serverSentEvent(const QByteArray &line);

// A tool result for the model: text as it is, anything else as compact JSON.
QString toolResultText(const JsonValue &result);
// A call's arguments for the provider: an object as compact JSON; anything else (raw text the
// model garbled) as an empty object, which every provider accepts.
QString toolArgumentsText(const JsonValue &arguments);
// Arguments text from the model: a JSON object, "{}" for nothing, else the raw text kept as a
// JSON string, which the runtime answers with an error so that the run goes on.
JsonValue toolArgumentsFrom(const QString &text);

// OpenAI-style "tool_calls" deltas, joined by their index.
class StreamedToolCalls
{
public:
    void add(const Json &deltas);
    QList<AiToolCallPart> parts() const;

private:
    struct Call
    {
        QString id;
        QString name;
        QString arguments;
    };
    QMap<qint64, Call> m_calls;
};

// `text` with every occurrence of `secret` (a key or a token) masked.
QString withoutSecret(QString text, const QString &secret);

// The failure of a request, with the server's own message for a bad status; `secret` never
// appears in it.
AgentFailure providerFailure(
    const AgentFailure &error, int status, const QByteArray &body, const QString &secret);

} // namespace morvane
