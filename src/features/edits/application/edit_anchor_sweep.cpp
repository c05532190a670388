/*
 * Looks up each edit anchor of the open chapter in the proposal list and removes those without a
 * record. True means the sweep ran, even if it found nothing to remove.
 */
#include "features/edits/application/edit_anchor_sweep.h"

#include "core/model/morvane_marks.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/book_edits.h"

namespace morvane {

bool sweepEditAnchors(MorvaneEditorController &editor, const BookEdits &edits)
{
    if (!edits.isLoadedCleanly() || !editor.acceptsEdits())
        return false;
    for (const QString &id : editor.allAnchorIds(MorvaneMarks::kEditPrefix)) {
        if (!edits.byId(id))
            editor.removeAnchor(MorvaneMarks::withValue(MorvaneMarks::kEditPrefix, id));
    }
    return true;
}

} // namespace morvane
