// The page editor: the open chapter as a stack of book pages on one scrolling canvas, with the
// neighbouring chapters' pages above and below as read-only previews. One widget paints every
// sheet that meets the viewport from per-block layouts; blocks are not widgets. It follows the
// editing controller (a keystroke lays out only the block it changed), plans the pages from the
// same layouts it paints, and reports page changes after the frame that shows them.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/page_geometry.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/block_layout_cache.h"
#include "features/editor/domain/book_canvas_chapter.h"
#include "features/editor/domain/canvas_slots.h"
#include "features/editor/domain/caret_motion.h"
#include "features/editor/domain/edit_projections.h"
#include "features/editor/domain/incremental_page_plan.h"
#include "features/edits/application/book_edits.h"
#include "features/project/domain/block_change_mark.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace morvane {

class DocumentScrollbar;

// What the editor shows besides the chapter itself; the workspace hands a new one whenever its
// state changes.
struct VirtualizedDocumentEditorSettings
{
    PageGeometry geometry;
    DocumentAppearance appearance;
    // How wide the page is drawn where the room allows (the look's onScreenPageWidth); none
    // draws it at its own width.
    std::optional<double> pageWidthOnScreen;
    // The book page of the open chapter's first page.
    int firstPageNumber = 1;
    // Pending edit proposals; proposals are off without the store or the chapter id.
    QPointer<BookEdits> edits;
    QString documentId;
    QList<BookCanvasChapter> chaptersBefore;
    QList<BookCanvasChapter> chaptersAfter;
    QString chapterTitle;
    // How many characters of the text used last have their layouts held whole; taken when the
    // editor is made. Benchmarks and tests hold them all to set the editor against itself.
    qsizetype heldLayoutCharacters = BlockLayoutCache::kHeldCharacters;
    // How many characters of the text used last stay held past a frame of the whole screen.
    qsizetype usedLayoutCharacters = BlockLayoutCache::kUsedCharacters;
};

