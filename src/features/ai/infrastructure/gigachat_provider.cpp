/*
 * Runs an agent's chat turns against GigaChat. createAgent() builds a session shared by the model
 * and the lease's close function; each send() makes a reply that waits for a token, posts the
 * whole conversation and reads the stream line by line. Text goes into an outbox that pump()
 * empties with pauses, so a reply completes only when the stream has ended and the outbox is
 * empty. A reply emits completed or failed at most once, and neither after abort(). Closing
 * releases the token manager before the network manager it uses.
 */
#include "features/ai/infrastructure/gigachat_provider.h"

#include "core/base/deleted_later.h"
#include "core/base/delivered_to.h"
#include "core/model/project_json.h"
#include "core/text/after_colon.h"
#include "features/ai/infrastructure/agent_service_roots.h"
#include "features/ai/infrastructure/gigachat_http_client_io.h"
#include "features/ai/infrastructure/gigachat_token_manager.h"
#include "features/ai/infrastructure/provider_wire.h"
#include "features/ai/infrastructure/streaming_http_call.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace morvane {
namespace {

constexpr qsizetype kPieceCodePoints = 24;
constexpr int kChatStartTimeoutMs = 30000;
constexpr const char *kStateKey = "_gigachat_functions_state_id";

// State of one agent, held by the model, its replies and the lease's close function. Closing
// empties `network` and `tokens`, so `closed` has to be checked before a new reply uses them.
struct GigaChatSession
{
    QString authorizationKey;
    QString modelName;
    QUrl chatUrl;
    QSslConfiguration tls;
    QList<MorvaneToolPointer> tools;
    std::function<void(const AgentRunUsage &)> onUsage;
    // The run may end inside a signal of one of their replies: both go on the next turn.
    DeletedLater<QNetworkAccessManager> network;
    // Declared after `network` so that it is released first: it keeps a plain pointer to that
    // manager.
    DeletedLater<GigaChatTokenManager> tokens;
    int pieceDelayMs = 18;
    bool closed = false;
};

// Reads through double, so 12 and 12.0 both give 12 and a fraction is cut off. A missing key or
// another type gives nullopt.
std::optional<qint64> integerOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return qint64(it->get<double>());
}

// Takes the first non-empty string in the order given. An empty string in an earlier object does
// not hide a value in a later one.
QString firstText(std::initializer_list<const Json *> objects, const char *key)
{
    for (const Json *object : objects) {
        if (!object || !object->is_object())
            continue;
        const auto it = object->find(key);
        if (it != object->end() && it->is_string() && !it->get<std::string>().empty())
            return json::toQString(it->get<std::string>());
    }
    return QString();
}

