/*
 * Shows a small label beside a widget after the pointer has rested on it or the left button has
 * been held down. An event filter on the widget starts and stops two timers, both of which lead to
 * the same show(). That reads the widget's current tooltip text, sizes the label and asks
 * placeMorvaneTooltip for a position on the screen. The placement is plain geometry: join two
 * anchor points, mirror an axis that does not fit, then clamp.
 */
#include "core/ui/morvane_tooltip.h"

#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace morvane {
namespace {

// -1, 0 or 1: where along one axis an alignment puts its point.
int sideOf(Qt::Alignment anchor, Qt::Alignment before, Qt::Alignment after)
{
    if (anchor & before)
        return -1;
    if (anchor & after)
        return 1;
    // Centred, or no flag for this axis.
    return 0;
}

int horizontalSide(Qt::Alignment anchor)
{
    return sideOf(anchor, Qt::AlignLeft, Qt::AlignRight);
}

int verticalSide(Qt::Alignment anchor)
{
    return sideOf(anchor, Qt::AlignTop, Qt::AlignBottom);
}

// Swaps the two sides of one axis and leaves the other axis alone. A centred anchor comes back
// unchanged, so flipping it gains nothing.
Qt::Alignment mirrored(Qt::Alignment anchor, Qt::Alignment first, Qt::Alignment second)
{
    if (anchor & first)
        return (anchor & ~first) | second;
    if (anchor & second)
        return (anchor & ~second) | first;
    return anchor;
}

// Lays the tooltip's anchor point on the target's, pushed outwards by spacing on each axis where
// the target anchor names a side. For a 40x20 target at (100, 100), bottom to top, a 60x24 tooltip
// and spacing 6, the target point is (120, 120), the tooltip's own is (30, 0), and the result
// starts at (90, 126).
QRect placeOnce(const QRect &target, Qt::Alignment targetAnchor, Qt::Alignment tooltipAnchor,
    QSize size, int spacing)
{
    const int hx = horizontalSide(targetAnchor);
    const int vy = verticalSide(targetAnchor);
    const double px = target.x() + target.width() * (hx + 1) / 2.0;
    const double py = target.y() + target.height() * (vy + 1) / 2.0;
    const double qx = size.width() * (horizontalSide(tooltipAnchor) + 1) / 2.0;
    const double qy = size.height() * (verticalSide(tooltipAnchor) + 1) / 2.0;
    return QRect(QPoint(qRound(px + hx * spacing - qx), qRound(py + vy * spacing - qy)), size);
}

// Lives as a child of its target and goes with it.
class TooltipBehaviour : public QObject
{
public:
    TooltipBehaviour(QWidget *target, Qt::Alignment targetAnchor, Qt::Alignment tooltipAnchor,
        int spacing)
        : QObject(target)
        , m_target(target)
        , m_targetAnchor(targetAnchor)
        , m_tooltipAnchor(tooltipAnchor)
        , m_spacing(spacing)
    {
        m_delay.setSingleShot(true);
        m_delay.setInterval(kTooltipDelayMs);
        connect(&m_delay, &QTimer::timeout, this, &TooltipBehaviour::show);
        m_longPress.setSingleShot(true);
        m_longPress.setInterval(kLongPressMs);
        connect(&m_longPress, &QTimer::timeout, this, &TooltipBehaviour::show);
        target->installEventFilter(this);
    }
    // The label is a window without a parent, so nothing else would delete it.
    ~TooltipBehaviour() override { delete m_label; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        // Swallowed, or Qt would show its own tooltip for the same text.
        case QEvent::ToolTip:
            return true;
        case QEvent::Enter:
            m_delay.start();
            break;
        // A press ends the hover tooltip; only holding the left button brings the label back.
        case QEvent::MouseButtonPress:
            m_delay.stop();
            hide();
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_longPress.start();
            break;
        // A label already shown by a long press stays until the pointer leaves, the target is
        // hidden or its enabled state changes, or the next press.
        case QEvent::MouseButtonRelease:
            m_longPress.stop();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::EnabledChange:
            m_delay.stop();
            m_longPress.stop();
            hide();
            break;
        default:
            break;
        }
        // The target still handles these events itself.
        return false;
    }

private:
    // The target may have changed since the timer started, so its visibility and text are checked
    // now.
    void show()
    {
        if (!m_target || !m_target->isVisible() || m_target->toolTip().isEmpty())
            return;
        if (!m_label) {
            m_label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
            m_label->setObjectName(QStringLiteral("morvane-tooltip"));
            // Labels can carry the book's own words (a trait, an alias): never markup.
            m_label->setTextFormat(Qt::PlainText);
            m_label->setAttribute(Qt::WA_ShowWithoutActivating);
            m_label->setFont(theme::interfaceFont(11.5, QFont::DemiBold));
            m_label->setStyleSheet(QStringLiteral(
                "QLabel { background-color: #292824; color: #FFFEFB; border-radius: 6px; "
                "padding: 4px 8px; }"));
        }
        m_label->setText(m_target->toolTip());
        // The size must be settled first, because the placement depends on it.
        m_label->adjustSize();
        // Global coordinates, since the label is a window of its own.
        const QRect target(m_target->mapToGlobal(QPoint(0, 0)), m_target->size());
        QScreen *screen = m_target->screen();
        const QRect bounds = screen ? screen->availableGeometry() : QRect();
        m_label->setGeometry(placeMorvaneTooltip(
            target, m_targetAnchor, m_tooltipAnchor, m_label->size(), m_spacing, bounds));
        m_label->show();
    }
    void hide()
    {
        if (m_label)
            m_label->hide();
    }

