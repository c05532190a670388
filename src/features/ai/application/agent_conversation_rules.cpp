/*
 * Fits chat messages into a model request and reads proposals back out of finished tool runs.
 * historyWindow() picks a suffix of the history by estimated tokens and passes a shortened one
 * through sanitizedHistory(), while boundedForHistory() cuts the tool results inside a single
 * message. completedCorrections() joins the arguments of each finished proposal call with the edit
 * ids in its result. It needs uncut results, because boundedToolResult() turns a long object into
 * a string, from which no correction can be read. The remaining functions fold text to recognise
 * greetings and to make titles.
 */
#include "features/ai/application/agent_conversation_rules.h"

#include "core/model/project_json.h"
#include "features/ai/domain/book_context.h"

#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace morvane {
namespace {

constexpr qsizetype kToolResultLimit = 2000;
constexpr qint64 kMessageOverhead = 4;

// A missing field and an explicit null both give the fallback, while a present empty string is
// returned as it is. Another type throws, so a malformed edit does not pass as one with an empty
// anchor or replacement.
QString textOrEmpty(const Json &object, const char *key, const QString &fallback = {})
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw std::logic_error(std::string("correction field is not text: ") + key);
    return json::toQString(it->get<std::string>());
}

AgentChatCorrection editCorrection(const Json &arguments, const QString &editId)
{
    return AgentChatCorrection(editId, textOrEmpty(arguments, "kind", QStringLiteral("replace")),
        textOrEmpty(arguments, "anchorQuote"), textOrEmpty(arguments, "replacement"),
        textOrEmpty(arguments, "reason"), false);
}

// A plain-text field of a model's arguments, empty unless it is text.
QString looseText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? json::toQString(it->get<std::string>())
                                                  : QString();
}

// The texts of a correction come from the call's arguments and its id from the result, so both
// halves are needed. A failed call, another tool's name or a result without a usable id gives an
// empty list.
QList<AgentChatCorrection> correctionsFromTool(
    const AiToolCallPart &call, const AiToolResultPart &resultPart)
{
    const Json &result = resultPart.result().json();
    if (resultPart.isError() || !result.is_object() || result.contains("error"))
        return {};
    const Json &arguments = call.arguments().json();
    if (call.name() == QLatin1String("propose_edits")) {
        const auto requested = arguments.find("edits");
        const auto made = result.find("edits");
        if (!arguments.is_object() || requested == arguments.end() || !requested->is_array()
            || made == result.end() || !made->is_array())
            return {};
        QList<AgentChatCorrection> corrections;
        // Walks the edits that were made, not those requested, because index points back into the
        // request. With three requested edits and made entries for index 0 and 2, corrections come
        // from requested items 0 and 2, and item 1 gets none.
        for (const Json &item : *made) {
            if (!item.is_object())
                continue;
            const auto index = item.find("index");
            const auto editId = item.find("editId");
            if (index == item.end() || !(index->is_number_integer() || index->is_number_unsigned())
                || editId == item.end() || !editId->is_string())
                continue;
            const qint64 at = index->get<qint64>();
            // The range check must stand before the subscript, since nlohmann does not check
            // bounds on a const array. With two requested edits, index 2 is skipped.
            if (at < 0 || at >= qint64(requested->size()) || !(*requested)[at].is_object())
                continue;
            corrections.append(
                editCorrection((*requested)[at], json::toQString(editId->get<std::string>())));
        }
        return corrections;
    }
    const bool append = call.name() == QLatin1String("propose_append");
    if (!append && call.name() != QLatin1String("propose_edit"))
        return {};
    const auto editId = result.find("editId");
    if (editId == result.end() || !editId->is_string() || editId->get<std::string>().empty())
        return {};
    const QString id = json::toQString(editId->get<std::string>());
    const Json args = arguments.is_object() ? arguments : Json::object();
    // An append has no anchor and takes its text from "content". looseText() reads it, so a field
    // of the wrong type becomes empty here, where editCorrection() would throw.
    if (append)
        return { AgentChatCorrection(id, QStringLiteral("append"), QString(),
            looseText(args, "content"), looseText(args, "reason"), true) };
    return { editCorrection(args, id) };
}

} // namespace

