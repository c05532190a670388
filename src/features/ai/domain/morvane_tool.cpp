/*
 * Keeps a book's tools unique by name and checks a call's arguments against the tool's own schema.
 * The registry settles duplicates when it is built, so a lookup by name has one possible answer.
 * The argument check stops at the first problem and words it for the model, while schema parts it
 * doesn't understand let the argument through.
 */
#include "features/ai/domain/morvane_tool.h"

#include "core/model/enum_names.h"
#include "core/model/project_json.h"

#include <nlohmann/json.hpp>

#include <array>

namespace morvane {
namespace {

// In the order of ToolRisk's enumerators; a new risk needs its name at the same position.
constexpr std::array<const char *, 3> kRiskNames { "readOnly", "reversibleWrite", "destructive" };

bool hasType(const Json &value, const std::string &type)
{
    if (type == "string")
        return value.is_string();
    if (type == "integer")
        return value.is_number_integer() || value.is_number_unsigned();
    if (type == "number")
        return value.is_number();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "array")
        return value.is_array();
    if (type == "object")
        return value.is_object();
    // A type name not listed above counts as a match, so an unusual schema never blocks a call.
    return true;
}

} // namespace

QString toolRiskName(ToolRisk risk)
{
    return QString::fromLatin1(enumName(kRiskNames, risk));
}

QFuture<std::optional<QString>> ToolExecutionContext::askAuthor(const AgentQuestion &question) const
{
    // Calling an empty std::function would throw, so a run without a callback answers at once with
    // no answer.
    if (!m_askAuthor)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return m_askAuthor(question);
}

MorvaneToolRegistry::MorvaneToolRegistry(const QList<MorvaneToolPointer> &tools)
{
    for (const MorvaneToolPointer &tool : tools) {
        // Null entries are dropped here, which lets the name comparisons below and in find()
        // dereference freely.
        if (!tool)
            continue;
        bool replaced = false;
        for (MorvaneToolPointer &kept : m_tools) {
            if (kept->name() == tool->name()) {
                // Replaced in place, so the list order holds: a, b and a second a give the second
                // a, then b.
                kept = tool;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_tools.append(tool);
    }
}

MorvaneToolPointer MorvaneToolRegistry::find(const QString &name) const
{
    for (const MorvaneToolPointer &tool : m_tools) {
        if (tool->name() == name)
            return tool;
    }
    return nullptr;
}

std::optional<QString> validateToolArguments(const MorvaneTool &tool, const JsonValue &arguments)
{
    // The schema comes back by value; this local keeps it alive while its parts are read.
    const JsonValue schema = tool.inputSchema();
    const Json &required = schema.at("required");
    if (required.is_array()) {
        for (const Json &name : required) {
            if (!name.is_string())
                continue;
            if (!arguments.contains(name.get<std::string>()))
                return QStringLiteral("Не хватает обязательного аргумента «%1».")
                    .arg(json::toQString(name.get<std::string>()));
        }
    }
    const Json &properties = schema.at("properties");
    if (properties.is_object()) {
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const Json &argument = arguments.at(it.key());
            // A null argument isn't type-checked, whatever type the schema names.
            if (argument.is_null() || !it->is_object())
                continue;
            const auto type = it->find("type");
            // A "type" given as a list, such as ["string", "null"], is not checked either.
            if (type == it->end() || !type->is_string())
                continue;
            if (!hasType(argument, type->get<std::string>()))
                return QStringLiteral("Аргумент «%1» должен иметь тип %2.")
                    .arg(json::toQString(it.key()), json::toQString(type->get<std::string>()));
        }
    }
    return std::nullopt;
}

} // namespace morvane
