#include "core/ui/text_keeps_keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>

namespace morvane {
namespace {

bool takesText(const QWidget *widget)
{
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

// Controls a click acts on without anything to type into them. Lists of items keep the keyboard
// they are clicked into: arrows and Enter move through them.
bool isControl(const QWidget *widget)
{
    return !takesText(widget)
        && (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QScrollArea *>(widget));
}

class TextKeepsTheKeyboard : public QObject
{
public:
    explicit TextKeepsTheKeyboard(QObject *parent)
        : QObject(parent)
    {
        s_instance = this;
    }
    ~TextKeepsTheKeyboard() override { s_instance = nullptr; }

    static QWidget *homeOf(QWidget *focus)
    {
        if (s_instance && focus && focus == s_instance->m_control && s_instance->m_field)
            return s_instance->m_field;
        return focus;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::FocusIn:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                focusMoved(widget, *static_cast<QFocusEvent *>(event), event->type());
            break;
        case QEvent::MouseButtonRelease:
            if (m_control && (watched == m_control || m_control->isAncestorOf(qobject_cast<QWidget *>(watched))))
                giveBackAfterTheClick();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focusMoved(QWidget *widget, const QFocusEvent &event, QEvent::Type type)
    {
        const bool byClick = event.reason() == Qt::MouseFocusReason;
        if (type == QEvent::FocusOut) {
            m_left = byClick && takesText(widget) ? widget : nullptr;
            return;
        }
        QPointer<QWidget> field = std::exchange(m_left, nullptr);
        const bool fromText = byClick && field && field != widget && isControl(widget)
            && field->window() == widget->window();
        m_control = fromText ? widget : nullptr;
        m_field = fromText ? field : nullptr;
    }

    // Queued before the control handles the release: the click's own work (and what it queues)
    // comes first, while the field lacks the keyboard.
    void giveBackAfterTheClick()
    {
        QMetaObject::invokeMethod(this, [field = m_field, control = m_control] {
            QWidget *focus = QApplication::focusWidget();
            // The control may have gone with the click (a list rebuilt), taking the keyboard.
            const bool stillHere = control ? focus == control : focus == nullptr;
            if (field && stillHere && !QApplication::activePopupWidget() && field->isVisible()
                && field->isEnabled() && field->focusPolicy() != Qt::NoFocus)
                field->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
    }

    static inline TextKeepsTheKeyboard *s_instance = nullptr;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_control;
    QPointer<QWidget> m_field;
};

} // namespace

void installTextKeepsTheKeyboard(QApplication &application)
{
    application.installEventFilter(new TextKeepsTheKeyboard(&application));
}

QWidget *keyboardHomeOf(QWidget *focus)
{
    return TextKeepsTheKeyboard::homeOf(focus);
}

} // namespace morvane