QList<AiMessage> sanitizedHistory(const QList<AiMessage> &messages)
{
    // Two passes are needed: a call and its result can sit in different messages, so the ids of
    // the whole list must be known before a part is judged.
    QSet<QString> calls;
    QSet<QString> results;
    for (const AiMessage &message : messages) {
        for (const AiContentPart &part : message.parts()) {
            if (const auto *call = std::get_if<AiToolCallPart>(&part))
                calls.insert(call->id());
            else if (const auto *result = std::get_if<AiToolResultPart>(&part))
                results.insert(result->callId());
        }
    }
    // Ids seen on one side only fall out here. With calls a and b and results b and c, only b is
    // paired, so call a and result c are dropped below.
    const QSet<QString> paired = calls & results;

    QList<AiMessage> kept;
    for (const AiMessage &message : messages) {
        QList<AiContentPart> parts;
        bool hasResult = false;
        for (const AiContentPart &part : message.parts()) {
            if (const auto *call = std::get_if<AiToolCallPart>(&part)) {
                if (!paired.contains(call->id()))
                    continue;
            } else if (const auto *result = std::get_if<AiToolResultPart>(&part)) {
                if (!paired.contains(result->callId()))
                    continue;
                hasResult = true;
            }
            parts.append(part);
        }
        if (parts.isEmpty())
            continue;
        AiMessage copy = message.withParts(std::move(parts));
        kept.append(hasResult ? copy.withRole(AiRole::tool) : copy);
    }
    return kept;
}

qint64 historyBudget(qint64 contextWindow)
{
    // Multiplying before dividing keeps the integer rounding below one token: a ceiling of 1001
    // gives 35035 / 100 = 350.
    return agentContextCeiling(contextWindow) * 35 / 100;
}

QList<AiMessage> historyWindow(const QList<AiMessage> &history, qint64 contextWindow)
{
    if (history.isEmpty())
        return {};
    const qint64 budget = historyBudget(contextWindow);
    qint64 total = 0;
    std::optional<qsizetype> accepted;
    // Walks from newest to oldest and may cut only at a user message or at the very first one, so
    // a turn is not split. With a budget of 100 and costs of 50 (user), 40, 30 (user) and 20, the
    // total is 50 at the second user message, which is accepted, and 140 at the first, which stops
    // the walk; the last two messages go.
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        total += ConservativeTokenEstimator::estimate(history.at(i).plainText()) + kMessageOverhead;
        if (history.at(i).role() != AiRole::user && i != 0)
            continue;
        if (total > budget && accepted)
            break;
        accepted = i;
        // Reached over budget only when nothing was accepted before, that is for the newest turn:
        // it is kept although it is too large, and nothing older is added.
        if (total > budget)
            break;
    }
    const qsizetype start = accepted.value_or(0);
    if (start == 0)
        return history;
    return sanitizedHistory(history.mid(start));
}

JsonValue boundedToolResult(const JsonValue &result)
{
    const QString text = result.isString() ? json::toQString(result.json().get<std::string>())
                                           : QString::fromUtf8(result.compactText());
    // The limit counts UTF-16 units of the raw string or of the compact JSON, and a result within
    // it keeps its JSON type. A cut text has 2000 units plus a marker of 12, and cutting it again
    // gives the same text.
    if (text.size() <= kToolResultLimit)
        return result;
    return JsonValue(Json(json::toStd(text.left(kToolResultLimit) + QStringLiteral("… [обрезано]"))));
}

AiMessage boundedForHistory(const AiMessage &message)
{
    QList<AiContentPart> parts;
    bool hasResult = false;
    for (const AiContentPart &part : message.parts()) {
        if (const auto *result = std::get_if<AiToolResultPart>(&part)) {
            parts.append(AiToolResultPart(
                result->callId(), boundedToolResult(result->result()), result->isError()));
            hasResult = true;
        } else {
            parts.append(part);
        }
    }
    AiMessage bounded = message.withParts(std::move(parts));
    return hasResult ? bounded.withRole(AiRole::tool) : bounded;
}

QList<AgentChatCorrection> completedCorrections(const QList<AgentToolActivity> &activities)
{
    QList<AgentChatCorrection> corrections;
    for (const AgentToolActivity &activity : activities) {
        if (activity.completed && activity.result)
            corrections.append(correctionsFromTool(activity.call, *activity.result));
    }
    return corrections;
}

bool isLightweightConversation(const QString &text)
{
    static const QRegularExpression punctuation(QStringLiteral("[!?.,;:]+"));
    static const QRegularExpression blanks(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QSet<QString> greetings { QStringLiteral("привет"), QStringLiteral("здравствуйте"),
        QStringLiteral("здравствуй"), QStringLiteral("доброе утро"), QStringLiteral("добрый день"),
        QStringLiteral("добрый вечер"), QStringLiteral("как ты"), QStringLiteral("как дела"),
        QStringLiteral("что нового"), QStringLiteral("спасибо"), QStringLiteral("благодарю") };
    QString folded = text.toLower();
    folded.remove(punctuation);
    folded.replace(blanks, QStringLiteral(" "));
    folded = folded.trimmed();
    // The whole folded text must equal one entry. "Привет!" folds to "привет" and matches, while
    // "Привет, как дела?" folds to "привет как дела", which is not in the set.
    return folded.size() <= 80 && greetings.contains(folded);
}

QString sessionTitleFrom(const QString &text)
{
    static const QRegularExpression blanks(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString title = QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
    if (title.size() <= 42)
        return title;
    // Never half of a surrogate pair at the end of a title.
    return title.left(title.at(41).isHighSurrogate() ? 41 : 42);
}

} // namespace morvane
