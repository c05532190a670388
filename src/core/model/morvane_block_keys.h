// The vocabulary of block metadata shared by the editor, the codecs, page planning and edit
// proposals: which keys exist and how their values are read.
#pragma once

#include "core/model/morvane_block.h"

#include <QString>

#include <string_view>

namespace morvane {

class MorvaneBlockKeys
{
public:
    // Boolean true: the block starts a new page (any other value does not).
    static constexpr std::string_view kPageBreakBefore = "pageBreakBefore";
    // "left", "center", "right" or "justify"; absent means left.
    static constexpr std::string_view kTextAlign = "textAlign";
    // Integer: the nesting level of a list item.
    static constexpr std::string_view kIndent = "indent";
    // Edit id: the block shows a proposal of that edit and is never saved.
    static constexpr std::string_view kProposedByEdit = "proposedByEdit";

    static bool startsPage(const MorvaneBlock &block);
    static bool isProposal(const MorvaneBlock &block)
    {
        return block.metadata().contains(kProposedByEdit);
    }
    // The edit a proposal block belongs to; empty when the block is none (or names no edit).
    static QString proposalEditId(const MorvaneBlock &block);
};

} // namespace morvane
