#include "features/ai/infrastructure/deepseek_provider.h"

#include "core/base/deleted_later.h"
#include "core/model/project_json.h"
#include "features/ai/infrastructure/agent_service_roots.h"
#include "features/ai/infrastructure/provider_wire.h"
#include "features/ai/infrastructure/streaming_http_call.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <optional>

namespace morvane {
namespace {

qint64 tokensOf(const Json &usage, const char *key)
{
    const auto it = usage.find(key);
    if (it == usage.end() || !it->is_number())
        return 0;
    const double value = it->get<double>();
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

struct DeepSeekSession
{
    QString apiKey;
    bool thinkingEnabled = false;
    QString modelName;
    QUrl chatUrl;
    QList<MorvaneToolPointer> tools;
    std::function<void()> onThinking;
    std::function<void(const AgentRunUsage &)> onUsage;
    // The reasoning of the latest reply of this run.
    std::optional<QString> lastReasoning;
    // The run may end inside a signal of one of its replies, which belong to this manager.
    DeletedLater<QNetworkAccessManager> network { new QNetworkAccessManager };
    bool closed = false;
};

Json openAiMessages(const QList<AiMessage> &messages)
{
    Json list = Json::array();
    for (const AiMessage &message : messages) {
        if (message.hasToolResult()) {
            for (const AiContentPart &part : message.parts()) {
                if (const auto *result = std::get_if<AiToolResultPart>(&part)) {
                    Json item = Json::object();
                    item["role"] = "tool";
                    item["tool_call_id"] = json::toStd(result->callId());
                    item["content"] = json::toStd(toolResultText(result->result()));
                    list.push_back(std::move(item));
                }
            }
            continue;
        }
        Json item = Json::object();
        switch (message.role()) {
        case AiRole::system: item["role"] = "system"; break;
        case AiRole::assistant: item["role"] = "assistant"; break;
        default: item["role"] = "user"; break;
        }
        item["content"] = json::toStd(message.plainText());
        Json calls = Json::array();
        for (const AiContentPart &part : message.parts()) {
            if (const auto *call = std::get_if<AiToolCallPart>(&part)) {
                Json function = Json::object();
                function["name"] = json::toStd(call->name());
                function["arguments"] = json::toStd(toolArgumentsText(call->arguments()));
                Json entry = Json::object();
                entry["id"] = json::toStd(call->id());
                entry["type"] = "function";
                entry["function"] = std::move(function);
                calls.push_back(std::move(entry));
            }
        }
        if (!calls.empty())
            item["tool_calls"] = std::move(calls);
        list.push_back(std::move(item));
    }
    return list;
}

QByteArray requestBody(DeepSeekSession &session, const QList<AiMessage> &messages)
{
    Json body = Json::object();
    body["model"] = json::toStd(session.modelName);
    body["messages"] = openAiMessages(messages);
    if (!session.tools.isEmpty()) {
        Json tools = Json::array();
        for (const MorvaneToolPointer &tool : session.tools) {
            Json function = Json::object();
            function["name"] = json::toStd(tool->name());
            function["description"] = json::toStd(tool->description());
            function["parameters"] = tool->inputSchema().json();
            Json entry = Json::object();
            entry["type"] = "function";
            entry["function"] = std::move(function);
            tools.push_back(std::move(entry));
        }
        body["tools"] = std::move(tools);
    }
    body["stream"] = true;
    body["stream_options"] = Json::object({ { "include_usage", true } });
    body["thinking"] = Json::object({ { "type", session.thinkingEnabled ? "enabled" : "disabled" } });

    if (session.lastReasoning) {
        Json &list = body["messages"];
        bool placed = false;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->value("role", std::string()) == "assistant" && it->contains("tool_calls")
                && (*it)["tool_calls"].is_array()) {
                (*it)["reasoning_content"] = json::toStd(*session.lastReasoning);
                placed = true;
                break;
            }
        }
        if (!placed)
            session.lastReasoning.reset();
    }
    return json::toCompactText(body);
}

class DeepSeekReply : public AgenticModelReply
{
public:
    DeepSeekReply(std::shared_ptr<DeepSeekSession> session, const QList<AiMessage> &messages)
        : m_session(std::move(session))
    {
        QNetworkRequest request(m_session->chatUrl);
        request.setRawHeader("Authorization", "Bearer " + m_session->apiKey.trimmed().toUtf8());
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "text/event-stream");
        m_call = new StreamingHttpCall(m_session->network.get(), request,
            requestBody(*m_session, messages), {}, this);
        connect(m_call, &StreamingHttpCall::lineReceived, this,
            [this](const QByteArray &line) { onLine(line); });
        connect(m_call, &StreamingHttpCall::finished, this, [this] { complete(); });
        connect(m_call, &StreamingHttpCall::failed, this,
            [this](const AgentFailure &error, int status, const QByteArray &body) {
                emit failed(providerFailure(error, status, body, m_session->apiKey));
            });
    }

