// What the book tools share: a tool made of its name, description, schema, risk and work; the
// schema pieces; reading the model's arguments; and the answers. Every answer is one JSON object
// whose keys keep the order they were written in; an expected failure is answered as
// {"error": message}, never thrown.
#pragma once

#include "core/model/project_json.h"
#include "features/ai/domain/book_context.h"
#include "features/ai/domain/morvane_tool.h"

#include <QFuture>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane::book_tools {

using Execute = std::function<QFuture<JsonValue>(const JsonValue &arguments, const ToolExecutionContext &context)>;

class FunctionTool : public MorvaneTool
{
public:
    FunctionTool(QString name, ToolRisk risk, QString description, Json schema, Execute execute)
        : m_name(std::move(name))
        , m_risk(risk)
        , m_description(std::move(description))
        , m_schema(std::move(schema))
        , m_execute(std::move(execute))
    { }
    QString name() const override { return m_name; }
    QString description() const override { return m_description; }
    JsonValue inputSchema() const override { return m_schema; }
    ToolRisk risk() const override { return m_risk; }
    QFuture<JsonValue> execute(const JsonValue &arguments, const ToolExecutionContext &context) const override
    {
        return m_execute(arguments, context);
    }

private:
    QString m_name;
    ToolRisk m_risk;
    QString m_description;
    JsonValue m_schema;
    Execute m_execute;
};

MorvaneToolPointer makeTool(const char *name, ToolRisk risk, const QString &description, Json schema,
    Execute execute);

inline Json text(const QString &value)
{
    return json::toStd(value);
}
Json textList(const QStringList &values);

// {"type": "object", "properties": …, "required": […] only when something is required}.
Json objectSchema(Json properties = Json::object(), const QStringList &required = {});
// {"type": type} with a description when given.
Json typed(const char *type, const QString &description = {});

QFuture<JsonValue> ready(Json answer);
Json errorAnswer(const QString &message);
QFuture<JsonValue> failWith(const QString &message);

// The argument when it has that type; none when missing, null or of another type.
std::optional<QString> textArgument(const JsonValue &arguments, const char *key);
std::optional<qint64> integerArgument(const JsonValue &arguments, const char *key);
std::optional<bool> boolArgument(const JsonValue &arguments, const char *key);
bool hasArgument(const JsonValue &arguments, const char *key);

// What the model is told of a chapter that could not be read: which, why in the author's words, and
// that its text is out of reach (the author can bring back its last readable text from its
// history).
QString unreadableChapterNote(const BookContextChapter &chapter);
// [{"id", "title", "problem"}] of each such chapter.
Json unreadableChaptersList(const QList<BookContextChapter> &chapters);

// A window of a chapter's text as "read_chapter" and "read_chapter_snapshot" cut it.
Json chapterWindow(const QString &chapterId, const QString &title, const QString &text,
    const JsonValue &arguments);

} // namespace morvane::book_tools