class VirtualizedDocumentEditor : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kScrollMs = 220;
    static constexpr int kRevealMs = 180;
    static constexpr int kQuietMs = 180;

    // A painted element and where it is, in viewport coordinates.
    struct KeyedRect
    {
        QString key;
        QRectF rect;
    };

    // When the chapter is first laid out: at once, or once the frame after the next has begun
    // (a screen being built behind a cover then does not lay out a whole chapter in the same step
    // as its widgets and its first paint), a few blocks a turn of the window.
    enum class FirstPlan { now, afterFirstFrame };
    // How long a turn of the window lays out blocks for the first plan, at most (and one block).
    static constexpr qint64 kFirstPlanTurnMs = 8;

    VirtualizedDocumentEditor(MorvaneEditorController *controller,
        VirtualizedDocumentEditorSettings settings, QWidget *parent = nullptr,
        FirstPlan firstPlan = FirstPlan::now);
    ~VirtualizedDocumentEditor() override;

    MorvaneEditorController *controller() const { return m_controller; }
    const VirtualizedDocumentEditorSettings &settings() const { return m_settings; }
    // A chapter and what surrounds it, taken as one change. While the chapter stays, chapters
    // added or removed above it shift the view so that the same page stays on screen. Another
    // chapter keeps the view where it is: the workspace opens a chapter the canvas already shows
    // as a neighbour, and its pages then take the very place its previews had.
    void setInputs(MorvaneEditorController *controller, VirtualizedDocumentEditorSettings settings);
    // New surroundings of the same chapter.
    void setSettings(VirtualizedDocumentEditorSettings settings);
    // While held, the open chapter takes no key, input, paste, cut, undo or redo, and shows no
    // caret: the author is on a page that holds none of its text (a chapter that cannot be
    // read), and what they type there must land nowhere. A click that puts the caret into the
    // open chapter's text ends it, and says so (writingResumed).
    void setWritingHeld(bool held);
    bool isWritingHeld() const { return m_writingHeld; }
    void setChangeMarks(QHash<QString, BlockChangeMark> marks);
    const QHash<QString, BlockChangeMark> &changeMarks() const { return m_changeMarks; }

    // Requests. A 1-based canvas slot to scroll to; a note or an edit to bring into view, after
    // which noteTapped or editTapped is emitted at the block's centre (nothing happens when that
    // signal has no receiver, or the anchor is gone).
    void scrollToPage(int slot);
    void revealNote(const QString &noteId);
    void revealEdit(const QString &editId);

    // State, for the workspace and for tests.
    // The block ids of each page of the open chapter; never empty.
    const QList<QStringList> &pages() const { return m_pages; }
    const CanvasSlots &canvasSlots() const { return m_slots; }
    const EditProjectionMap &editProjections() const { return m_projections; }
    // How many blocks were looked at for the corrections shown in place: what following the
    // chapter's edits cost.
    qsizetype projectedBlocks() const { return m_projectedBlocks; }
    const BlockLayoutCache &layouts() const { return m_layouts; }
    // The open chapter's page plan as the last change left it, and what that change cost it.
    const IncrementalPagePlan &pagePlan() const { return m_plan; }
    // Whether a block the last edit put in is still being laid out below what the screen shows.
    bool layingOut() const { return m_layouts.layingOutRest(); }
    PageGeometry canvasGeometry() const;
    // How much the sheets are scaled on screen: to the settings' on-screen page width (1 without
    // one) when a page and its side room fit at it, else down to fit the width the editor has,
    // never below kMinimumScale. Layouts, the page plan and the scroll position stay
    // in the page's own pixels; only painting and the pointer pass through the scale.
    static constexpr double kMinimumScale = 0.6;
    double scale() const { return m_scale; }
    // The viewport's area under the sheets on screen, which they paint opaquely: the backdrop
    // is not drawn there.
    QRegion sheetRegion() const;
    double pitch() const;
    DocumentScrollbar *scrollbar() const { return m_scrollbar; }
    // The quiet time after the last scroll movement that counts as the end of a scroll.
    void setQuietInterval(int milliseconds) { m_quietTimer.setInterval(milliseconds); }
    // What lies around and between the sheets, painted into `region` (viewport coordinates,
    // outside the sheets, clipped to it) before the sheets are drawn; it must cover the region
    // opaquely. The editor draws its backdrop itself, so that a keystroke's repaint of a sheet
    // never asks the widgets under it to paint. Without one the canvas is a plain colour.
    using Backdrop = std::function<void(QPainter &painter, const QRegion &region)>;
    void setBackdrop(Backdrop backdrop);

    // Hit-test map: the sheets, page hosts and blocks that meet the viewport now, with keys
    // "virtual-page-host-N", "virtual-page-N", "preview-page-N" (0-based slots) and
    // "virtual-block-<id>" (open chapter) or "preview-block-<id>"; the most specific first.
    QList<KeyedRect> paintedElements() const;
    QString keyAt(QPointF viewportPoint) const;
    std::optional<QRectF> rectOf(const QString &key) const;
    // The centre of a block on screen, when it is on a page that meets the viewport.
    std::optional<QPoint> globalCenterOf(const QString &blockId) const;
    // The open chapter's text position under a viewport point: inside a block, or, with
    // `allowNearest`, in the block whose middle is nearest to the point's height.
    std::optional<DocumentPosition> positionAt(QPointF viewportPoint, bool allowNearest) const;
    // The caret at a position, in viewport coordinates; none when its page is not on screen.
    std::optional<QRectF> caretRect(const DocumentPosition &position) const;
    // The 0-based page of the open chapter that shows a position: for a block taller than a page,
    // the page its line is drawn on. None while the block is not planned.
    std::optional<int> pageOf(const DocumentPosition &position) const;
    bool isCaretShown() const { return m_caretShown; }
    // Text an input method is composing at the caret: drawn there, not yet in the chapter.
    const QString &composingText() const { return m_composing.text; }

public slots:
    // The window's editing menu and its shortcuts reach the focused widget through slots of these
    // names; without them the menu would swallow Ctrl+Z, Ctrl+C and the rest while the
    // manuscript has the focus.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

