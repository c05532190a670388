// What a section of the open book (book_section.h) asks of the screen that shows it: a place for
// its sheets and notices, the side panel, the page editor, and the few moves of the text a panel
// starts. The screen of an open book answers it (workspace_screen.h).
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

class VirtualizedDocumentEditor;
struct MorvaneSideSheetPlacement;

class BookScreen
{
public:
    virtual ~BookScreen() = default;

    // The screen's widget: the sections' sheets, cards and notices stand over it.
    virtual QWidget *screenWidget() = 0;
    // The page editor of the open chapter; none in the sample book.
    virtual VirtualizedDocumentEditor *pageEditor() const = 0;

    // The side panel. The section open now, if any.
    virtual const std::optional<QString> &openSectionId() const = 0;
    // Opens the section unless it is open already; the other sections' sheets close.
    virtual void openSection(const QString &id) = 0;
    virtual void closePanel() = 0;
    // Closes the sheets of every section but `keep`.
    virtual void closeSheetsBesides(const std::optional<QString> &keep) = 0;
    // The section's content made anew once the event under way is over, if it is open.
    virtual void refreshSection(const QString &id) = 0;
    // Where a detail sheet opens: to the left of the side panel, level with `content` (the
    // section's content); beside the panel's usual place while `content` is not laid out.
    virtual MorvaneSideSheetPlacement adjacentPanelGeometry(const QWidget *content) const = 0;

    // Opens the chapter when it is not open, brings the block into view and selects [start, end)
    // in it; false when the chapter could not be opened.
    virtual QFuture<bool> revealInEditor(QString chapterId, QString blockId, int start, int end)
        = 0;
    // The keyboard to the text, on the page the structure marks.
    virtual void writeWhereShown() = 0;
};

} // namespace morvane