    QPointer<QWidget> m_target;
    Qt::Alignment m_targetAnchor;
    Qt::Alignment m_tooltipAnchor;
    int m_spacing;
    QTimer m_delay;
    QTimer m_longPress;
    QLabel *m_label = nullptr;
};

} // namespace

// Without valid bounds the first placement stands. Otherwise each axis is mirrored only if it
// overflows, and the mirrored side is taken only if it fits completely.
QRect placeMorvaneTooltip(const QRect &target, Qt::Alignment targetAnchor,
    Qt::Alignment tooltipAnchor, QSize size, int spacing, const QRect &bounds)
{
    QRect placed = placeOnce(target, targetAnchor, tooltipAnchor, size, spacing);
    if (!bounds.isValid())
        return placed;
    if (placed.left() < bounds.left() || placed.right() > bounds.right()) {
        const QRect flipped = placeOnce(target,
            mirrored(targetAnchor, Qt::AlignLeft, Qt::AlignRight),
            mirrored(tooltipAnchor, Qt::AlignLeft, Qt::AlignRight), size, spacing);
        if (flipped.left() >= bounds.left() && flipped.right() <= bounds.right())
            placed = flipped;
    }
    if (placed.top() < bounds.top() || placed.bottom() > bounds.bottom()) {
        const QRect flipped = placeOnce(target,
            mirrored(targetAnchor, Qt::AlignTop, Qt::AlignBottom),
            mirrored(tooltipAnchor, Qt::AlignTop, Qt::AlignBottom), size, spacing);
        // Only the vertical position is taken over; the horizontal one was settled above.
        if (flipped.top() >= bounds.top() && flipped.bottom() <= bounds.bottom())
            placed.moveTop(flipped.top());
    }
    // A tooltip centred on a button near the screen's edge slides in rather than leaving it.
    placed.moveLeft(std::clamp(placed.left(), bounds.left(), std::max(bounds.left(), bounds.right() - size.width() + 1)));
    // QRect's bottom() is the last row inside, hence the + 1: with rows 0 to 999 and a height of
    // 24, the top may go down to 976. The max keeps the range valid for std::clamp when the
    // tooltip is larger than the screen, and then pins its top or left edge.
    placed.moveTop(std::clamp(placed.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - size.height() + 1)));
    return placed;
}

// Call once per target, which must not be null: every call adds another filter with its own label.
// To change the text later, setToolTip is enough.
void attachMorvaneTooltip(QWidget *target, const QString &label, Qt::Alignment targetAnchor,
    Qt::Alignment tooltipAnchor, int spacing)
{
    target->setToolTip(label);
    new TooltipBehaviour(target, targetAnchor, tooltipAnchor, spacing);
}

} // namespace morvane