signals:
    void pagesChanged(int pageCount);
    void pageStructureChanged(const QList<QStringList> &pages);
    void visiblePageChanged(int slot);
    void noteTapped(const QString &noteId, const QPoint &globalPosition);
    void editTapped(const QString &editId, const QPoint &globalPosition);
    void activateChapterRequested(const QString &chapterId);
    void activateChapterWhenQuiet(const QString &chapterId);
    // The author put the caret into the open chapter while its writing was held.
    void writingResumed();
    void characterTapped(const QString &highlightId, const QPoint &globalPosition);
    void changeBarTapped(const QString &blockId, const QPoint &globalPosition);
    // "Добавить заметку" in the context menu, anchored where the menu opened.
    void addNoteRequested(const QPoint &globalPosition);
    void spellingTapped(const QString &blockId, int offset, const QPoint &globalPosition);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    // The block's menu, opened at `anchor` (global).
    void openContextMenu(QPoint anchor);
    bool isTripleClick(const QMouseEvent &press) const;
    // A slot on screen: its host (one pitch tall) and its sheet, in viewport coordinates.
    struct SlotPlacement
    {
        int index = 0;
        CanvasSlots::Slot slot;
        QRectF host;
        QRectF sheet;
    };
    // A block, or the share of its lines, on a sheet on screen.
    struct BlockPlacement
    {
        MorvaneBlock block;
        std::shared_ptr<const BlockLayout> layout;
        QPointF origin;
        int firstLine = 0;
        int endLine = 0;
        QRectF rect;
    };

    void connectController();
    void connectEdits();
    void onStructureChanged();
    // After an edit whose block is laid out in steps: the rest follows the caret's frame, or the
    // block is laid out whole where the edit was not the caret's.
    void layOutRestFromTheCaret();
    // The rest of a block put in whose first lines alone were laid out for the edit's frame: laid
    // out a turn of the window at a time, or at once where a key or a click is to read it; the
    // chapter is planned again once it is whole.
    void layOutRestAhead();
    void settleLayout();
    void planRest(const QString &blockId, const std::shared_ptr<const BlockLayout> &shown);
    void onBlockChanged(const QString &blockId);
    void syncProposals();
    void rebuildEditProjections(bool notify = true);
    void rebuildEditProjectionOf(const QString &blockId);
    void rebuildPagePlan(bool notify = true);
    void layOutForFirstPlan();
    void makeSheetShadowAhead();
    void reportPagesAfterFrame();
    void rebuildSlots();
    void updateScrollRanges();
    void scheduleCanvasShift(double dy);
    void animateTo(double offset, int milliseconds, std::function<void()> done = {});
    void revealBlock(const QString &blockId, const QString &id, bool toEdit);
    void revealAnchor(const QString &mark, const QString &id, bool toEdit);
    void onScrolled();
    void onScrollEnded();

    double scrollOffset() const;
    double pageLeft() const;
    void updateScale();
    // The viewport's size in the page's own pixels, and a point or an area carried between them.
    double viewWidth() const;
    double viewHeight() const;
    QPointF toCanvas(QPointF viewportPoint) const { return viewportPoint / m_scale; }
    QRectF toViewport(const QRectF &canvasRect) const;
    // The slots that meet the viewport and what each holds, in viewport coordinates.
    QList<SlotPlacement> visibleSlots() const;
    QList<BlockPlacement> blocksOf(const SlotPlacement &slot) const;
    // The shares of an open chapter's block on the sheets on screen.
    QList<BlockPlacement> placementsOf(const QString &blockId) const;
    std::shared_ptr<const BlockLayout> previewLayout(const MorvaneBlock &block) const;
    std::shared_ptr<const BlockLayout> projectionLayout(
        const MorvaneBlock &block, const VirtualEditProjection &projection) const;
    void paintSlot(QPainter &painter, const SlotPlacement &slot, const QRectF &dirty) const;

    // Change bars, removal dots and the taps beside them, for a block on screen
    // (virtualized_document_editor_marks.cpp).
    struct MarkShape
    {
        enum Kind { bar, dot, tapTarget };
        Kind kind;
        QString key;
        QRectF rect;
        QColor colour;
    };
    QList<MarkShape> markShapesOf(const BlockPlacement &placed) const;
    // The margin beside a block where its bars and dots go, whatever lines they run beside.
    QRectF markStripOf(const BlockPlacement &placed) const;
    void paintMarks(QPainter &painter, const BlockPlacement &placed) const;
    bool tapChangeBar(QPointF viewportPoint);

    // Keys and pointer (virtualized_document_editor_input.cpp).
    CaretMotion caretMotion() const;
    std::optional<DocumentPosition> caret() const;
    bool handleKey(QKeyEvent *event);
    bool moveCaret(QKeyEvent *event);
    bool typeText(const QString &text);
    bool deleteBackward(bool byWord);
    bool deleteForward(bool byWord);
    bool splitAtCaret();
    void copySelection() const;
    bool cutSelection();
    void cutFromMenu();
    void setCaret(const DocumentPosition &position, bool extend);
    void restartCaretBlink();
    void ensureCaretVisible();
    void tapAt(QPointF viewportPoint);
    void updateHoverCursor(QPointF viewportPoint);
    std::optional<SlotPlacement> slotPlacement(int index) const;
    // Which of the pages a block is drawn on holds its line `line` (0 for a block on one page).
    int shareOf(const BlockLayout &layout, int line) const;

    QPointer<MorvaneEditorController> m_controller;
    VirtualizedDocumentEditorSettings m_settings;
    Backdrop m_backdrop;
    QHash<QString, BlockChangeMark> m_changeMarks;
    double m_scale = 1.0;

    BlockLayoutCache m_layouts;
    mutable BlockLayoutCache m_previewLayouts;
    mutable QHash<QString, std::shared_ptr<const BlockLayout>> m_projectionLayouts;
    QList<QStringList> m_pages { QStringList() };
    // Per page: the block that goes on from an earlier page and which share of its lines.
    QHash<int, QPair<QString, int>> m_continuations;
    bool m_planValid = false;
    // How many of the chapter's blocks were laid out ahead of its first plan.
    qsizetype m_laidOutAhead = 0;
    bool m_firstPlanBegun = false;
    EditProjectionMap m_projections;
    qsizetype m_projectedBlocks = 0;
    CanvasSlots m_slots;

    DocumentScrollbar *m_scrollbar = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
    std::function<void()> m_afterScrollAnimation;
    // The last scroll was the program's (a page or block brought into view), not the author's.
    bool m_scrolledByProgram = false;
    QTimer m_quietTimer;
    int m_lastVisiblePage = 1;
    // Where the view goes once the canvas has its new height; none while no shift waits.
    std::optional<double> m_canvasShiftTarget;
    std::optional<QPoint> m_pressPosition;
    // Where a pointer drag began in the text, and whether it has left that block.
    std::optional<DocumentPosition> m_dragAnchor;
    // Where the last right click was: the context menu opens there.
    std::optional<QPoint> m_secondaryClickPosition;
    // The last double click (the event's time and place), which a third press close to it in
    // both makes a triple click.
    std::optional<quint64> m_doubleClickTime;
    QPoint m_doubleClickPoint;
    // The column a run of Up and Down presses keeps.
    std::optional<double> m_verticalX;
    // What a keystroke, a finding or a blink asks to be drawn again: the block's or the caret's
    // own stretch of the viewport, not the page (virtualized_document_editor.cpp).
    void updateCaretArea();
    void updateBlockAreas(const QSet<QString> &blockIds);
    // The text areas of the open chapter's sheets from `page` (below `above` on it) through
    // `through` (-1: every one after it).
    void updateOpenSheetsFrom(qint64 page, double above, qint64 through = -1);
    // Lines of a block whose height stayed: a letter typed draws its line, not the paragraph.
    void updateBlockLines(const QString &blockId, const BlockLayout::Fragment &lines);
    // Findings and mentions published anew: the lines whose marks came, went or moved on them.
    // A letter typed moves every finding after it along the text, which leaves them where they
    // were on the lines it did not change.
    void onHighlightsChanged(const QSet<QString> &blockIds);
    void updateHighlightLines(const QString &blockId, const QString &wasText,
        const QList<DocumentTextHighlight> &was, const QList<DocumentTextHighlight> &now);
    // Each block's highlights as last published, with the text they were published for.
    struct ShownHighlights
    {
        QString text;
        QList<DocumentTextHighlight> highlights;
    };
    QHash<QString, ShownHighlights> m_shownHighlights;
    // Highlights published for a block whose edit the editor has not laid out yet: told once it
    // has.
    struct PendingHighlights
    {
        QString wasText;
        QList<DocumentTextHighlight> was;
    };
    QHash<QString, PendingHighlights> m_pendingHighlights;
    void flushPendingHighlights();
    // The changed block of a re-plan and the height of its lines that stayed as they were: what
    // follows is drawn again from below them. Those of a block taller than a page: the sheets
    // they fill whole and the height they take on the next.
    struct KeptLines
    {
        QString blockId;
        double height = 0;
        qint64 sheets = 0;
        bool tall = false;
    };
    KeptLines m_keptLines;
    bool m_restAhead = false;
    // The pages planned while a block's rest was laid out, not yet told.
    bool m_pagesUnreported = false;
    void keepLinesAbove(const BlockLayout &before, const BlockLayout &after);
    // The first block a structural change put in, as it was laid out before.
    std::shared_ptr<const BlockLayout> m_putInBefore;
    // The layouts of the blocks the same change took out, told just before those it put in.
    QList<std::shared_ptr<const BlockLayout>> m_takenOut;
    void onSelectionChanged();
    QRect blockArea(const QString &blockId) const;
    QRect caretArea() const;
    // The caret area last asked for, and whether the selection was a caret then.
    QRect m_caretArea;
    bool m_selectionWasCaret = false;
    QTimer m_caretBlink;
    bool m_caretShown = false;
    bool m_writingHeld = false;
    IncrementalPagePlan m_plan;
    struct Composing
    {
        QString blockId;
        int offset = 0;
        QString text;
        // The block as drawn while composing, and the block value it was made from.
        std::shared_ptr<const BlockLayout> layout;
        MorvaneBlock source;
    };
    Composing m_composing;
    std::shared_ptr<const BlockLayout> composingLayoutFor(const MorvaneBlock &block) const;
    // Changed lines by block, while the block's layout and its stored form are the same.
    struct ChangedLinesEntry
    {
        std::shared_ptr<const BlockLayout> layout;
        QString beforeJson;
        // The fixed form read once, not at every keystroke in the block.
        std::optional<QList<QPair<QString, QString>>> beforeRuns;
        std::optional<QList<QPair<double, double>>> segments;
    };
    mutable QHash<QString, ChangedLinesEntry> m_changedLines;
};

} // namespace morvane
