/*
 * Shows a rich-text session as a column of paper sheets: one text view runs across all pages, and
 * page gaps come from padding put above blocks. Text edits, layout inputs and showing the widget
 * queue a measurement, which turns block heights into a page plan. A changed plan is stored,
 * handed to the view, sheets and corrections, and then used to size the canvas. Since the padding
 * itself alters the document, passes repeat until the plan settles or the follow-up passes run
 * out. Plan and geometry are in unscaled page units; widget pixels are those times the scale,
 * offset by the sheet origin.
 */
#include "features/workspace/presentation/paginated_manuscript.h"

#include "features/editor/domain/block_extent.h"
#include "features/editor/domain/page_breaks.h"
#include "features/editor/presentation/page_chrome.h"
#include "features/edits/application/book_edits.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/presentation/canvas_corrections.h"
#include "features/workspace/presentation/canvas_sheet_layer.h"
#include "features/workspace/presentation/rich_editor_document_view.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QScopedValueRollback>
#include <QTimer>

#include <cmath>

namespace morvane {

namespace {

// The height the block's lines take: with a fixed leading the lines are set that far apart,
// whatever the font's own height says.
double linesHeight(const QTextBlock &block)
{
    // The block must have at least one line; both callers check lineCount() first.
    const QTextLayout *laid = block.layout();
    const QTextLine last = laid->lineAt(laid->lineCount() - 1);
    const QTextBlockFormat format = block.blockFormat();
    const double leading = format.lineHeightType() == QTextBlockFormat::FixedHeight
        ? format.lineHeight() : last.height();
    // Only the last line counts, since its y already holds the lines above: at a fixed leading of
    // 20, a third line at y 40 gives 60.
    return last.y() + leading;
}

} // namespace

// The sheet layer is created before the text view, so it lies beneath it in the stacking order.
PaginatedManuscript::PaginatedManuscript(
    RichEditorSession &session, PaginatedManuscriptInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_session(&session)
    , m_inputs(std::move(inputs))
    , m_sheets(new CanvasSheetLayer(this))
{
    setObjectName(QStringLiteral("manuscript-canvas-tap-region"));
    RichEditorDocumentViewInputs viewInputs;
    viewInputs.typography = m_inputs.appearance.typography();
    viewInputs.zoom = m_inputs.scale;
    m_view = new RichEditorDocumentView(session, viewInputs, this);
    m_view->setObjectName(QStringLiteral("rich-editor-view"));
    m_view->setColumnMargins(false);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_corrections = new CanvasCorrections(this, [this](const QString &blockId) {
        const auto box = blockBox(blockId);
        return box ? std::optional(std::make_pair(box->top, box->height)) : std::nullopt;
    });
    connect(m_corrections, &CanvasCorrections::tapped, this, &PaginatedManuscript::editTapped);
    // Needs the view, sheets and corrections to exist already, as it writes to all three.
    viewInputsChanged();

    QTextDocument *text = &session.textDocument();
    connect(text->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &PaginatedManuscript::placeChildren);
    connect(text, &QTextDocument::contentsChange, this, [this] {
        // Page gaps this canvas gives the view change formats only; they are no new text.
        if (m_applyingPlan)
            return;
        // After a text change the layout counts as unsettled, so initialLayoutReady is emitted
        // again once the plan holds.
        m_layoutReadyReported = false;
        scheduleMeasure(kFollowUpPasses);
    });
    placeChildren();
    scheduleMeasure(kFollowUpPasses);
}

PaginatedManuscript::~PaginatedManuscript()
{
    // The session's document outlives the canvas, and the view's styler lets go of it while this
    // canvas is half gone.
    if (m_session) {
        // ~QWidget deletes the child view before ~QObject drops connections, so a signal from the
        // document in between would reach slots whose members are already destroyed.
        disconnect(&m_session->textDocument(), nullptr, this, nullptr);
        disconnect(m_session->textDocument().documentLayout(), nullptr, this, nullptr);
    }
}

void PaginatedManuscript::setInputs(PaginatedManuscriptInputs inputs)
{
    // Compared before the new inputs are moved in. Changes to other inputs, such as the edits or
    // caret rectangle, are passed on below without a new measurement.
    const bool relayout = !(inputs.geometry == m_inputs.geometry)
        || !(inputs.appearance == m_inputs.appearance) || inputs.scale != m_inputs.scale;
    m_inputs = std::move(inputs);
    viewInputsChanged();
    placeChildren();
    if (relayout) {
        m_layoutReadyReported = false;
        scheduleMeasure(kFollowUpPasses);
    }
}

PageGeometry PaginatedManuscript::canvasGeometry() const
{
    return geometryForCanvas(m_inputs.geometry, m_inputs.appearance);
}

double PaginatedManuscript::pitch() const
{
    const PageGeometry geometry = canvasGeometry();
    // The distance from one sheet's top to the next, unscaled: a height of 1000 and a gap of 40
    // give 1040.
    return geometry.height() + geometry.pageGap();
}

QPoint PaginatedManuscript::sheetOrigin() const
{
    // Room for the paper shadow on every side, in widget pixels and rounded up so that it is not
    // cut: a reach of 10 at scale 1.25 gives 13.
    const int room = int(std::ceil(PageChrome::paperShadowReach() * m_inputs.scale));
    return { room, room };
}

QSet<int> PaginatedManuscript::oversizedPages() const
{
    QSet<int> pages;
    for (const QString &id : m_plan.oversized())
        pages.insert(m_plan.pageOf(id));
    return pages;
}

QSize PaginatedManuscript::sizeHint() const
{
    const PageGeometry geometry = canvasGeometry();
    const int count = m_plan.pageCount();
    // There is one gap fewer than pages: three pages of 1000 with gaps of 40 make 3080, which at
    // scale 0.5 is 1540 pixels plus the shadow room above and below.
    const double height = count * geometry.height() + (count - 1) * geometry.pageGap();
    const QPoint origin = sheetOrigin();
    return { int(std::ceil(geometry.width() * m_inputs.scale)) + 2 * origin.x(),
        int(std::ceil(height * m_inputs.scale)) + 2 * origin.y() };
}

void PaginatedManuscript::setVisibleBand(int top, int bottom, bool scrolling)
{
    const double scale = m_inputs.scale;
    const int origin = sheetOrigin().y();
    // Turns widget pixels into unscaled distances from the first sheet's top: with origin 13 and
    // scale 0.5, a top of 513 becomes 1000. A band starting within the shadow room gives a
    // negative top.
    m_sheets->setVisibleBand((top - origin) / scale, (bottom - origin) / scale, scrolling);
}

double PaginatedManuscript::documentMargin() const
{
    return m_view->document()->documentMargin();
}

std::optional<PaginatedManuscript::BlockBox> PaginatedManuscript::blockBox(const QString &blockId) const
{
    if (!m_session)
        return std::nullopt;
    // The range serves only as a test that the session knows the block, which spares the walk
    // through the document for an unknown id.
    const auto range = m_session->blockRange(blockId);
    if (!range)
        return std::nullopt;
    QTextDocument *text = m_view->document();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        if (RichEditorSession::blockIdOf(block) != blockId)
            continue;
        const QTextLayout *laid = block.layout();
        if (!laid || laid->lineCount() == 0)
            return std::nullopt;
        const double scale = m_inputs.scale;
        // The top is measured from the start of the text, not of the canvas, so the document
        // margin comes off before unscaling: position 54, margin 4 and scale 0.5 give 100.
        return BlockBox { (laid->position().y() - documentMargin()) / scale,
            linesHeight(block) / scale };
    }
    return std::nullopt;
}

void PaginatedManuscript::viewInputsChanged()
{
    // Held for the whole method, so the format changes made by m_view->setInputs() do not queue
    // another measurement through the contentsChange handler; the old value returns on exit.
    const QScopedValueRollback applying(m_applyingPlan, true);
    RichEditorDocumentViewInputs viewInputs;
    viewInputs.typography = m_inputs.appearance.typography();
    viewInputs.zoom = m_inputs.scale;
    viewInputs.caretRect = m_inputs.caretRect;
    // The callbacks are stored in the view's inputs, so they hold a guarded pointer and do nothing
    // once the canvas is gone.
    const QPointer<PaginatedManuscript> self(this);
    const auto relay = [self](void (PaginatedManuscript::*signal)(const QString &, const QPoint &)) {
        return [self, signal](const QString &id, const QPoint &at) {
            if (self)
                emit(self.data()->*signal)(id, at);
        };
    };
    viewInputs.openNote = relay(&PaginatedManuscript::noteTapped);
    viewInputs.openEdit = relay(&PaginatedManuscript::editTapped);
    viewInputs.openCharacter = relay(&PaginatedManuscript::characterTapped);
    // The plan's spacers are unscaled while the view works in zoomed pixels: a spacer of 80 at
    // scale 1.5 is passed as 120.
    for (auto it = m_plan.spacerBefore().cbegin(); it != m_plan.spacerBefore().cend(); ++it)
        viewInputs.blockTopPaddings.insert(it.key(), it.value() * m_inputs.scale);
    m_view->setInputs(viewInputs);

    const PageGeometry geometry = canvasGeometry();
    CanvasSheetLayer::Sheets sheets;
    sheets.pageCount = m_plan.pageCount();
    sheets.geometry = geometry;
    sheets.appearance = m_inputs.appearance;
    sheets.firstPageNumber = m_inputs.firstPageNumber;
    sheets.oversizedPages = oversizedPages();
    sheets.scale = m_inputs.scale;
    sheets.origin = sheetOrigin();
    m_sheets->setSheets(sheets);

    CanvasCorrections::Inputs corrections;
    corrections.edits = m_inputs.edits;
    corrections.chapterId = m_inputs.chapterId;
    corrections.session = m_session;
    corrections.geometry = geometry;
    corrections.sheet = PageChrome::pageColour(m_inputs.appearance);
    corrections.scale = m_inputs.scale;
    // Only the margins are scaled; the sheet origin is already in pixels.
    corrections.columnOrigin = QPointF(sheetOrigin()) + QPointF(geometry.marginLeft(), geometry.marginTop()) * m_inputs.scale;
    corrections.columnWidth = geometry.contentWidth() * m_inputs.scale;
    // Read afresh on each run, so a listener connected or removed later counts from the next run
    // on.
    corrections.tappable = isSignalConnected(QMetaMethod::fromSignal(&PaginatedManuscript::editTapped));
    m_corrections->setInputs(corrections);
}

void PaginatedManuscript::placeChildren()
{
    const PageGeometry geometry = canvasGeometry();
    const double scale = m_inputs.scale;
    const QSize size = sizeHint();
    resize(size);
    m_sheets->setGeometry(rect());
    // The view's document keeps its own margin around the text; the view is moved out by it so
    // that the text itself starts at the page's margins.
    const double margin = documentMargin();
    // With origin 13, left margin 60, scale 1.5 and document margin 4 the view starts at x 99,
    // which puts the text at 103, exactly on the page margin.
    const QPointF column = QPointF(sheetOrigin())
        + QPointF(geometry.marginLeft(), geometry.marginTop()) * scale - QPointF(margin, margin);
    const double textHeight = m_view->document()->documentLayout()->documentSize().height();
    const double below = size.height() - column.y();
    // The view reaches at least to the canvas bottom and grows further if the text is taller than
    // the planned pages, as can happen between an edit and the next measurement. Rounding goes
    // outwards so that no fraction of a pixel is lost.
    m_view->setGeometry(QRectF(column,
        QSizeF(geometry.contentWidth() * scale + 2 * margin, std::max(textHeight, below)))
            .toAlignedRect());
    m_corrections->measure();
}

void PaginatedManuscript::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // remeasure() gives up while the canvas is hidden, so a measurement that came due before
    // showing has to be asked for again.
    scheduleMeasure(kFollowUpPasses);
}

