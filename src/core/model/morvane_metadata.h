// Free data of a run or a block: a JSON object whose keys keep their insertion order (so that a
// chapter is written back byte for byte as it was read). Immutable and shared: copying is one
// reference count, and an empty map holds no storage at all.
#pragma once

#include <QHashFunctions>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string_view>

namespace morvane {

using Json = nlohmann::ordered_json;

class MorvaneMetadata
{
public:
    MorvaneMetadata() = default;
    // Anything but a JSON object gives the empty map.
    explicit MorvaneMetadata(const Json &object);
    explicit MorvaneMetadata(Json &&object);

    bool isEmpty() const { return !m_object; }
    qsizetype size() const;
    bool contains(std::string_view key) const;
    // The value of `key`, or a JSON null when the key is missing.
    const Json &value(std::string_view key) const;
    QStringList keys() const;
    // The whole map as a JSON object (an empty object when empty).
    const Json &toJson() const;

    // A copy with `key` set; an existing key keeps its place, a new one goes to the end.
    MorvaneMetadata with(std::string_view key, const Json &value) const;
    MorvaneMetadata without(std::string_view key) const;

    // Same keys with equal values, whatever their order; nested objects compare the same way.
    friend bool operator==(const MorvaneMetadata &a, const MorvaneMetadata &b);
    // Only the number of entries, so that equal maps in any key order hash alike.
    friend size_t qHash(const MorvaneMetadata &metadata, size_t seed = 0) noexcept
    {
        return ::qHash(metadata.size(), seed);
    }

private:
    void adopt(Json &&object);

    std::shared_ptr<const Json> m_object;
};

// Deep JSON equality in which objects are compared as unordered maps.
bool jsonValuesEqual(const Json &a, const Json &b);

} // namespace morvane
