/*
 * Holds a JSON tree behind a shared pointer to const, with null kept as no pointer at all. The
 * type tests therefore check the pointer first, and json() and at() fall back on one static null,
 * so a reference can be returned even when there is no value.
 */
#include "core/model/json_value.h"

#include "core/model/project_json.h"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

} // namespace

JsonValue::JsonValue(const Json &value)
{
    if (!value.is_null())
        m_value = std::make_shared<const Json>(value);
}

JsonValue::JsonValue(Json &&value)
{
    if (!value.is_null())
        m_value = std::make_shared<const Json>(std::move(value));
}

JsonValue JsonValue::emptyObject()
{
    return JsonValue(Json::object());
}

const Json &JsonValue::json() const
{
    return m_value ? *m_value : nullJson();
}

bool JsonValue::isNull() const
{
    return !m_value;
}

bool JsonValue::isObject() const
{
    return m_value && m_value->is_object();
}

bool JsonValue::isArray() const
{
    return m_value && m_value->is_array();
}

bool JsonValue::isString() const
{
    return m_value && m_value->is_string();
}

// The reference points into the shared tree, so it must not outlive the last value that holds it.
const Json &JsonValue::at(std::string_view key) const
{
    if (!isObject())
        return nullJson();
    const auto it = m_value->find(key);
    return it == m_value->end() ? nullJson() : *it;
}

bool JsonValue::contains(std::string_view key) const
{
    return isObject() && m_value->contains(key);
}

QByteArray JsonValue::compactText() const
{
    return json::toCompactText(json());
}

bool operator==(const JsonValue &a, const JsonValue &b)
{
    // Covers two nulls as well; otherwise both trees are written out, so 3 and 3.0 differ.
    if (a.m_value == b.m_value)
        return true;
    return a.compactText() == b.compactText();
}

} // namespace morvane
