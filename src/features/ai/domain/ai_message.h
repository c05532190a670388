// The conversation as the model sees it: messages of a role made of text parts, tool calls and
// tool results. Immutable values; a message's parts and metadata never change once made.
#pragma once

#include "core/model/json_value.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace morvane {

enum class AiRole { system, user, assistant, tool };

QString aiRoleName(AiRole role);
std::optional<AiRole> aiRoleFromName(const QString &name);

class AiTextPart
{
public:
    explicit AiTextPart(QString text)
        : m_text(std::move(text))
    { }
    const QString &text() const { return m_text; }
    bool operator==(const AiTextPart &) const = default;

private:
    QString m_text;
};

class AiToolCallPart
{
public:
    // `arguments` is the call's JSON object as the model wrote it.
    AiToolCallPart(QString id, QString name, JsonValue arguments)
        : m_id(std::move(id))
        , m_name(std::move(name))
        , m_arguments(std::move(arguments))
    { }
    // The provider's call id; may be empty.
    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const JsonValue &arguments() const { return m_arguments; }
    bool operator==(const AiToolCallPart &) const = default;

private:
    QString m_id;
    QString m_name;
    JsonValue m_arguments;
};

class AiToolResultPart
{
public:
    AiToolResultPart(QString callId, JsonValue result, bool isError = false)
        : m_callId(std::move(callId))
        , m_result(std::move(result))
        , m_isError(isError)
    { }
    const QString &callId() const { return m_callId; }
    // Usually the tool's JSON object, sometimes text.
    const JsonValue &result() const { return m_result; }
    bool isError() const { return m_isError; }
    bool operator==(const AiToolResultPart &) const = default;

private:
    QString m_callId;
    JsonValue m_result;
    bool m_isError;
};

using AiContentPart = std::variant<AiTextPart, AiToolCallPart, AiToolResultPart>;

class AiMessage
{
public:
    AiMessage(AiRole role, QList<AiContentPart> parts, JsonValue metadata = JsonValue::emptyObject())
        : m_role(role)
        , m_parts(std::move(parts))
        , m_metadata(metadata.isObject() ? std::move(metadata) : JsonValue::emptyObject())
    { }
    static AiMessage text(AiRole role, const QString &text);

    AiRole role() const { return m_role; }
    const QList<AiContentPart> &parts() const { return m_parts; }
    // Always a JSON object.
    const JsonValue &metadata() const { return m_metadata; }

    // The texts of the text parts joined with nothing between them; tool parts add nothing.
    QString plainText() const;
    bool hasToolResult() const;

    AiMessage withRole(AiRole role) const;
    AiMessage withParts(QList<AiContentPart> parts) const;

    bool operator==(const AiMessage &) const = default;

private:
    AiRole m_role;
    QList<AiContentPart> m_parts;
    JsonValue m_metadata;
};

} // namespace morvane