// Cuts by code points, not UTF-16 units: 50 letters give pieces of 24, 24 and 2. Joined again the
// pieces are the text; an empty text gives no pieces.
QStringList piecesOf(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    qsizetype points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps onto the low half, so a pair counts as one and the cut at i + 1 falls behind it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        if (++points == kPieceCodePoints) {
            pieces.append(text.mid(start, i + 1 - start));
            start = i + 1;
            points = 0;
        }
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

// Flattens the conversation, since an item here holds one call or one result. An assistant message
// with two calls becomes two items, each repeating its text and state id; a message with two
// results becomes two "function" items. If a message had both calls and results, only the calls
// would be sent.
Json gigaChatMessages(const QList<AiMessage> &messages)
{
    // A result carries the name of the call it answers, so that the model knows what it reads.
    QHash<QString, QString> callNames;
    // A separate pass over the whole list, because a result part knows only the id of its call. A
    // result whose call is not in the list goes out with an empty name.
    for (const AiMessage &message : messages) {
        for (const AiContentPart &part : message.parts()) {
            if (const auto *call = std::get_if<AiToolCallPart>(&part))
                callNames.insert(call->id(), call->name());
        }
    }
    Json list = Json::array();
    for (const AiMessage &message : messages) {
        QList<AiToolCallPart> calls;
        QList<AiToolResultPart> results;
        for (const AiContentPart &part : message.parts()) {
            if (const auto *call = std::get_if<AiToolCallPart>(&part))
                calls.append(*call);
            else if (const auto *result = std::get_if<AiToolResultPart>(&part))
                results.append(*result);
        }
        if (!calls.isEmpty()) {
            for (const AiToolCallPart &call : calls) {
                Json item = Json::object();
                item["role"] = "assistant";
                item["content"] = json::toStd(message.plainText());
                Json function = Json::object();
                function["name"] = json::toStd(call.name());
                // Arguments that are not an object are replaced by an empty one.
                function["arguments"] = call.arguments().isObject() ? call.arguments().json() : Json::object();
                item["function_call"] = std::move(function);
                // Put into the metadata by complete(); without a string there the field is left
                // out.
                const Json &state = message.metadata().at(kStateKey);
                if (state.is_string())
                    item["functions_state_id"] = state;
                list.push_back(std::move(item));
            }
        } else if (!results.isEmpty()) {
            for (const AiToolResultPart &result : results) {
                Json item = Json::object();
                item["role"] = "function";
                item["name"] = json::toStd(callNames.value(result.callId()));
                item["content"] = json::toStd(gigaChatFunctionContent(result.result()));
                list.push_back(std::move(item));
            }
        } else {
            Json item = Json::object();
            // Roles other than system and assistant are sent as "user".
            item["role"] = message.role() == AiRole::system ? "system"
                : message.role() == AiRole::assistant       ? "assistant"
                                                            : "user";
            item["content"] = json::toStd(message.plainText());
            list.push_back(std::move(item));
        }
    }
    return list;
}

// Called once per reply; the bytes are kept, so a repeat after a 401 sends the same request.
// Without tools both "functions" and "function_call" are left out.
QByteArray chatBody(const GigaChatSession &session, const QList<AiMessage> &messages)
{
    Json body = Json::object();
    body["model"] = json::toStd(session.modelName);
    body["messages"] = gigaChatMessages(messages);
    body["stream"] = true;
    if (!session.tools.isEmpty()) {
        Json functions = Json::array();
        for (const MorvaneToolPointer &tool : session.tools) {
            Json function = Json::object();
            function["name"] = json::toStd(tool->name());
            function["description"] = json::toStd(tool->description());
            function["parameters"] = tool->inputSchema().json();
            functions.push_back(std::move(function));
        }
        body["functions"] = std::move(functions);
        body["function_call"] = "auto";
    }
    return json::toCompactText(body);
}

// Accepts the arguments as an object or as a string of JSON. Missing ones, or another type, count
// as an empty object.
JsonValue functionArguments(const Json &call)
{
    const auto it = call.find("arguments");
    if (it == call.end())
        return JsonValue::emptyObject();
    if (it->is_object())
        return JsonValue(*it);
    if (it->is_string())
        return toolArgumentsFrom(json::toQString(it->get<std::string>()).trimmed());
    return JsonValue::emptyObject();
}

// One streamed turn: token, request, lines, paced text, then the finished message. `m_streamEnded`
// stops the reading while queued text still goes out; `m_done` stops everything.
class GigaChatReply : public AgenticModelReply
{
public:
    // `m_session` is declared before `m_body` and so is set first; the body must be built from the
    // member, as the parameter has been moved from.
    GigaChatReply(std::shared_ptr<GigaChatSession> session, const QList<AiMessage> &messages)
        : m_session(std::move(session))
        , m_body(chatBody(*m_session, messages))
    {
        m_pacer.setSingleShot(true);
        connect(&m_pacer, &QTimer::timeout, this, [this] { pump(); });
        requestWith(m_session->tokens->accessToken());
    }

    void abort() override
    {
        // Set first, so that a token arriving later, a line or the timer finds the reply finished.
        // No signal is emitted.
        m_done = true;
        m_pacer.stop();
        // The run may abort from inside a signal of the call.
        if (m_call) {
            m_call->abort();
            m_call->deleteLater();
            m_call = nullptr;
        }
    }

private:
    // `pauseAfter` is false on the last piece of an event: between events the network sets the
    // rhythm.
    struct Piece
    {
        QString text;
        bool pauseAfter = false;
    };

    // Serves the first token and the forced one after a 401. A token that cannot be had ends the
    // reply as failed.
    void requestWith(QFuture<QString> token)
    {
        deliveredTo(this, token)
            .andThen([this](const QString &value) { send(value); })
            .ifFailed([this] { fail(AgentFailure::fromCurrentException()); });
    }

    void send(const QString &token)
    {
        // The reply may have been aborted while the token was on its way.
        if (m_done)
            return;
        QNetworkRequest request(m_session->chatUrl);
        request.setSslConfiguration(m_session->tls);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("Accept", "text/event-stream");
        request.setRawHeader("Content-Type", "application/json");
        // Kept so that onFailed() can cut it out of an error text.
        m_token = token;
        m_call = new StreamingHttpCall(m_session->network.get(), request, m_body,
            { kChatStartTimeoutMs, 0, QLatin1String(kGigaChatCaSetting) }, this);
        connect(m_call, &StreamingHttpCall::lineReceived, this,
            [this](const QByteArray &line) { onLine(line); });
        // Also covers a stream that closes without "[DONE]". If "[DONE]" came first, this pump()
        // finds the reply done or just carries on with the queue.
        connect(m_call, &StreamingHttpCall::finished, this, [this] {
            m_streamEnded = true;
            pump();
        });
        connect(m_call, &StreamingHttpCall::failed, this,
            [this](const AgentFailure &error, int status, const QByteArray &body) {
                onFailed(error, status, body);
            });
    }

    void onFailed(const AgentFailure &error, int status, const QByteArray &body)
    {
        m_call->deleteLater();
        m_call = nullptr;
        // A 401 may only mean that the token is no longer accepted, so it is dropped and the
        // request repeated once with a fresh one. `m_retried` lets a second 401 through to the
        // error below.
        if (status == 401 && !m_retried) {
            m_retried = true;
            m_session->tokens->invalidate();
            requestWith(m_session->tokens->accessToken(true));
            return;
        }
        // Other kinds of failure have no answer worth quoting and go on as they are.
        if (error.kind() != AgentFailureKind::http) {
            fail(error);
            return;
        }
        QString said;
        if (const std::optional<Json> answer = json::parse(body); answer && answer->is_object())
            said = json::stringOr(*answer, "message").trimmed();
        // The service may quote the key or the token back. Both are removed before the cut to 300
        // characters, which could leave part of one that no longer matches.
        said = withoutSecret(withoutSecret(said, m_session->authorizationKey), m_token);
        fail(AgentFailure::http(status,
            QStringLiteral("GigaChat вернул ошибку %1%2.")
                .arg(status)
                .arg(said.isEmpty() ? QString()
                                    : QStringLiteral(": ") + continuedAfterColon(said.left(300)))));
    }

    void onLine(const QByteArray &line)
    {
        if (m_done || m_streamEnded)
            return;
        // Sent for every line read, even one that carries no event.
        emit progressed();
        // mid(5) drops "data:", so the mark is found with or without a space after the colon. The
        // turn ends here without waiting for the connection to close.
        if (QString::fromUtf8(line).mid(5).trimmed() == QLatin1String("[DONE]")
            && line.startsWith("data:")) {
            m_streamEnded = true;
            pump();
            return;
        }
        const std::optional<Json> event = serverSentEvent(line);
        if (!event)
            return;
        // Read before the choices are checked, so an event that has usage but no choices still
        // counts. A missing number is reported as 0.
        if (const auto usage = event->find("usage"); usage != event->end() && usage->is_object()
            && m_session->onUsage)
            m_session->onUsage(AgentRunUsage(integerOf(*usage, "prompt_tokens").value_or(0),
                integerOf(*usage, "completion_tokens").value_or(0), 0, 0));
        const QString eventId = json::stringOr(*event, "id");
        const auto choices = event->find("choices");
        if (choices == event->end() || !choices->is_array() || choices->empty()
            || !(*choices)[0].is_object())
            return;
        const Json &choice = (*choices)[0];
        const auto deltaIt = choice.find("delta");
        const Json delta = deltaIt != choice.end() && deltaIt->is_object() ? *deltaIt : Json::object();
        const QString content = json::stringOr(delta, "content");
        // A later call replaces the earlier one whole; nothing is joined. The event's id is kept
        // for complete(), which may need it to name the call.
        if (const auto call = delta.find("function_call"); call != delta.end() && call->is_object()) {
            m_functionCall = *call;
            m_eventId = eventId;
        }
        // Looked for from the innermost object outwards. Across events the last non-empty id wins.
        const QString stateId = firstText({ &delta, &choice, &*event }, "functions_state_id");
        if (!stateId.isEmpty())
            m_stateId = stateId;
        // The full text is collected apart from the outbox, so the final message does not depend
        // on the pacing.
        m_text += content;
        const QStringList pieces = piecesOf(content);
        // For 50 letters the pieces of 24 and 24 are each followed by a pause, the last 2 are not:
        // 36 ms in all at the default delay.
        for (qsizetype i = 0; i < pieces.size(); ++i)
            m_outbox.append(Piece { pieces.at(i), i + 1 < pieces.size() });
        pump();
    }

    // Hands the visible text on piece by piece, pausing between the pieces of one event.
    void pump()
    {
        // A running timer means a pause: new text waits in the outbox, and the timer calls back
        // here.
        if (m_done || m_pacer.isActive())
            return;
        // A receiver of textDelta may abort or delete this reply. `alive` must be tested before
        // `m_done`, which is gone with the object.
        QPointer<GigaChatReply> alive(this);
        while (!m_outbox.isEmpty()) {
            const Piece piece = m_outbox.takeFirst();
            emit textDelta(piece.text);
            if (!alive || m_done)
                return;
            if (piece.pauseAfter) {
                m_pacer.start(m_session->pieceDelayMs);
                return;
            }
        }
        // Reached only with an empty outbox, so completed comes after the last textDelta.
        if (m_streamEnded)
            complete();
    }

    void complete()
    {
        m_done = true;
        QList<AiContentPart> parts;
        if (!m_text.isEmpty())
            parts.append(AiTextPart(m_text));
        if (m_functionCall) {
            // The state id doubles as the call's id. Without one, event id "7" gives "gigachat-7",
            // and no event id gives "gigachat-function".
            const QString id = !m_stateId.isEmpty() ? m_stateId
                : QStringLiteral("gigachat-") + (m_eventId.isEmpty() ? QStringLiteral("function") : m_eventId);
            parts.append(AiToolCallPart(id, json::stringOr(*m_functionCall, "name"), functionArguments(*m_functionCall)));
        }
        // gigaChatMessages() reads this back when the message goes out with the next request.
        Json metadata = Json::object();
        if (!m_stateId.isEmpty())
            metadata[kStateKey] = json::toStd(m_stateId);
        emit completed(AiMessage(AiRole::assistant, parts, JsonValue(metadata)));
    }

    // The first failure wins, and text still in the outbox is dropped.
    void fail(const AgentFailure &error)
    {
        if (m_done)
            return;
        m_done = true;
        m_pacer.stop();
        emit failed(error);
    }

    std::shared_ptr<GigaChatSession> m_session;
    QByteArray m_body;
    QString m_token;
    QPointer<StreamingHttpCall> m_call;
    QTimer m_pacer;
    QList<Piece> m_outbox;
    QString m_text;
    std::optional<Json> m_functionCall;
    QString m_stateId;
    QString m_eventId;
    bool m_retried = false;
    bool m_streamEnded = false;
    bool m_done = false;
};

class GigaChatChatModel : public AgenticChatModel
{
public:
    explicit GigaChatChatModel(std::shared_ptr<GigaChatSession> session)
        : m_session(std::move(session))
    { }
    AgenticModelReply *send(const QList<AiMessage> &messages) override
    {
        // After closing, the session has no token manager left, and the reply's constructor would
        // need it.
        if (m_session->closed)
            throw MorvaneException(QStringLiteral("Клиент GigaChat уже закрыт."));
        return new GigaChatReply(m_session, messages);
    }

private:
    std::shared_ptr<GigaChatSession> m_session;
};

} // namespace

