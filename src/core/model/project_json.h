// The text form of the project's JSON files: key order kept, two-space indentation and a trailing
// newline (or the compact form), real numbers keep their ".0", UTF-8 as is; and tolerant readers:
// unknown or malformed values fall back to defaults, a missing required field is an error.
#pragma once

#include "core/base/morvane_exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace morvane {

using Json = nlohmann::ordered_json;

// A required field is missing or has the wrong type; callers usually turn it into their own
// message, the default one names the field.
class JsonFieldException : public MorvaneException
{
public:
    explicit JsonFieldException(const QString &field);
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

namespace json {

inline std::string toStd(const QString &text) { return text.toStdString(); }
inline QString toQString(const std::string &text) { return QString::fromStdString(text); }

// Parses UTF-8 JSON text; none (and the parser's reason in `error`) when it is not JSON.
std::optional<Json> parse(const QByteArray &text, QString *error = nullptr);

// Two-space indentation and a trailing newline: the form of every project JSON file.
QByteArray toProjectText(const Json &value);
// No indentation, no trailing newline.
QByteArray toCompactText(const Json &value);

// Tolerant readers of an object's field: the fallback when the field is missing, null or of
// another type. Numbers must be finite; integers accept a real number only when it is whole.
QString stringOr(const Json &object, const char *key, const QString &fallback = {});
std::optional<QString> optionalString(const Json &object, const char *key);
qint64 intOr(const Json &object, const char *key, qint64 fallback);
std::optional<qint64> optionalInt(const Json &object, const char *key);
double doubleOr(const Json &object, const char *key, double fallback);
std::optional<double> optionalDouble(const Json &object, const char *key);
bool boolOr(const Json &object, const char *key, bool fallback);
QStringList stringListOr(const Json &object, const char *key, const QStringList &fallback = {});

// Required fields: throw JsonFieldException when missing or of another type.
QString requireString(const Json &object, const char *key);
qint64 requireInt(const Json &object, const char *key);
const Json &requireObject(const Json &object, const char *key);
const Json &requireArray(const Json &object, const char *key);

Json fromStringList(const QStringList &list);

} // namespace json
} // namespace morvane
