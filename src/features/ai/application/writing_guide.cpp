/*
 * Keeps the fixed list of guide topics and offers it to the model in two ways, as a text manifest
 * and as the enum in the schema of read_writing_guide. Both are derived from topics(), as is the
 * check in execute, so the ids agree everywhere. The guide texts are not held here: execute passes
 * a known id to the loader given to the tool and wraps the text it yields.
 */
#include "features/ai/application/writing_guide.h"

#include "core/base/delivered_to.h"
#include "core/model/project_json.h"

namespace morvane {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. A new entry shows up in the manifest, the schema and the error text by itself, but the
// loader must know its id as well.
const QList<WritingGuideTopic> &WritingGuide::topics()
{
    static const QList<WritingGuideTopic> topics {
        { QStringLiteral("prose-craft"),
            QStringLiteral("Writing new or replacement prose: rhythm, image, voice, dialogue, "
                           "concrete language.") },
        { QStringLiteral("planning"),
            QStringLiteral("Turning a direction into arcs, chapters, scenes, and beats.") },
        { QStringLiteral("review"),
            QStringLiteral("Diagnosing a draft without rewriting it: developmental and line editing.") },
        { QStringLiteral("simulation"),
            QStringLiteral("Answering as a bounded character or as a first-time reader.") },
        { QStringLiteral("continuity-and-memory"),
            QStringLiteral("Continuity checks and deciding which story facts are worth remembering.") },
        { QStringLiteral("diagnostic-patterns"),
            QStringLiteral("Named prose faults and the corrections that address them, for "
                           "line-level refinement.") },
    };
    return topics;
}

QStringList WritingGuide::topicIds()
{
    QStringList ids;
    for (const WritingGuideTopic &topic : topics())
        ids.append(topic.id);
    return ids;
}

// Each topic becomes one line, for instance "- planning: Turning a direction into arcs, chapters,
// scenes, and beats."
QString WritingGuide::manifest()
{
    QStringList lines { QStringLiteral(
        "Reference guides available through the read_writing_guide tool. They are not included "
        "below; read one when the active pass calls for it, and do not guess at its contents.") };
    for (const WritingGuideTopic &topic : topics())
        lines.append(QStringLiteral("- ") + topic.id + QStringLiteral(": ") + topic.summary);
    return lines.join(u'\n');
}

QString WritingGuideTool::name() const
{
    return QStringLiteral("read_writing_guide");
}

QString WritingGuideTool::description() const
{
    return QStringLiteral(
        "Читает одну справку встроенной литературной методики Морвейна. Вызывайте, когда текущий "
        "проход требует ремесленных указаний: перед написанием прозы — prose-craft, перед "
        "разбором — review, перед планированием — planning. Не пересказывайте справку автору: это "
        "ваша рабочая инструкция, а не ответ.");
}

JsonValue WritingGuideTool::inputSchema() const
{
    Json topics = Json::array();
    for (const QString &id : WritingGuide::topicIds())
        topics.push_back(json::toStd(id));
    Json topic = Json::object();
    topic["type"] = "string";
    topic["enum"] = std::move(topics);
    topic["description"] = "Какую справку прочитать.";
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    schema["properties"]["topic"] = std::move(topic);
    schema["required"] = Json::array({ "topic" });
    return JsonValue(std::move(schema));
}

QFuture<JsonValue> WritingGuideTool::execute(
    const JsonValue &arguments, const ToolExecutionContext &context) const
{
    const Json &topic = arguments.at("topic");
    const QStringList ids = WritingGuide::topicIds();
    // The type test comes first because get<std::string> on another JSON type throws
    // Json::type_error, which ToolGate does not turn into an answer but lets end the run. An
    // unknown id is answered with the list of valid ones, so the model can try again.
    if (!topic.is_string() || !ids.contains(json::toQString(topic.get<std::string>()))) {
        Json answer = Json::object();
        answer["error"] = json::toStd(
            QStringLiteral("Нет такой справки. Доступны: ") + ids.join(QStringLiteral(", ")) + u'.');
        return QtFuture::makeReadyFuture(JsonValue(std::move(answer)));
    }
    const QString id = json::toQString(topic.get<std::string>());
    // id is captured by value because the guide may arrive after execute has returned.
    return deliveredTo(context.owner(), m_loader(id)).andThen([id](const QString &guide) {
        Json answer = Json::object();
        answer["topic"] = json::toStd(id);
        answer["guide"] = json::toStd(guide);
        return JsonValue(std::move(answer));
    });
}

} // namespace morvane