    void abort() override
    {
        m_done = true;
        m_call->abort();
    }

private:
    void onLine(const QByteArray &line)
    {
        if (m_done)
            return;
        emit progressed();
        const std::optional<Json> event = serverSentEvent(line);
        if (!event)
            return;
        if (const auto usage = event->find("usage"); usage != event->end() && usage->is_object()) {
            if (m_session->onUsage)
                m_session->onUsage(AgentRunUsage(tokensOf(*usage, "prompt_tokens"),
                    tokensOf(*usage, "completion_tokens"), tokensOf(*usage, "prompt_cache_hit_tokens"),
                    tokensOf(*usage, "prompt_cache_miss_tokens")));
        }
        const auto choices = event->find("choices");
        if (choices == event->end() || !choices->is_array() || choices->empty()
            || !(*choices)[0].is_object())
            return;
        const Json &choice = (*choices)[0];
        const auto delta = choice.find("delta");
        if (delta == choice.end() || !delta->is_object())
            return;
        if (const auto reasoning = delta->find("reasoning_content");
            reasoning != delta->end() && reasoning->is_string()) {
            const QString piece = json::toQString(reasoning->get<std::string>());
            m_reasoning += piece;
            if (!piece.isEmpty() && m_session->onThinking)
                m_session->onThinking();
        }
        if (const auto content = delta->find("content"); content != delta->end() && content->is_string()) {
            const QString piece = json::toQString(content->get<std::string>());
            m_text += piece;
            if (!piece.isEmpty())
                emit textDelta(piece);
        }
        if (const auto calls = delta->find("tool_calls"); calls != delta->end() && calls->is_array())
            m_calls.add(*calls);
    }

    void complete()
    {
        if (m_done)
            return;
        m_done = true;
        m_session->lastReasoning = m_reasoning.isEmpty() ? std::nullopt : std::optional(m_reasoning);
        QList<AiContentPart> parts;
        if (!m_text.isEmpty())
            parts.append(AiTextPart(m_text));
        for (const AiToolCallPart &call : m_calls.parts())
            parts.append(call);
        emit completed(AiMessage(AiRole::assistant, parts));
    }

    std::shared_ptr<DeepSeekSession> m_session;
    StreamingHttpCall *m_call = nullptr;
    QString m_text;
    QString m_reasoning;
    StreamedToolCalls m_calls;
    bool m_done = false;
};

class DeepSeekChatModel : public AgenticChatModel
{
public:
    explicit DeepSeekChatModel(std::shared_ptr<DeepSeekSession> session)
        : m_session(std::move(session))
    { }
    AgenticModelReply *send(const QList<AiMessage> &messages) override
    {
        if (m_session->closed)
            throw MorvaneException(QStringLiteral("Клиент DeepSeek уже закрыт."));
        return new DeepSeekReply(m_session, messages);
    }

private:
    std::shared_ptr<DeepSeekSession> m_session;
};

} // namespace

DeepSeekAgenticAdapter::DeepSeekAgenticAdapter(DeepSeekRuntimeConfiguration configuration, QUrl apiRoot)
    : m_configuration(std::move(configuration))
    , m_apiRoot(std::move(apiRoot))
{
}

AgenticAgentLease DeepSeekAgenticAdapter::createAgent(const QString &modelName,
    std::function<void()> onThinking, std::function<void(const AgentRunUsage &)> onUsage,
    const QList<MorvaneToolPointer> &tools)
{
    if (m_configuration.apiKey.trimmed().isEmpty())
        throw MorvaneException(
            QStringLiteral("Не указан API-токен DeepSeek. Укажите его в настройках агента."));
    auto session = std::make_shared<DeepSeekSession>();
    session->apiKey = m_configuration.apiKey;
    session->thinkingEnabled = m_configuration.thinkingEnabled;
    session->modelName = modelName;
    session->chatUrl = serviceUrl(m_apiRoot, QStringLiteral("/chat/completions"));
    session->tools = tools;
    session->onThinking = std::move(onThinking);
    session->onUsage = std::move(onUsage);
    return AgenticAgentLease { std::make_shared<DeepSeekChatModel>(session), [session] {
                                  session->closed = true;
                                  session->network.reset();
                              } };
}

} // namespace morvane
