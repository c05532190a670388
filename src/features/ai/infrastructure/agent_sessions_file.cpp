/*
 * Turns the stored sessions into JSON text and back. Each encode function has a decode counterpart
 * that must agree with it on keys and on what may be missing. Decoding runs from the file down
 * through sessions to chat messages, and separately to model messages and their parts. A lower
 * level reports an entry it can't use as an empty optional, and the level above leaves it out and
 * carries on. Only the outermost level throws.
 */
#include "features/ai/infrastructure/agent_sessions_file.h"

#include "core/model/project_json.h"
#include "features/project/application/project_file_store.h"

#include <nlohmann/json.hpp>

namespace morvane::agent_sessions_file {
namespace {

Json encodeQuestion(const AgentChatQuestionRecord &record)
{
    Json options = Json::array();
    for (const AgentQuestionOption &option : record.question().options()) {
        Json item = Json::object();
        item["label"] = json::toStd(option.label());
        // Without a description the key is still written, as null, so each option has the same two
        // keys.
        item["description"] = option.description() ? Json(json::toStd(*option.description())) : Json();
        options.push_back(std::move(item));
    }
    Json question = Json::object();
    question["question"] = json::toStd(record.question().question());
    question["multiSelect"] = record.question().multiSelect();
    question["options"] = std::move(options);
    question["answer"] = json::toStd(record.answer());
    return question;
}

// The optional "correction" and "question" objects are what tell the kinds of message apart on
// reading; no separate kind is stored at this level.
Json encodeChatMessage(const AgentChatMessage &message)
{
    Json object = Json::object();
    object["role"] = message.role() == AgentChatRole::user ? "user" : "assistant";
    object["text"] = json::toStd(message.text());
    if (const auto &correction = message.correction()) {
        Json item = Json::object();
        item["editId"] = json::toStd(correction->editId());
        item["kind"] = json::toStd(correction->kind());
        item["snippet"] = json::toStd(correction->snippet());
        item["replacement"] = json::toStd(correction->replacement());
        item["reason"] = json::toStd(correction->reason());
        item["isAppend"] = correction->isAppend();
        object["correction"] = std::move(item);
    }
    if (const auto &question = message.question())
        object["question"] = encodeQuestion(*question);
    return object;
}

// The "kind" written here is what decodePart chooses by. A part matching none of the branches
// would give an empty object, which decodePart drops.
Json encodePart(const AiContentPart &part)
{
    Json object = Json::object();
    if (const auto *text = std::get_if<AiTextPart>(&part)) {
        object["kind"] = "text";
        object["text"] = json::toStd(text->text());
    } else if (const auto *call = std::get_if<AiToolCallPart>(&part)) {
        object["kind"] = "call";
        object["id"] = json::toStd(call->id());
        object["toolName"] = json::toStd(call->name());
        // Arguments that are not an object, such as the raw text of a malformed call, are saved as
        // {}. decodePart rejects a call without an object here, and losing the call would leave
        // its result in the history with no call to belong to.
        object["arguments"] = call->arguments().isObject() ? call->arguments().json() : Json::object();
    } else if (const auto *result = std::get_if<AiToolResultPart>(&part)) {
        object["kind"] = "result";
        object["callId"] = json::toStd(result->callId());
        object["result"] = result->result().json();
        object["isError"] = result->isError();
    }
    return object;
}

Json encodeAiMessage(const AiMessage &message)
{
    Json parts = Json::array();
    for (const AiContentPart &part : message.parts())
        parts.push_back(encodePart(part));
    Json object = Json::object();
    object["role"] = json::toStd(aiRoleName(message.role()));
    object["metadata"] = message.metadata().json();
    object["parts"] = std::move(parts);
    return object;
}

// The two lists are stored side by side because they hold different things: "messages" is the
// transcript as chat messages, "history" the exchange with the model, including tool calls and
// results.
Json encodeSession(const AgentSession &session)
{
    Json messages = Json::array();
    for (const AgentChatMessage &message : session.messages())
        messages.push_back(encodeChatMessage(message));
    Json history = Json::array();
    for (const AiMessage &message : session.history())
        history.push_back(encodeAiMessage(message));
    Json object = Json::object();
    object["id"] = json::toStd(session.id());
    object["title"] = json::toStd(session.title());
    object["createdAt"] = json::toStd(session.createdAt().toIsoString());
    object["messages"] = std::move(messages);
    object["history"] = std::move(history);
    return object;
}

// Null means the key is absent; a key holding JSON null still gives a pointer, so callers check
// the type as well. The pointer leads into `object` and is good only while that object lives
// unchanged.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only a JSON true counts: a missing key, 1 or "true" all give false, and get<bool>() is reached
// only for a boolean, as it throws for other types.
bool isTrue(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Gives nothing when there is no usable correction, which lets decodeChatMessage try the next
// form. The edit id is the one field it insists on; the others have fallbacks, with "replace" for
// a missing kind.
std::optional<AgentChatMessage> decodeCorrection(const Json &object)
{
    const Json *correction = member(object, "correction");
    if (!correction || !correction->is_object())
        return std::nullopt;
    const std::optional<QString> editId = json::optionalString(*correction, "editId");
    if (!editId)
        return std::nullopt;
    return AgentChatMessage::ofCorrection(AgentChatCorrection(*editId,
        json::stringOr(*correction, "kind", QStringLiteral("replace")),
        json::stringOr(*correction, "snippet"), json::stringOr(*correction, "replacement"),
        json::stringOr(*correction, "reason"), isTrue(*correction, "isAppend")));
}

// The question's text and its answer are both required, since the record holds a question already
// answered. Options are optional: an entry without a label is skipped, and a missing list gives a
// question with no options.
std::optional<AgentChatMessage> decodeQuestion(const Json &object)
{
    const Json *question = member(object, "question");
    if (!question || !question->is_object())
        return std::nullopt;
    const std::optional<QString> text = json::optionalString(*question, "question");
    const std::optional<QString> answer = json::optionalString(*question, "answer");
    if (!text || !answer)
        return std::nullopt;
    QList<AgentQuestionOption> options;
    if (const Json *list = member(*question, "options"); list && list->is_array()) {
        for (const Json &item : *list) {
            if (!item.is_object())
                continue;
            if (const std::optional<QString> label = json::optionalString(item, "label"))
                options.append(AgentQuestionOption(*label, json::optionalString(item, "description")));
        }
    }
    return AgentChatMessage::ofQuestion(AgentChatQuestionRecord(
        AgentQuestion(*text, std::move(options), isTrue(*question, "multiSelect")), *answer));
}

// Tries the most specific form first: correction, then question, then plain text. It never fails,
// so a message with a damaged correction still shows up as plain text. Any role but "user" is read
// as the assistant's.
AgentChatMessage decodeChatMessage(const Json &object)
{
    if (std::optional<AgentChatMessage> correction = decodeCorrection(object))
        return *correction;
    if (std::optional<AgentChatMessage> question = decodeQuestion(object))
        return *question;
    // Reached only for plain messages; for the two forms above the stored "role" and "text" are
    // not read.
    const bool user = json::stringOr(object, "role") == QLatin1String("user");
    return AgentChatMessage(user ? AgentChatRole::user : AgentChatRole::assistant,
        json::stringOr(object, "text"));
}

std::optional<AiContentPart> decodePart(const Json &object)
{
    const QString kind = json::stringOr(object, "kind");
    if (kind == QLatin1String("text"))
        return AiTextPart(json::stringOr(object, "text"));
    if (kind == QLatin1String("call")) {
        const auto id = json::optionalString(object, "id");
        const auto name = json::optionalString(object, "toolName");
        const Json *arguments = member(object, "arguments");
        // A call needs its id, its name and object arguments; short of one, the part is dropped
        // rather than filled with a default.
        if (!id || !name || !arguments || !arguments->is_object())
            return std::nullopt;
        return AiToolCallPart(*id, *name, JsonValue(*arguments));
    }
    if (kind == QLatin1String("result")) {
        const auto callId = json::optionalString(object, "callId");
        if (!callId)
            return std::nullopt;
        // A result is kept even when its value is missing, because the call id is enough to tie it
        // to its call.
        const Json *result = member(object, "result");
        return AiToolResultPart(*callId, result ? JsonValue(*result) : JsonValue(),
            isTrue(object, "isError"));
    }
    return std::nullopt;
}

// An unknown role or a missing parts list drops the whole message, while a bad part costs only
// itself. With three parts, the second of unknown kind, the message keeps the first and third in
// order; if none can be read, it stays with an empty list.
std::optional<AiMessage> decodeAiMessage(const Json &object)
{
    const std::optional<AiRole> role = aiRoleFromName(json::stringOr(object, "role"));
    const Json *parts = member(object, "parts");
    if (!role || !parts || !parts->is_array())
        return std::nullopt;
    QList<AiContentPart> decoded;
    for (const Json &item : *parts) {
        if (!item.is_object())
            continue;
        if (std::optional<AiContentPart> part = decodePart(item))
            decoded.append(std::move(*part));
    }
    // Metadata that is missing or not an object becomes an empty object, so a loaded message has
    // an object here either way.
    const Json *metadata = member(object, "metadata");
    return AiMessage(*role, std::move(decoded),
        metadata && metadata->is_object() ? JsonValue(*metadata) : JsonValue::emptyObject());
}

// A session needs its id, title and a creation time that parses; without them it is left out
// whole. Its two lists may be missing or of the wrong type, which gives an empty transcript or
// history instead.
std::optional<AgentSession> decodeSession(const Json &object)
{
    const std::optional<QString> id = json::optionalString(object, "id");
    const std::optional<QString> title = json::optionalString(object, "title");
    const std::optional<QString> created = json::optionalString(object, "createdAt");
    if (!id || !title || !created)
        return std::nullopt;
    const std::optional<UtcTime> createdAt = UtcTime::parseIso(*created);
    if (!createdAt)
        return std::nullopt;
    QList<AgentChatMessage> messages;
    if (const Json *list = member(object, "messages"); list && list->is_array()) {
        for (const Json &item : *list) {
            // Any object gives a message here, so only entries that are not objects are lost; the
            // history below can also lose objects that decodeAiMessage refuses.
            if (item.is_object())
                messages.append(decodeChatMessage(item));
        }
    }
    QList<AiMessage> history;
    if (const Json *list = member(object, "history"); list && list->is_array()) {
        for (const Json &item : *list) {
            if (!item.is_object())
                continue;
            if (std::optional<AiMessage> message = decodeAiMessage(item))
                history.append(std::move(*message));
        }
    }
    return AgentSession(*id, *title, *createdAt, std::move(messages), std::move(history));
}

} // namespace

QByteArray encode(const AgentSessionStoreState &state)
{
    Json sessions = Json::array();
    for (const AgentSession &session : state.sessions)
        sessions.push_back(encodeSession(session));
    Json file = Json::object();
    file["schemaVersion"] = 1;
    // Written as null when no session is active, so the key is present either way.
    file["activeSessionId"] = state.activeSessionId ? Json(json::toStd(*state.activeSessionId)) : Json();
    file["sessions"] = std::move(sessions);
    return json::toProjectText(file);
}

AgentSessionStoreState decode(const QByteArray &bytes)
{
    QString reason;
    const std::optional<Json> file = json::parse(bytes, &reason);
    if (!file)
        throw ProjectFileUnreadable(QStringLiteral("Файл сессий агента не читается как JSON."));
    // The root's type is checked first, so a file holding a bare array or a number ends in the
    // same error as one without the list.
    const Json *sessions = file->is_object() ? member(*file, "sessions") : nullptr;
    if (!sessions || !sessions->is_array())
        throw ProjectFileUnreadable(QStringLiteral("В файле сессий агента нет списка сессий."));
    AgentSessionStoreState state;
    state.activeSessionId = json::optionalString(*file, "activeSessionId");
    for (const Json &item : *sessions) {
        if (!item.is_object())
            continue;
        // Order is kept among the sessions that survive: of three entries whose second has no
        // title, the first and third are returned. An empty list is valid and gives a state with
        // no sessions.
        if (std::optional<AgentSession> session = decodeSession(item))
            state.sessions.append(std::move(*session));
    }
    return state;
}

} // namespace morvane::agent_sessions_file
