/*
 * Turns what a provider sends into values the agent uses, and those values back into text for the
 * provider. A streamed line goes through serverSentEvent; tool call deltas are gathered by
 * StreamedToolCalls::add until parts() reads them out through toolArgumentsFrom, and
 * toolArgumentsText is the way back. providerFailure words a failed request and passes the text
 * through withoutSecret as its last step. Apart from the gathered calls, nothing here keeps state.
 */
#include "features/ai/infrastructure/provider_wire.h"

#include "core/model/project_json.h"
#include "core/text/after_colon.h"

#include <nlohmann/json.hpp>

namespace morvane {

std::optional<Json> serverSentEvent(const QByteArray &line)
{
    if (line.isEmpty())
        return std::nullopt;
    const QString text = QString::fromUtf8(line);
    if (!text.startsWith(QLatin1String("data:")))
        return std::nullopt;
    // The prefix is five characters and the space after it is optional: "data:{}" and "data: {}"
    // both leave "{}".
    const QString payload = text.mid(5).trimmed();
    if (payload.isEmpty() || payload == QLatin1String("[DONE]"))
        return std::nullopt;
    std::optional<Json> value = json::parse(payload.toUtf8());
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

QString toolResultText(const JsonValue &result)
{
    if (result.isString())
        return json::toQString(result.json().get<std::string>());
    return QString::fromUtf8(result.compactText());
}

QString toolArgumentsText(const JsonValue &arguments)
{
    // Arguments the model garbled stay in the history as it wrote them, but sent back verbatim
    // they make the provider refuse every later request of the conversation; the call's error
    // answer tells the model what was wrong with them.
    if (arguments.isObject())
        return QString::fromUtf8(arguments.compactText());
    return QStringLiteral("{}");
}

JsonValue toolArgumentsFrom(const QString &text)
{
    if (text.trimmed().isEmpty())
        return JsonValue::emptyObject();
    std::optional<Json> value = json::parse(text.toUtf8());
    if (value && value->is_object())
        return JsonValue(std::move(*value));
    return JsonValue(Json(json::toStd(text)));
}

void StreamedToolCalls::add(const Json &deltas)
{
    for (const Json &delta : deltas) {
        if (!delta.is_object())
            continue;
        // A delta without an integer index gets the current count as its key: with calls stored at
        // 0 and 1 it becomes call 2.
        const auto index = delta.find("index");
        const qint64 at = index != delta.end() && index->is_number_integer() ? index->get<qint64>()
                                                                            : m_calls.size();
        // The first delta for a key creates an empty call and later ones append to it, so the
        // fragments {"a": and 1} under one index end as {"a":1}.
        Call &call = m_calls[at];
        if (const auto id = delta.find("id"); id != delta.end() && id->is_string())
            call.id += json::toQString(id->get<std::string>());
        const auto function = delta.find("function");
        if (function == delta.end() || !function->is_object())
            continue;
        if (const auto name = function->find("name"); name != function->end() && name->is_string())
            call.name += json::toQString(name->get<std::string>());
        if (const auto arguments = function->find("arguments");
            arguments != function->end() && arguments->is_string())
            call.arguments += json::toQString(arguments->get<std::string>());
    }
}

// Walks the map in ascending index order, whatever order the deltas came in. Arguments are parsed
// only here, since a single fragment need not be valid JSON.
QList<AiToolCallPart> StreamedToolCalls::parts() const
{
    QList<AiToolCallPart> parts;
    for (const Call &call : m_calls)
        parts.append(AiToolCallPart(call.id, call.name, toolArgumentsFrom(call.arguments)));
    return parts;
}

AgentFailure providerFailure(
    const AgentFailure &error, int status, const QByteArray &body, const QString &secret)
{
    QString message = error.message();
    // Other kinds keep the message they came with. For http the body is tried as
    // {"error":{"message":...}} and then as {"message":...}; with neither, status 502 gives just
    // the sentence with its code.
    if (error.kind() == AgentFailureKind::http) {
        QString said;
        if (const std::optional<Json> answer = json::parse(body); answer && answer->is_object()) {
            const auto nested = answer->find("error");
            if (nested != answer->end() && nested->is_object())
                said = json::stringOr(*nested, "message");
            if (said.isEmpty())
                said = json::stringOr(*answer, "message");
        }
        message = QStringLiteral("Сервер модели ответил кодом %1").arg(status)
            + (said.trimmed().isEmpty()
                    ? QString()
                    : QStringLiteral(": ") + continuedAfterColon(said.trimmed().left(300)))
            + QLatin1Char('.');
    }
    return AgentFailure(error.kind(), withoutSecret(message, secret), error.httpStatus());
}

QString withoutSecret(QString text, const QString &secret)
{
    // A key of one to three characters would also match inside ordinary words, so only longer ones
    // are replaced.
    const QString key = secret.trimmed();
    if (key.size() >= 4)
        text.replace(key, QStringLiteral("***"));
    return text;
}

} // namespace morvane
