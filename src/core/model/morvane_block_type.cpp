/*
 * Converts block types to stored names and back through one table indexed by the enum value:
 * orderedListItem is 5, so its name stands sixth.
 */
#include "core/model/morvane_block_type.h"

#include "core/model/enum_names.h"

namespace morvane {
namespace {

constexpr std::array<const char *, kMorvaneBlockTypeCount> kBlockTypeNames = {
    "chapterLabel",
    "heading",
    "paragraph",
    "blockquote",
    "unorderedListItem",
    "orderedListItem",
};

} // namespace

const char *morvaneBlockTypeName(MorvaneBlockType type)
{
    return enumName(kBlockTypeNames, type);
}

std::optional<MorvaneBlockType> morvaneBlockTypeFromName(std::string_view name)
{
    return enumFromName<MorvaneBlockType>(kBlockTypeNames, name);
}

} // namespace morvane
