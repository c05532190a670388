// Brings the proposal blocks shown in the open chapter in line with the stored append proposals
// of that chapter, outside the undo history.
#pragma once

#include <QList>
#include <QString>

namespace morvane {

class BookEdit;
class MorvaneEditorController;

// Withdraws the blocks of proposals that are no longer pending, then shows every pending append
// proposal of the chapter that has no blocks yet: after its anchor block when the chapter still
// has it, else at the end. Blocks already shown are left as they are.
void syncEditProposals(
    const QString &chapterId, MorvaneEditorController &controller, const QList<BookEdit> &edits);

} // namespace morvane
