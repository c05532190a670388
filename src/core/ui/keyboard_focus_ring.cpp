/*
 * An event filter on the whole application follows the focus and keeps at most one ring, a child
 * widget laid over the control it marks. FocusIn replaces or removes the ring, FocusOut of the
 * marked control removes it, and a resize of that control fits it again. The filter only watches:
 * it returns false, so events go on to their receivers.
 */
#include "core/ui/keyboard_focus_ring.h"

#include "core/ui/morvane_theme.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace morvane {
namespace {

constexpr int kRingWidth = 2;
constexpr qreal kRingRadius = 8;

// Drawn inside the focused control, over its content, so that it follows the control wherever it
// moves and is never cut off by a tight layout around it.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *target)
        : QWidget(target)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("keyboard-focus-ring"));
        follow();
    }

    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so an inset of 1 px, half of its width, puts the stroke
        // between 0 and 2 px from the edge; without it the outer half would be cut off. The light
        // line lies 3 px in, just clear of it.
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(theme::kAccent, kRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outer, kRingRadius, kRingRadius);
        // A light line inside keeps the ring visible on a control filled with the accent itself.
        painter.setPen(QPen(QColor(255, 255, 255, 220), 1));
        const QRectF inner = outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
        painter.drawRoundedRect(inner, kRingRadius - kRingWidth, kRingRadius - kRingWidth);
    }
};

// Lists ring the row that has the keyboard, not the whole list.
bool drawsItsOwnFocus(const QWidget *widget)
{
    // The input method attribute stands for widgets that take typed text. Windows are left out
    // too, since a ring would frame all of their content.
    return widget->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QAbstractItemView *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget) || widget->isWindow();
}

class KeyboardFocusRing : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            auto *widget = qobject_cast<QWidget *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The filter also sees objects that are not widgets, for which the cast gives null.
            // Focus that arrives by a click still gets here, with false, and so clears an older
            // ring.
            if (widget && widget == QApplication::focusWidget())
                show(widget, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
            break;
        }
        case QEvent::FocusOut:
            if (watched == m_target)
                show(nullptr, false);
            break;
        case QEvent::Resize:
            if (watched == m_target && m_ring)
                m_ring->follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void show(QWidget *target, bool byKeyboard)
    {
        // The old ring goes at once, before a new target is taken. If its control was destroyed,
        // the ring went with it as its child and the guarded pointer is null, which delete
        // ignores.
        delete m_ring.data();
        m_target = nullptr;
        if (!target || !byKeyboard || drawsItsOwnFocus(target))
            return;
        m_target = target;
        m_ring = new FocusRing(target);
        m_ring->show();
    }

    QPointer<QWidget> m_target;
    QPointer<FocusRing> m_ring;
};

} // namespace

void installKeyboardFocusRing(QApplication &application)
{
    application.installEventFilter(new KeyboardFocusRing(&application));
}

} // namespace morvane