void PaginatedManuscript::scheduleMeasure(int extraPasses)
{
    // The larger count wins, so a request for 0 passes keeps those still owed. Requests made
    // before the timer fires share one measurement.
    m_extraPasses = std::max(m_extraPasses, extraPasses);
    if (m_measureScheduled)
        return;
    m_measureScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, because remeasure() may schedule the next pass itself.
        m_measureScheduled = false;
        remeasure();
    });
}

void PaginatedManuscript::remeasure()
{
    if (!m_session || !isVisible())
        return;
    QTextDocument *text = m_view->document();
    // The size is not used; asking for it makes Qt finish any layout it has put off, so the line
    // counts below cover the whole document.
    text->documentLayout()->documentSize();
    const double scale = m_inputs.scale;
    // With a fixed leading a block takes its lines times the leading plus the gap below it,
    // exactly; read off the laid-out positions, the page gaps would come back rounded to the
    // layout's grid and the plan would never settle. A block the view has not styled yet is
    // measured as laid out.
    QList<BlockExtent> extents;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *laid = block.layout();
        if (!laid || laid->lineCount() == 0)
            continue;
        const QString id = RichEditorSession::blockIdOf(block);
        const QTextBlockFormat format = block.blockFormat();
        const double lines = format.lineHeightType() == QTextBlockFormat::FixedHeight
            ? laid->lineCount() * format.lineHeight() : linesHeight(block);
        // The padding above a block is left out, as it results from the plan and must not feed
        // back into it. Three lines at a leading of 18 with a bottom margin of 6 take 60, or 40
        // unscaled at scale 1.5.
        extents.append(BlockExtent(id, (lines + format.bottomMargin()) / scale,
            RichEditorSession::startsPage(block)));
    }
    const PageLayoutPlan plan = PageBreaks::plan(extents, canvasGeometry());
    // An unchanged plan means the layout has settled: the remaining passes are dropped and nothing
    // is applied or announced anew.
    if (plan == m_plan) {
        m_extraPasses = 0;
        reportLayoutReady();
        m_corrections->measure();
        return;
    }
    // Stored before the two calls below, since both read m_plan; the signals come last, when the
    // canvas already has its new size.
    m_plan = plan;
    viewInputsChanged();
    placeChildren();
    emit pagesChanged(m_plan.pageCount());
    emit pageStructureChanged(m_plan.blockIdsByPage());
    // The count bounds the loop if plans keep changing: with 2 passes left, this pass and the next
    // each queue another, and the third reports ready regardless.
    if (m_extraPasses > 0) {
        --m_extraPasses;
        scheduleMeasure(0);
    } else {
        reportLayoutReady();
    }
}

