// Which lines of a block an edit left looking otherwise: a keystroke draws those again, not the
// block. A line keeps its look when it holds the same characters, formatted alike, between the
// same breaks, at the same place in the block.
#pragma once

#include "features/editor/domain/block_layout.h"

namespace morvane {

class RedrawnLines
{
public:
    // The lines [firstLine, endLine) of `after` that differ from `before`, from the first to the
    // last; empty when none does. Every line when the two are not set alike (another style,
    // width, line count or kind of block), or formatting changed outside the edited stretch.
    static BlockLayout::Fragment between(const BlockLayout &before, const BlockLayout &after);
    // How many lines of `after`, from its first, look as they did in `before`, whatever came of
    // the lines below them (Enter keeps the lines above the split, a join all but the last of
    // the block it joins onto); none when the two are not set alike.
    static int keptAbove(const BlockLayout &before, const BlockLayout &after);
};

} // namespace morvane
