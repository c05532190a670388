/*
 * Puts the model's question to the author and turns the reply into JSON the model can read. The
 * schema tells the model which arguments to send; execute() parses them, refuses a blank question
 * at once, and otherwise waits for what the context's askAuthor() delivers. Either way the result
 * is an object with one key, "answer" or "error", so a question left unanswered reaches the model
 * as words it can act on.
 */
#include "features/ai/application/ask_author_tool.h"

#include "core/base/delivered_to.h"
#include "core/model/project_json.h"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

JsonValue answerWith(const char *key, const QString &text)
{
    Json answer = Json::object();
    answer[key] = json::toStd(text);
    return JsonValue(std::move(answer));
}

Json property(const char *type, const char *description)
{
    Json schema = Json::object();
    schema["type"] = type;
    schema["description"] = description;
    return schema;
}

} // namespace

QString AskAuthorTool::name() const
{
    return QStringLiteral("ask_author");
}

QString AskAuthorTool::description() const
{
    return QStringLiteral(
        "Задаёт автору уточняющий вопрос и ждёт ответа. Используйте, когда решение зависит от "
        "предпочтений автора и угадывать рискованно: выбор направления сюжета, тона, объёма "
        "правок. Предложите 2–4 осмысленных варианта с понятными последствиями; автор может "
        "выбрать вариант или написать собственный ответ. Не задавайте вопросов, ответ на которые "
        "есть в рукописи или в предыдущих сообщениях.");
}

JsonValue AskAuthorTool::inputSchema() const
{
    Json option = Json::object();
    option["type"] = "object";
    option["properties"] = Json::object();
    option["properties"]["label"]
        = property("string", "Короткая формулировка варианта (1–5 слов).");
    option["properties"]["description"] = property(
        "string", "Что означает выбор этого варианта: последствия, компромиссы. Необязательно.");
    // Only the label is required, so an option without a description still fits the schema.
    option["required"] = Json::array({ "label" });

    Json options = property("array", "Предлагаемые варианты ответа (2–4).");
    options["items"] = std::move(option);

    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    schema["properties"]["question"] = property("string", "Сам вопрос, коротко и конкретно.");
    schema["properties"]["options"] = std::move(options);
    schema["properties"]["multiSelect"] = property("boolean",
        "true, если варианты не исключают друг друга и можно выбрать несколько. По умолчанию "
        "false.");
    schema["required"] = Json::array({ "question", "options" });
    return JsonValue(std::move(schema));
}

QFuture<JsonValue> AskAuthorTool::execute(
    const JsonValue &arguments, const ToolExecutionContext &context) const
{
    const AgentQuestion question = AgentQuestion::fromToolArguments(arguments);
    // The schema asks for the key but not for visible text, so a question of spaces alone is
    // caught here, before the author is disturbed.
    if (question.question().trimmed().isEmpty())
        return QtFuture::makeReadyFuture(
            answerWith("error", QStringLiteral("Пустой вопрос. Передайте текст в «question».")));
    return deliveredTo(context.owner(), context.askAuthor(question))
        .andThen([](const std::optional<QString> &answer) {
            // No reply and a reply of spaces alone both leave `text` empty and end in the error
            // below. Trimming serves this test only: a reply of "  да " is passed on with its
            // spaces.
            const QString text = answer ? answer->trimmed() : QString();
            if (text.isEmpty())
                return answerWith("error",
                    QStringLiteral("Автор не ответил на вопрос. Не повторяйте его; продолжайте по "
                                   "последним указаниям."));
            return answerWith("answer", *answer);
        });
}

} // namespace morvane
