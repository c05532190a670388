// The part of the chapter's one selection that falls into one block, as that block's own
// selection: every block of a selection across blocks selects up to the side facing the others,
// and the caret end stays in the block that holds it.
#pragma once

#include "features/editor/domain/morvane_editor_selection.h"

#include <QtGlobal>

#include <optional>

namespace morvane {

class LocalSelection
{
public:
    int base = 0;
    int extent = 0;

    int start() const { return qMin(base, extent); }
    int end() const { return qMax(base, extent); }
    bool isCollapsed() const { return base == extent; }

    bool operator==(const LocalSelection &) const = default;

    // `baseIndex`, `extentIndex` and `blockIndex` are block positions in the chapter (-1 when
    // the block is not there); `length` is the block's text length. None when the selection
    // does not touch the block.
    static std::optional<LocalSelection> of(const MorvaneEditorSelection &selection,
        qsizetype baseIndex, qsizetype extentIndex, qsizetype blockIndex, int length);
};

} // namespace morvane
