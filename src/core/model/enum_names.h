// Stored enumerations are written by the name of their value; these helpers map a value to its
// name and a stored name back, exactly and case-sensitively, through one table per enumeration.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane {

template <typename Enum, std::size_t N>
constexpr const char *enumName(const std::array<const char *, N> &names, Enum value)
{
    return names[static_cast<std::size_t>(value)];
}

template <typename Enum, std::size_t N>
constexpr std::optional<Enum> enumFromName(
    const std::array<const char *, N> &names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i])
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace morvane