void PaginatedManuscript::reportLayoutReady()
{
    // Reports once until a text change or a new geometry, appearance or scale resets the flag.
    if (std::exchange(m_layoutReadyReported, true))
        return;
    emit initialLayoutReady();
}

void PaginatedManuscript::revealNote(const QString &noteId)
{
    if (m_session)
        revealAnchor(m_session->noteAnchorRange(noteId), noteId, false);
}

void PaginatedManuscript::revealEdit(const QString &editId)
{
    if (!m_session)
        return;
    std::optional<DocumentTextAnchor> range;
    const std::optional<BookEdit> edit = m_inputs.edits ? m_inputs.edits->byId(editId) : std::nullopt;
    // An edit anchored to a block is revealed at the whole block; otherwise the session is asked
    // for the edit's own place in the text.
    if (edit && edit->anchorBlockId() && !edit->anchorBlockId()->isEmpty())
        range = m_session->blockRange(*edit->anchorBlockId());
    else
        range = m_session->editAnchorRange(editId);
    revealAnchor(range, editId, true);
}

void PaginatedManuscript::revealAnchor(
    const std::optional<DocumentTextAnchor> &range, const QString &id, bool edit)
{
    const QMetaMethod signal = edit ? QMetaMethod::fromSignal(&PaginatedManuscript::editTapped)
                                    : QMetaMethod::fromSignal(&PaginatedManuscript::noteTapped);
    // Revealing works by emitting the same signal as a tap, so without a listener there is nothing
    // to do.
    if (!range || !isSignalConnected(signal))
        return;
    const QPointer<PaginatedManuscript> self(this);
    QTimer::singleShot(kRevealDelayMs, this, [self, range = *range, id, edit] {
        if (!self || !self->isVisible() || !self->m_session)
            return;
        // The text may have changed during the delay, so the block is looked up again and the
        // reveal dropped if it no longer exists.
        const auto whole = self->m_session->blockRange(range.blockId());
        if (!whole)
            return;
        QTextDocument *text = self->m_view->document();
        QTextBlock block;
        for (block = text->begin(); block.isValid(); block = block.next()) {
            if (RichEditorSession::blockIdOf(block) == range.blockId())
                break;
        }
        if (!block.isValid())
            return;
        QTextCursor start(block);
        // A block's length includes its separator, so length - 1 is the end of its text: for
        // "Hello" the length is 6, and an offset of 9 is held to 5.
        start.setPosition(block.position() + std::min(range.start(), block.length() - 1));
        QTextCursor end(block);
        end.setPosition(block.position() + std::min(range.end(), block.length() - 1));
        const QRect from = self->m_view->cursorRect(start);
        const QRect to = self->m_view->cursorRect(end);
        // An anchor may run over a line break, with its end further left than its start; the
        // leftmost x and the lowest bottom put the point under both ends.
        const QPoint corner(std::min(from.left(), to.left()), std::max(from.bottom(), to.bottom()));
        const QPoint at = self->m_view->viewport()->mapToGlobal(corner) + QPoint(0, 6);
        if (edit)
            emit self->editTapped(id, at);
        else
            emit self->noteTapped(id, at);
    });
}

// Outside the text the whole sheet answers: a tap puts the caret at the nearest place in the
// text, a secondary click opens the text's menu there.
void PaginatedManuscript::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint inView = m_view->viewport()->mapFrom(this, event->position().toPoint());
    const QRect area = m_view->viewport()->rect();
    // A tap 30 pixels left of the text gives x -30, which becomes 0, the start of the nearest
    // line.
    const QPoint nearest(std::clamp(inView.x(), 0, area.width() - 1), std::clamp(inView.y(), 0, area.height() - 1));
    m_view->setTextCursor(m_view->cursorForPosition(nearest));
    m_view->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void PaginatedManuscript::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint inView = m_view->viewport()->mapFrom(this, event->pos());
    // The global position is kept, so a menu placed by it opens at the pointer, while the local
    // one is translated for the viewport and may lie outside it.
    QContextMenuEvent forwarded(event->reason(), inView, event->globalPos(), event->modifiers());
    QCoreApplication::sendEvent(m_view->viewport(), &forwarded);
    event->accept();
}

} // namespace morvane
