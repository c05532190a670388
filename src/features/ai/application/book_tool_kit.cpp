/*
 * Builds the JSON that book tools exchange with the model, in both directions. The schema helpers
 * describe what a tool accepts, the argument readers take values out of a call without trusting
 * their types, and the answer helpers wrap the result in a finished future, as Execute requires.
 * The functions share no state, so they can be called in any order.
 */
#include "features/ai/application/book_tool_kit.h"

#include "features/project/domain/chapter_unreadable.h"

#include <algorithm>

namespace morvane::book_tools {

MorvaneToolPointer makeTool(const char *name, ToolRisk risk, const QString &description, Json schema,
    Execute execute)
{
    return std::make_shared<FunctionTool>(
        QString::fromLatin1(name), risk, description, std::move(schema), std::move(execute));
}

Json textList(const QStringList &values)
{
    Json list = Json::array();
    for (const QString &value : values)
        list.push_back(text(value));
    return list;
}

Json objectSchema(Json properties, const QStringList &required)
{
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    // Without required names the key is left out rather than written as an empty list.
    if (!required.isEmpty())
        schema["required"] = textList(required);
    return schema;
}

Json typed(const char *type, const QString &description)
{
    Json schema = Json::object();
    schema["type"] = type;
    if (!description.isEmpty())
        schema["description"] = text(description);
    return schema;
}

QFuture<JsonValue> ready(Json answer)
{
    return QtFuture::makeReadyFuture(JsonValue(std::move(answer)));
}

Json errorAnswer(const QString &message)
{
    Json answer = Json::object();
    answer["error"] = text(message);
    return answer;
}

QFuture<JsonValue> failWith(const QString &message)
{
    return ready(errorAnswer(message));
}

std::optional<QString> textArgument(const JsonValue &arguments, const char *key)
{
    const Json &value = arguments.at(key);
    if (!value.is_string())
        return std::nullopt;
    return json::toQString(value.get<std::string>());
}

std::optional<qint64> integerArgument(const JsonValue &arguments, const char *key)
{
    const Json &value = arguments.at(key);
    // Nothing is converted: 5 is taken, while 5.0 and "5" both give none, and the caller's default
    // applies.
    if (!value.is_number_integer())
        return std::nullopt;
    return value.get<qint64>();
}

std::optional<bool> boolArgument(const JsonValue &arguments, const char *key)
{
    const Json &value = arguments.at(key);
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

bool hasArgument(const JsonValue &arguments, const char *key)
{
    // Tells an absent argument from one of the wrong type: for {"offset": "5"} this is true
    // although integerArgument() gives none.
    return !arguments.at(key).is_null();
}

Json chapterWindow(const QString &chapterId, const QString &title, const QString &chapterText,
    const JsonValue &arguments)
{
    // Counted in UTF-16 units, as QString does. The lower bound of 1000 also means that a reader
    // following nextOffset always moves forward.
    const qint64 maxChars = std::clamp<qint64>(integerArgument(arguments, "maxChars").value_or(12000), 1000, 50000);
    const qint64 length = chapterText.size();
    // The model's numbers are kept far from the integer limits before any arithmetic.
    const auto bounded = [](qint64 value) { return std::clamp<qint64>(value, -(qint64(1) << 40), qint64(1) << 40); };
    qint64 start = 0;
    // "around" wins over "offset" and centres the window. In a text of 30000 with the default
    // size, around 20000 gives 14000 to 26000; around 29000 gives 23000 to 30000, shorter because
    // the end is clamped. An offset past the end gives empty text and no more to read.
    if (const std::optional<qint64> around = integerArgument(arguments, "around"))
        start = std::clamp<qint64>(bounded(*around) - maxChars / 2, 0, length);
    else
        start = std::clamp<qint64>(bounded(integerArgument(arguments, "offset").value_or(0)), 0, length);
    const qint64 end = std::clamp<qint64>(start + maxChars, start, length);
    Json answer = Json::object();
    answer["chapterId"] = text(chapterId);
    answer["title"] = text(title);
    answer["offset"] = start;
    answer["text"] = text(chapterText.mid(start, end - start));
    answer["hasMore"] = end < length;
    // The key appears only when text is left, and passing it back as "offset" continues without a
    // gap or overlap.
    if (end < length)
        answer["nextOffset"] = end;
    return answer;
}

QString unreadableChapterNote(const BookContextChapter &chapter)
{
    return chapterUnreadableText(chapter.title, chapter.unreadableReason)
        + QStringLiteral(" Её текст недоступен: его нельзя прочитать, найти или править. Скажите "
                         "об этом автору: последний читаемый текст главы можно вернуть через её "
                         "меню «История главы».");
}

Json unreadableChaptersList(const QList<BookContextChapter> &chapters)
{
    // Starts as an array, so a book with no unreadable chapters gives [] and not null.
    Json list = Json::array();
    for (const BookContextChapter &chapter : chapters) {
        if (!chapter.isUnreadable())
            continue;
        Json item = Json::object();
        item["id"] = text(chapter.id);
        item["title"] = text(chapter.title);
        item["problem"] = text(unreadableChapterNote(chapter));
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace morvane::book_tools
