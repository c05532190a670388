// The rich-text chapter on paper: sheets with page numbers behind the document view, the pages
// planned from the laid-out blocks, the page gaps given to the view as space above the blocks
// that start a page, a warning on a sheet holding a block taller than a page, and the pending
// corrections of the chapter drawn over the text they would change. Everything is drawn at
// `scale` times the page's own size.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/document_text_anchor.h"
#include "core/model/page_geometry.h"
#include "features/editor/domain/page_layout_plan.h"
#include "features/edits/application/book_edits.h"
#include "features/workspace/application/rich_editor_session.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class CanvasCorrections;
class CanvasSheetLayer;
class RichEditorDocumentView;

struct PaginatedManuscriptInputs
{
    PageGeometry geometry;
    DocumentAppearance appearance;
    // The book page number of the chapter's first page.
    int firstPageNumber = 1;
    double scale = 1;
    // Pending corrections of the book; those of `chapterId` are drawn.
    QPointer<BookEdits> edits;
    QString chapterId;
    // The caret in global coordinates, after each change (the viewport keeps it in view).
    std::function<void(const QRect &)> caretRect;
};

class PaginatedManuscript : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFollowUpPasses = 2;
    static constexpr int kRevealDelayMs = 360;

    PaginatedManuscript(RichEditorSession &session, PaginatedManuscriptInputs inputs,
        QWidget *parent = nullptr);
    ~PaginatedManuscript() override;

    void setInputs(PaginatedManuscriptInputs inputs);
    const PaginatedManuscriptInputs &inputs() const { return m_inputs; }
    RichEditorSession *session() const { return m_session; }
    const PageLayoutPlan &plan() const { return m_plan; }
    RichEditorDocumentView *documentView() const { return m_view; }
    CanvasSheetLayer *sheetLayer() const { return m_sheets; }
    CanvasCorrections *corrections() const { return m_corrections; }
    // The page geometry as laid out (adapted to the canvas mode), unscaled.
    PageGeometry canvasGeometry() const;
    double pitch() const;
    // Where the first sheet's corner lies in this widget; around the sheets is room for their
    // shadows.
    QPoint sheetOrigin() const;
    // 0-based pages holding a block taller than a page.
    QSet<int> oversizedPages() const;
    QSize sizeHint() const override;

    // The part of this widget on screen, from the viewport.
    void setVisibleBand(int top, int bottom, bool scrolling);
    // After a short wait, the anchor's place is reported through noteTapped or editTapped (only
    // when that signal has a receiver): 6 px under the anchor's bottom-left corner.
    void revealNote(const QString &noteId);
    void revealEdit(const QString &editId);

signals:
    void pagesChanged(int pageCount);
    void pageStructureChanged(const QList<QStringList> &pages);
    void initialLayoutReady();
    void noteTapped(const QString &noteId, const QPoint &globalPosition);
    void editTapped(const QString &editId, const QPoint &globalPosition);
    void characterTapped(const QString &characterId, const QPoint &globalPosition);

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct BlockBox
    {
        double top = 0;
        double height = 0;
    };
    std::optional<BlockBox> blockBox(const QString &blockId) const;
    double documentMargin() const;
    void viewInputsChanged();
    void scheduleMeasure(int extraPasses);
    void remeasure();
    void reportLayoutReady();
    void placeChildren();
    void revealAnchor(const std::optional<DocumentTextAnchor> &range, const QString &id,
        bool edit);

    QPointer<RichEditorSession> m_session;
    PaginatedManuscriptInputs m_inputs;
    CanvasSheetLayer *m_sheets;
    RichEditorDocumentView *m_view;
    CanvasCorrections *m_corrections;
    PageLayoutPlan m_plan;
    bool m_measureScheduled = false;
    bool m_layoutReadyReported = false;
    bool m_applyingPlan = false;
    int m_extraPasses = 0;
};

} // namespace morvane
