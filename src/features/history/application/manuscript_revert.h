// Puts the older text of one group of edits back into the open chapter, through the editing
// engine, as one step of the author's undo history. Runs on the thread that owns the editor.
#pragma once

#include "features/history/domain/manuscript_edit_group.h"

namespace morvane {

class DocumentEditorController;

class ManuscriptRevert
{
public:
    // Removes the blocks the group added, gives rewritten blocks their older text and puts
    // removed blocks back where they stood, with their type, marks and block formatting (note
    // and proposal anchors left out). Blocks gone since are skipped, and so is an added block
    // the author has rewritten since. Whether anything changed.
    static bool apply(DocumentEditorController &editor, const ManuscriptEditGroup &group);

    // Whether reverting would throw away later writing: a rewritten block that is gone or no
    // longer holds the group's newer text, or an added block that no longer does. Removed
    // blocks are not looked at.
    static bool isSuperseded(const DocumentEditorController &editor,
                             const ManuscriptEditGroup &group);
};

} // namespace morvane
