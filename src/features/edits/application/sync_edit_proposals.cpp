/*
 * Picks this chapter's append proposals, removes shown proposals outside that set, then inserts
 * the ones still without blocks, in list order.
 */
#include "features/edits/application/sync_edit_proposals.h"

#include "features/edits/domain/book_edit.h"
#include "features/editor/application/morvane_editor_controller.h"

#include <QSet>

namespace morvane {

void syncEditProposals(
    const QString &chapterId, MorvaneEditorController &controller, const QList<BookEdit> &edits)
{
    QList<BookEdit> wanted;
    QSet<QString> wantedIds;
    for (const BookEdit &edit : edits) {
        if (edit.kind() == BookEditKind::append && edit.chapterId() == chapterId) {
            wanted.append(edit);
            wantedIds.insert(edit.id());
        }
    }
    for (const QString &shown : controller.proposalIds()) {
        if (!wantedIds.contains(shown))
            controller.removeProposal(shown);
    }
    for (const BookEdit &edit : std::as_const(wanted)) {
        // Makes a repeated call with the same list insert nothing twice.
        if (controller.firstProposalBlockId(edit.id()))
            continue;
        const std::optional<QString> &anchor = edit.anchorBlockId();
        // A stored anchor can outlive its block. Passing none then places the paragraphs at the
        // end.
        const bool anchorShown = anchor && controller.indexOfBlock(*anchor) >= 0;
        controller.insertProposal(
            anchorShown ? anchor : std::nullopt, edit.replacement(), edit.id());
    }
}

} // namespace morvane