// The text {"a":1} goes out unchanged and the text 12 stays a bare 12, as both parse; the text
// done becomes "done" with its quotes.
QString gigaChatFunctionContent(const JsonValue &result)
{
    if (result.isString()) {
        const QString text = json::toQString(result.json().get<std::string>());
        if (json::parse(text.toUtf8()))
            return text;
        return QString::fromUtf8(json::toCompactText(result.json()));
    }
    return QString::fromUtf8(result.compactText());
}

GigaChatAgenticAdapter::GigaChatAgenticAdapter(
    GigaChatRuntimeConfiguration configuration, GigaChatEndpoints endpoints)
    : m_configuration(std::move(configuration))
    , m_endpoints(std::move(endpoints))
{
}

// The thinking callback is left unnamed and is not called.
AgenticAgentLease GigaChatAgenticAdapter::createAgent(const QString &modelName,
    std::function<void()>, std::function<void(const AgentRunUsage &)> onUsage,
    const QList<MorvaneToolPointer> &tools)
{
    auto session = std::make_shared<GigaChatSession>();
    session->authorizationKey = m_configuration.authorizationKey;
    session->modelName = modelName.isEmpty() ? QStringLiteral("GigaChat-3-Ultra") : modelName;
    session->chatUrl = serviceUrl(m_endpoints.apiRoot, QStringLiteral("/v1/chat/completions"));
    // Throws for a CA file without certificates, so that mistake surfaces when the agent is
    // created and not at its first request.
    session->tls = gigaChatTlsConfiguration(m_endpoints.caFile);
    session->tools = tools;
    session->onUsage = std::move(onUsage);
    session->network.reset(new QNetworkAccessManager);
    session->tokens.reset(new GigaChatTokenManager(m_configuration.authorizationKey,
        m_configuration.scope, session->network.get(), m_endpoints.authUrl, session->tls));
    session->pieceDelayMs = m_pieceDelayMs;
    // The order matters: `closed` refuses new turns, close() then fails the callers still waiting
    // for a token, and the token manager goes before the network manager it points to.
    return AgenticAgentLease { std::make_shared<GigaChatChatModel>(session), [session] {
                                  session->closed = true;
                                  session->tokens->close();
                                  session->tokens.reset();
                                  session->network.reset();
                              } };
}

} // namespace morvane
