/*
 * Holds JSON objects behind a shared pointer to const storage and answers lookups, edits and
 * comparisons on them. One invariant ties the methods together: the pointer is null exactly when
 * there are no entries, which isEmpty() and operator== rely on. An edit copies the whole object,
 * changes the copy and hands it to adopt(), so other holders of the old storage see no change.
 */
#include "core/model/morvane_metadata.h"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

// Static because value() returns a reference, which must outlive the call.
const Json &missingValue()
{
    static const Json value;
    return value;
}

const Json &emptyObject()
{
    static const Json value = Json::object();
    return value;
}

// Metadata maps hold a handful of keys: a linear scan beats any index and allocates nothing.
Json::const_iterator findKey(const Json &object, std::string_view key)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == key)
            return it;
    }
    return object.end();
}

} // namespace

MorvaneMetadata::MorvaneMetadata(const Json &object)
{
    if (object.is_object() && !object.empty())
        m_object = std::make_shared<const Json>(object);
}

MorvaneMetadata::MorvaneMetadata(Json &&object)
{
    adopt(std::move(object));
}

// An empty object or a non-object drops the storage instead of keeping it, which upholds the
// null-when-empty rule.
void MorvaneMetadata::adopt(Json &&object)
{
    if (object.is_object() && !object.empty())
        m_object = std::make_shared<const Json>(std::move(object));
    else
        m_object.reset();
}

qsizetype MorvaneMetadata::size() const
{
    return m_object ? qsizetype(m_object->size()) : 0;
}

bool MorvaneMetadata::contains(std::string_view key) const
{
    return m_object && findKey(*m_object, key) != m_object->end();
}

// A key stored with null and a missing key look the same here; contains() tells them apart.
const Json &MorvaneMetadata::value(std::string_view key) const
{
    if (!m_object)
        return missingValue();
    const auto it = findKey(*m_object, key);
    return it == m_object->end() ? missingValue() : *it;
}

QStringList MorvaneMetadata::keys() const
{
    QStringList list;
    if (!m_object)
        return list;
    list.reserve(size());
    for (auto it = m_object->begin(); it != m_object->end(); ++it)
        list.append(QString::fromStdString(it.key()));
    return list;
}

const Json &MorvaneMetadata::toJson() const
{
    return m_object ? *m_object : emptyObject();
}

MorvaneMetadata MorvaneMetadata::with(std::string_view key, const Json &value) const
{
    Json object = toJson();
    object[std::string(key)] = value;
    MorvaneMetadata result;
    result.adopt(std::move(object));
    return result;
}

// Erasing the last key leaves an empty object, which adopt() turns into null, so {"a":1} without
// "a" equals a default map.
MorvaneMetadata MorvaneMetadata::without(std::string_view key) const
{
    if (!contains(key))
        return *this;
    Json object = *m_object;
    object.erase(std::string(key));
    MorvaneMetadata result;
    result.adopt(std::move(object));
    return result;
}

bool operator==(const MorvaneMetadata &a, const MorvaneMetadata &b)
{
    // Settles copies that share storage, and two empty maps, without a deep walk.
    if (a.m_object == b.m_object)
        return true;
    if (!a.m_object || !b.m_object)
        return false;
    return jsonValuesEqual(*a.m_object, *b.m_object);
}

bool jsonValuesEqual(const Json &a, const Json &b)
{
    if (a.is_object() && b.is_object()) {
        // With equal sizes and unique keys a one-way lookup is enough: {"a":1,"b":2} equals
        // {"b":2,"a":1}.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = findKey(b, it.key());
            if (other == b.end() || !jsonValuesEqual(*it, *other))
                return false;
        }
        return true;
    }
    // Elements are compared in order, but through this function, since ordered_json's own == would
    // make key order count in nested objects.
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!jsonValuesEqual(a[i], b[i]))
                return false;
        }
        return true;
    }
    // Scalars: numbers compare by value across integer and real forms (1 == 1.0).
    return a == b;
}

} // namespace morvane
