// Any JSON value (tool arguments, tool results, message metadata) held immutably and shared:
// copying is one reference count. Objects keep their key order, and 3 stays apart from 3.0,
// because the agent's call keys and replayed results must be the very text the model sent.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string_view>

namespace morvane {

using Json = nlohmann::ordered_json;

class JsonValue
{
public:
    JsonValue() = default; // null
    JsonValue(const Json &value);
    JsonValue(Json &&value);
    static JsonValue emptyObject();

    const Json &json() const;
    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    bool isString() const;
    // The member `key` of an object, or a JSON null.
    const Json &at(std::string_view key) const;
    bool contains(std::string_view key) const;

    // No blanks, keys in their order, reals with their fraction ("2.0").
    QByteArray compactText() const;

    // Same text: key order and the integer/real distinction count.
    friend bool operator==(const JsonValue &a, const JsonValue &b);

private:
    std::shared_ptr<const Json> m_value;
};

} // namespace morvane
