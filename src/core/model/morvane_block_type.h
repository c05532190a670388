// The kinds of paragraph-level elements of a chapter; the name of each value is its stored form.
#pragma once

#include <QHashFunctions>

#include <optional>
#include <string_view>

namespace morvane {

// The order is the index; do not reorder.
enum class MorvaneBlockType {
    chapterLabel,
    heading,
    paragraph,
    blockquote,
    unorderedListItem,
    orderedListItem,
};

inline constexpr int kMorvaneBlockTypeCount = 6;

const char *morvaneBlockTypeName(MorvaneBlockType type);
// Exact, case-sensitive match of a value name; none for anything else.
std::optional<MorvaneBlockType> morvaneBlockTypeFromName(std::string_view name);

} // namespace morvane
