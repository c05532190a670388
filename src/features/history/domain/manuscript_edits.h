// Two versions of one chapter compared block by block: which paragraphs were added, removed or
// rewritten, each rewritten one with its word diff, gathered into groups of neighbouring edits
// with a little unchanged text around each. Blocks are matched by id, which a block keeps across
// versions; only the text of a block counts, so formatting and moves give no edit.
#pragma once

#include "core/model/morvane_document.h"
#include "features/history/domain/manuscript_edit_set.h"

#include <optional>

namespace morvane {

class ManuscriptEdits
{
public:
    // Without an older version every block of the newer one is added. Pure; never fails.
    static ManuscriptEditSet between(const std::optional<MorvaneDocument> &older,
                                     const MorvaneDocument &newer);

    // A neighbouring block's text shortened to kMaxLength, keeping the end next to the edit:
    // the last characters for the context before a group (`leading`), the first ones after it.
    static ManuscriptEditContext elide(const QString &text, bool leading);
};

} // namespace morvane
