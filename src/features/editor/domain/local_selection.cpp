/*
 * Narrows a selection to one block's offsets: blocks outside it are ruled out first, then the two
 * end blocks are told from those between.
 */
#include "features/editor/domain/local_selection.h"

#include <algorithm>

namespace morvane {

std::optional<LocalSelection> LocalSelection::of(const MorvaneEditorSelection &selection,
    qsizetype baseIndex, qsizetype extentIndex, qsizetype blockIndex, int length)
{
    if (baseIndex < 0 || extentIndex < 0 || blockIndex < 0)
        return std::nullopt;
    // std::clamp needs bounds in order, so a negative length counts as 0 here.
    const auto clamp = [length](int offset) { return std::clamp(offset, 0, std::max(0, length)); };
    if (baseIndex == extentIndex) {
        if (blockIndex != baseIndex)
            return std::nullopt;
        return LocalSelection { clamp(selection.baseOffset()), clamp(selection.extentOffset()) };
    }
    if (blockIndex < std::min(baseIndex, extentIndex) || blockIndex > std::max(baseIndex, extentIndex))
        return std::nullopt;
    // Backwards from block 5 to block 2, block 5 runs from its base offset to 0, block 2 from
    // `length` to its extent offset.
    const bool forward = baseIndex < extentIndex;
    if (blockIndex == baseIndex)
        return LocalSelection { clamp(selection.baseOffset()), forward ? length : 0 };
    if (blockIndex == extentIndex)
        return LocalSelection { forward ? 0 : length, clamp(selection.extentOffset()) };
    return LocalSelection { 0, length };
}

} // namespace morvane
