/*
 * Mirrors a QScrollBar as a fading thumb and turns presses and drags back into its value. The
 * position lives in that QScrollBar: a drag writes to it through jumpTo, and its valueChanged
 * signal comes back to onScrollChanged, which refreshes and reveals the thumb. Showing runs from
 * reveal through setShown to the fade animation, whose steps set the opacity paintEvent draws
 * with. The single-shot timer starts the way back, and a drag holds it off.
 */
#include "features/editor/presentation/document_scrollbar.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_theme.h"
#include "features/editor/domain/scrollbar_geometry.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace morvane {

namespace {

constexpr double kThumbWidth = 7;
constexpr double kThumbRightInset = 3;
constexpr double kThumbOpacity = 0.55;

} // namespace

DocumentScrollbar::DocumentScrollbar(QWidget *parent)
    : QWidget(parent)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("virtual-document-scrollbar"));
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_dragging)
            setShown(false);
    });
    m_fade->setObjectName(QStringLiteral("virtual-document-scrollbar-fade"));
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(easeOut());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

DocumentScrollbar::~DocumentScrollbar() = default;

void DocumentScrollbar::setScrollBar(QScrollBar *scrollBar)
{
    if (m_scrollBar == scrollBar)
        return;
    // The old bar, if it still exists, must stop driving this widget, or its signals would reveal
    // a thumb measured from the new one.
    if (m_scrollBar)
        disconnect(m_scrollBar, nullptr, this, nullptr);
    m_scrollBar = scrollBar;
    // With no last value, the new bar's first valueChanged is only recorded and does not reveal
    // the thumb.
    m_lastPixels.reset();
    hideImmediately();
    if (!scrollBar)
        return;
    connect(scrollBar, &QScrollBar::valueChanged, this, &DocumentScrollbar::onScrollChanged);
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this] {
        updateHitTesting();
        updateThumb();
    });
}

ScrollbarGeometry DocumentScrollbar::geometryNow() const
{
    if (!m_scrollBar)
        return ScrollbarGeometry(height(), 0, height());
    return ScrollbarGeometry(
        height(), m_scrollBar->maximum() - m_scrollBar->minimum(), m_scrollBar->pageStep());
}

bool DocumentScrollbar::scrolls() const
{
    return m_scrollBar && m_scrollBar->maximum() > m_scrollBar->minimum();
}

QRectF DocumentScrollbar::thumbRect() const
{
    const ScrollbarGeometry bar = geometryNow();
    // Counted from the minimum, as the geometry gets only the length of the range: minimum 100 and
    // value 250 give 150.
    const double offset = m_scrollBar ? m_scrollBar->value() - m_scrollBar->minimum() : 0;
    return QRectF(width() - kThumbRightInset - kThumbWidth, bar.thumbTop(offset), kThumbWidth,
        bar.thumbHeight());
}

void DocumentScrollbar::onScrollChanged()
{
    if (!m_scrollBar)
        return;
    const std::optional<int> previous = m_lastPixels;
    m_lastPixels = m_scrollBar->value();
    updateThumb();
    // The first value only records where the canvas stands, so that a freshly shown editor does
    // not flash its bar.
    if (!scrolls() || !previous)
        return;
    if (*previous != *m_lastPixels)
        reveal();
}

void DocumentScrollbar::updateThumb()
{
    // A faded bar draws nothing: asking for its area would draw the page under it again (a
    // keystroke that adds a page changes the range).
    if (m_opacity > 0)
        update();
}

void DocumentScrollbar::reveal()
{
    if (!scrolls())
        return;
    m_hideTimer.stop();
    if (!m_visible)
        setShown(true);
    if (!m_dragging)
        scheduleHide();
}

void DocumentScrollbar::scheduleHide()
{
    m_hideTimer.start();
}

// Skips the delay, not the fade: a shown bar still goes out over kFadeMs.
void DocumentScrollbar::hideImmediately()
{
    m_hideTimer.stop();
    if (m_visible)
        setShown(false);
}

void DocumentScrollbar::setShown(bool shown)
{
    m_visible = shown;
    m_fade->stop();
    // Starting from the opacity reached so far avoids a jump when a fade is turned round: a reveal
    // at 0.4 runs from 0.4 to 1.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->start();
    updateHitTesting();
}

void DocumentScrollbar::updateHitTesting()
{
    // Hidden, or with nothing to scroll, the strip lets clicks through to the page under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(m_visible && scrolls()));
}

void DocumentScrollbar::jumpTo(double offset)
{
    // A negative offset is ignored, while one past the end is clamped by QScrollBar::setValue.
    if (offset >= 0 && m_scrollBar)
        m_scrollBar->setValue(m_scrollBar->minimum() + qRound(offset));
}

void DocumentScrollbar::paintEvent(QPaintEvent *)
{
    // The opacity decides, not m_visible, which is already false while the bar fades out.
    if (m_opacity <= 0 || !scrolls())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity * kThumbOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kHint);
    const QRectF thumb = thumbRect();
    painter.drawRoundedRect(thumb, kThumbWidth / 2, kThumbWidth / 2);
}

void DocumentScrollbar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    reveal();
    const double y = event->position().y();
    // Dragging from the press on: the jump to the tapped place is the author's scroll too.
    m_dragging = true;
    if (!thumbRect().contains(event->position()))
        jumpTo(geometryNow().offsetForTap(y));
    // The reveal above ran before m_dragging was set and so started the timer; it stays stopped
    // until the release starts it again.
    m_hideTimer.stop();
    m_dragStartY = y;
    // Read after the jump, so that a drag begun on the track goes on from the place jumped to.
    m_dragStartPixels = m_scrollBar ? m_scrollBar->value() - m_scrollBar->minimum() : 0;
    event->accept();
}

void DocumentScrollbar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    // Each move is reckoned from the press, not from the previous move, so rounding to whole
    // values does not add up over a long drag.
    jumpTo(geometryNow().offsetForDrag(m_dragStartPixels, m_dragStartY, event->position().y()));
    event->accept();
}

void DocumentScrollbar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    scheduleHide();
    event->accept();
}

} // namespace morvane
