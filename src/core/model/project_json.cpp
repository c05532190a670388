/*
 * Parses and writes JSON text and reads typed fields out of JSON objects. The readers look a key
 * up through field() and then check its type, so a missing key and a value of the wrong kind are
 * treated alike. They differ in how they report that: the optional readers return nothing, the
 * "Or" readers return the fallback, and the "require" readers throw JsonFieldException.
 */
#include "core/model/project_json.h"

#include <QStringList>

#include <cmath>

namespace morvane {

JsonFieldException::JsonFieldException(const QString &field)
    : MorvaneException(QStringLiteral("В файле нет поля «%1» или оно неверного вида.").arg(field))
    , m_field(field)
{
}

namespace json {
namespace {

// Null when the key is missing or the parent is not an object. A key stored with null still gives
// a pointer, and the callers' type checks reject it. The pointer leads into the given object and
// lasts no longer than that value does.
const Json *field(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<qint64> asInt(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<quint64>();
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    // Whole numbers written as reals are accepted: 3.0 gives 3, while 3.5 gives nothing. The bound
    // lies just under 2^53, up to which a double holds every integer exactly.
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (std::isfinite(v) && std::trunc(v) == v && std::abs(v) < 9.0e15)
            return qint64(v);
    }
    return std::nullopt;
}

// Integers count as well: 210 is read as 210.0.
std::optional<double> asDouble(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Malformed or empty text gives none and, if asked for, the parser's message; the error string is
// left alone on success. The text "null" is valid and gives a value holding null, not none.
std::optional<Json> parse(const QByteArray &text, QString *error)
{
    try {
        return Json::parse(text.constData(), text.constData() + text.size());
    } catch (const Json::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QByteArray toProjectText(const Json &value)
{
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    return QByteArray::fromStdString(text);
}

QByteArray toCompactText(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString stringOr(const Json &object, const char *key, const QString &fallback)
{
    return optionalString(object, key).value_or(fallback);
}

std::optional<QString> optionalString(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

qint64 intOr(const Json &object, const char *key, qint64 fallback)
{
    return optionalInt(object, key).value_or(fallback);
}

std::optional<qint64> optionalInt(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    return value ? asInt(*value) : std::nullopt;
}

double doubleOr(const Json &object, const char *key, double fallback)
{
    return optionalDouble(object, key).value_or(fallback);
}

std::optional<double> optionalDouble(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    return value ? asDouble(*value) : std::nullopt;
}

// No conversion takes place: 1 or "true" gives the fallback.
bool boolOr(const Json &object, const char *key, bool fallback)
{
    const Json *value = field(object, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// Items that are not strings are skipped, so ["a", 1, "b"] gives a and b. An empty array gives an
// empty list, not the fallback.
QStringList stringListOr(const Json &object, const char *key, const QStringList &fallback)
{
    const Json *value = field(object, key);
    if (!value || !value->is_array())
        return fallback;
    QStringList list;
    list.reserve(qsizetype(value->size()));
    for (const Json &item : *value) {
        if (item.is_string())
            list.append(toQString(item.get_ref<const std::string &>()));
    }
    return list;
}

// An empty string counts as present; only a missing or non-string value throws.
QString requireString(const Json &object, const char *key)
{
    if (auto value = optionalString(object, key))
        return *value;
    throw JsonFieldException(QString::fromUtf8(key));
}

qint64 requireInt(const Json &object, const char *key)
{
    if (auto value = optionalInt(object, key))
        return *value;
    throw JsonFieldException(QString::fromUtf8(key));
}

// The reference points into the argument, so the argument must outlive it; do not pass a
// temporary. The same holds for requireArray().
const Json &requireObject(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    if (!value || !value->is_object())
        throw JsonFieldException(QString::fromUtf8(key));
    return *value;
}

const Json &requireArray(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    if (!value || !value->is_array())
        throw JsonFieldException(QString::fromUtf8(key));
    return *value;
}

Json fromStringList(const QStringList &list)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json array = Json::array();
    for (const QString &item : list)
        array.push_back(toStd(item));
    return array;
}

} // namespace json
} // namespace morvane
