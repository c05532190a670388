/*
 * Reads two metadata values leniently: the type is tested before get(), which would throw on
 * another type, so a mismatch gives false or an empty string.
 */
#include "core/model/morvane_block_keys.h"

#include <nlohmann/json.hpp>

namespace morvane {

bool MorvaneBlockKeys::startsPage(const MorvaneBlock &block)
{
    const Json &value = block.metadata().value(kPageBreakBefore);
    return value.is_boolean() && value.get<bool>();
}

QString MorvaneBlockKeys::proposalEditId(const MorvaneBlock &block)
{
    const Json &value = block.metadata().value(kProposedByEdit);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace morvane
