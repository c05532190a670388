/*
 * Shows a paginated manuscript in a scroll area and turns each scroll offset into a visible band
 * and a page number. The constructor, new inputs, a resize and a changed page count all end in
 * placeManuscript(), which sizes the content by hand, positions the manuscript in it and refreshes
 * the band. The vertical bar holds the scroll state: page jumps and caret following share one
 * animation that writes to it, page keys set it directly, and its valueChanged signal drives
 * onScrolled(). withOwnParts() sets m_scale, which the conversions between offsets and pages
 * depend on, so inputs must pass through it before they reach the manuscript.
 */
#include "features/workspace/presentation/manuscript_viewport.h"

#include "core/ui/morvane_easing.h"
#include "features/editor/presentation/document_scrollbar.h"
#include "features/workspace/presentation/rich_editor_document_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace morvane {

ManuscriptViewport::ManuscriptViewport(
    RichEditorSession &session, PaginatedManuscriptInputs inputs, QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_animation(new QVariantAnimation(this))
    , m_scrollbar(new DocumentScrollbar(this))
{
    setObjectName(QStringLiteral("manuscript-scroll-viewport"));
    setFrameShape(QFrame::NoFrame);
    // placeManuscript() sets the content's size itself; a resizable widget would be resized by the
    // scroll area instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The page editor's thin bar, over the right edge, stands in for the platform's.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(48);
    // The workspace's tone and dots show around the sheets.
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    m_content->setObjectName(QStringLiteral("displayed-manuscript"));
    m_content->setAutoFillBackground(false);
    // m_manuscript has no value before this line, so the connections and event filters whose
    // handlers use it are set up after it.
    m_manuscript = new PaginatedManuscript(session, withOwnParts(std::move(inputs)), m_content);
    setWidget(m_content);
    m_scrollbar->setScrollBar(verticalScrollBar());
    m_scrollbar->raise();
    // Each scroll restarts this timer, so the band is marked as no longer scrolling once the
    // offset has stood still for the whole interval.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { updateBand(false); });
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { verticalScrollBar()->setValue(qRound(value.toDouble())); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ManuscriptViewport::onScrolled);
    connect(m_manuscript, &PaginatedManuscript::pagesChanged, this, [this](int count) {
        placeManuscript();
        emit pagesChanged(count);
    });
    // The text view is as tall as the chapter and never scrolls: wheel and page keys over it
    // belong to this viewport.
    m_manuscript->documentView()->installEventFilter(this);
    m_manuscript->documentView()->viewport()->installEventFilter(this);
    placeManuscript();
}

ManuscriptViewport::~ManuscriptViewport() = default;

bool ManuscriptViewport::eventFilter(QObject *watched, QEvent *event)
{
    RichEditorDocumentView *view = m_manuscript->documentView();
    if (event->type() == QEvent::Wheel && watched == view->viewport()) {
        // The scroll area's own viewport gets the wheel event and moves the bar. Returning true
        // keeps the text view from handling it a second time.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == view) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool down = key->key() == Qt::Key_PageDown;
        // Shift extends the selection and the keypad flag only tells where the key sits. With
        // Ctrl, Alt or Meta the key goes on to the text view.
        if ((down || key->key() == Qt::Key_PageUp)
            && (key->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == Qt::NoModifier) {
            pageCaret(down ? 1 : -1, key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// The caret goes one screen up or down at the same place on screen, and the view follows it.
void ManuscriptViewport::pageCaret(int direction, bool select)
{
    RichEditorDocumentView *view = m_manuscript->documentView();
    // A screen is the viewport less the top caret band, so some lines stay in sight: a viewport
    // 800 high gives a step of 708. The step is at least 1, even in a tiny viewport.
    const int step = direction * std::max(1, viewport()->height() - kCaretTopBand);
    const QPoint target = view->cursorRect().center() + QPoint(0, step);
    QTextCursor moved = view->textCursor();
    moved.setPosition(view->cursorForPosition(target).position(),
        select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    QScrollBar *bar = verticalScrollBar();
    // A running animation would overwrite the new offset at its next tick.
    m_animation->stop();
    bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
    // The scroll comes first, so that a caret report caused by the new cursor is measured from the
    // new offset.
    view->setTextCursor(moved);
}

PaginatedManuscriptInputs ManuscriptViewport::withOwnParts(PaginatedManuscriptInputs inputs)
{
    const PageGeometry geometry = geometryForCanvas(inputs.geometry, inputs.appearance);
    // A page 600 wide that should appear 900 wide gives a scale of 1.5. A geometry without width
    // falls back to 1 rather than dividing by zero.
    m_scale = geometry.width() > 0
        ? onScreenPageWidth(inputs.appearance.pageWidth()) / geometry.width()
        : 1.0;
    inputs.scale = m_scale;
    // The guarded pointer turns the callback into a no-op once the viewport is gone.
    const QPointer<ManuscriptViewport> self(this);
    inputs.caretRect = [self](const QRect &caret) {
        if (self)
            self->keepCaretVisible(caret);
    };
    return inputs;
}

void ManuscriptViewport::setInputs(PaginatedManuscriptInputs inputs)
{
    m_manuscript->setInputs(withOwnParts(std::move(inputs)));
    placeManuscript();
}

int ManuscriptViewport::offsetOfPage(int page) const
{
    // With a pitch of 1000 and a scale of 1.5, page 3 starts at 2 * 1500 + 48 = 3048.
    return int(std::lround((page - 1) * m_manuscript->pitch() * m_scale + kPadTop));
}

int ManuscriptViewport::pageAt(int offset) const
{
    const double extent = m_manuscript->pitch() * m_scale;
    if (!(extent > 0))
        return m_lastPage;
    // The inverse of offsetOfPage(): with 1500 per page, offset 3047 is still page 2 and 3048 is
    // page 3. Offsets inside the top padding give 0 before the clamp and so count as page 1.
    return std::max(1, int(std::floor((offset - kPadTop) / extent)) + 1);
}

void ManuscriptViewport::placeManuscript()
{
    const QSize manuscript = m_manuscript->sizeHint();
    const QPoint origin = m_manuscript->sheetOrigin();
    // The size hint includes a margin of sheetOrigin() on both sides. It is taken off here and
    // again in the move below, so that the padding is measured from the sheets: a hint of 940 with
    // an origin of 20 leaves 900, and in a content 1200 wide the manuscript goes to x = 150 - 20 =
    // 130.
    const int sheetsWidth = manuscript.width() - 2 * origin.x();
    const int sheetsHeight = manuscript.height() - 2 * origin.y();
    const int width = std::max(viewport()->width(), sheetsWidth + 2 * kPadSide);
    m_content->resize(width, sheetsHeight + kPadTop + kPadBottom);
    m_manuscript->move((width - sheetsWidth) / 2 - origin.x(), kPadTop - origin.y());
    // A layout change in the middle of a scroll must not report the scroll as finished, so the
    // timer decides.
    updateBand(m_quiet.isActive());
}

void ManuscriptViewport::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_scrollbar->setGeometry(width() - DocumentScrollbar::kWidth, 0, DocumentScrollbar::kWidth, height());
    m_scrollbar->raise();
    placeManuscript();
}

void ManuscriptViewport::onScrolled(int offset)
{
    updateBand(true);
    m_quiet.start();
    const int page = pageAt(offset);
    if (page == m_lastPage)
        return;
    m_lastPage = page;
    emit visiblePageChanged(page);
}

void ManuscriptViewport::updateBand(bool scrolling)
{
    // The band is in the manuscript's own coordinates, so its top is negative while the padding
    // above the manuscript is in view.
    const int top = verticalScrollBar()->value() - m_manuscript->y();
    m_manuscript->setVisibleBand(top, top + viewport()->height(), scrolling);
}

void ManuscriptViewport::animateTo(int offset, int milliseconds, const QEasingCurve &curve)
{
    // Stopping first makes the new run start from wherever the old one left the bar.
    m_animation->stop();
    m_animation->setStartValue(double(verticalScrollBar()->value()));
    m_animation->setEndValue(double(offset));
    m_animation->setDuration(milliseconds);
    m_animation->setEasingCurve(curve);
    m_animation->start();
}

void ManuscriptViewport::scrollToPage(int page)
{
    if (page < 1)
        return;
    m_requestedPage = page;
    QScrollBar *bar = verticalScrollBar();
    const int target = std::clamp(offsetOfPage(page), 0, bar->maximum());
    animateTo(target, kScrollMs, easeOutCubic());
    const QPointer<ManuscriptViewport> self(this);
    // An animation stopped midway does not emit finished, so the handler of an interrupted jump
    // may still be connected.
    disconnect(m_animation, &QVariantAnimation::finished, this, nullptr);
    connect(m_animation, &QVariantAnimation::finished, this, [this, page] {
        disconnect(m_animation, &QVariantAnimation::finished, this, nullptr);
        if (!isVisible() || m_requestedPage != page)
            return;
        // The requested page is reported even if the offset was clamped near the end, where
        // pageAt() may give an earlier page.
        m_lastPage = page;
        emit visiblePageChanged(page);
    });
}

void ManuscriptViewport::keepCaretVisible(const QRect &globalCaret)
{
    if (!isVisible())
        return;
    const QPoint top = viewport()->mapFromGlobal(globalCaret.topLeft());
    const int bottom = top.y() + globalCaret.height();
    const int height = viewport()->height();
    double delta = 0;
    // The bottom edge is tested first and wins when the viewport is too low for both bands. In a
    // viewport 800 high the limit is 712, so a caret ending at 740 scrolls by 28.
    if (bottom > height - kCaretBottomBand)
        delta = bottom - (height - kCaretBottomBand);
    else if (top.y() < kCaretTopBand)
        delta = top.y() - kCaretTopBand;
    // A caret already between the bands leaves a running page jump undisturbed.
    if (std::abs(delta) < 0.5)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int target = std::clamp(int(std::lround(bar->value() + delta)), bar->minimum(), bar->maximum());
    // The handler of an interrupted page jump may still be connected and would run when this
    // animation ends; with 0 here it reports no page.
    m_requestedPage = 0;
    animateTo(target, kCaretMs, easeOut());
}

} // namespace morvane
