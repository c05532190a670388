// The book's changes since the last fixation on the open book's screen: the working changes (read
// once the book is shown, and after each save), the change bars in the margin kept in step with
// typing, the card of one bar with its revert, and the list of the changed pages that the screen
// places at the left with its rail badge. Without a book there are none.
#pragma once

#include "features/workspace/application/book_section.h"
#include "features/workspace/domain/page_change.h"

#include <QList>
#include <QPoint>
#include <QPointer>

namespace morvane {

class BookSectionContext;
class LiveChangeMarks;
class WorkingChangesController;
class WorkingChangesPanel;

class WorkingChangesSection : public BookSection
{
public:
    explicit WorkingChangesSection(BookSectionContext &book);

    // None without a book.
    WorkingChangesController *changes() const { return m_changes; }
    // The change bars between saves.
    LiveChangeMarks *marks() const { return m_marks; }

    // The pages changed since the last fixation, as the list shows them.
    QList<PageChange> pageChanges() const;
    // What the rail's badge counts: the changed pages and the chapters deleted.
    int badge() const;
    // The list of the changes, made the first time the author opens it; null without a book.
    WorkingChangesPanel *makeList();

    void bookChanged() override;
    void editorShown(VirtualizedDocumentEditor *editor) override;
    // The manifest changed: it is one of the book's working changes.
    void projectChanged(const ProjectSession &project) override;

private:
    void openChangedPage(const PageChange &change);
    void showChangeCard(const QString &blockId, const QPoint &globalPosition);
    // The repository's view replaces the live one once the reverted text is saved.
    void settleAfterRevert();

    BookSectionContext &m_book;
    WorkingChangesController *m_changes = nullptr;
    LiveChangeMarks *m_marks = nullptr;
    QPointer<VirtualizedDocumentEditor> m_editor;
};

} // namespace morvane
