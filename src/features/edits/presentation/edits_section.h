// The corrections of the open book's screen: the book's pending corrections and their service,
// the card of a correction tapped in the text with its accepting and rejecting, showing one from a
// list, and dropping "edit:" marks whose correction is gone. It has no panel of its own; the
// agent proposes the corrections and the page editor shows them.
#pragma once

#include "features/edits/domain/book_edit.h"
#include "features/workspace/application/book_section.h"

#include <QPoint>
#include <QPointer>

namespace morvane {

class BookEdits;
class BookSectionContext;
class MorvaneEditorController;
class WorkspaceEditsService;

class EditsSection : public BookSection
{
public:
    explicit EditsSection(BookSectionContext &book);

    // None in the sample book or when the corrections' file could not be reached.
    BookEdits *edits() const { return m_edits; }
    WorkspaceEditsService *service() const { return m_service; }
    // The card of the correction at `position`; its choice is carried out.
    QFuture<void> openEditCard(QString editId, QPoint position);
    // A correction of a list shown at its place in the text, its chapter opened first.
    QFuture<void> openEditInText(BookEdit edit);

    void bookChanged() override;
    void editorShown(VirtualizedDocumentEditor *editor) override;

private:
    QFuture<void> acceptEdit(BookEdit edit);
    void sweepOrphanEditAnchors();

    BookSectionContext &m_book;
    BookEdits *m_edits = nullptr;
    WorkspaceEditsService *m_service = nullptr;
    // The editor the "edit:" marks were last checked in, and the one taps come from.
    QPointer<MorvaneEditorController> m_sweptIn;
    QPointer<VirtualizedDocumentEditor> m_tapsFrom;
};

} // namespace morvane
