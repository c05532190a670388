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
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusOut && event->type() != QEvent::FocusIn)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const bool byClick = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
        if (event->type() == QEvent::FocusOut) {
            m_left = byClick && takesText(widget) ? widget : nullptr;
            return false;
        }
        QPointer<QWidget> field = std::exchange(m_left, nullptr);
        if (byClick && field && field != widget && isControl(widget)
            && widget == QApplication::focusWidget() && field->window() == widget->window()) {
            // Given back once the press is handled, while the button is still held: a focus that
            // leaves for a popup is the one kind that keeps a held button pressed.
            QPointer<QWidget> control(widget);
            QMetaObject::invokeMethod(this, [field, control] {
                if (field && control && control == QApplication::focusWidget()
                    && !QApplication::activePopupWidget() && field->isVisible()
                    && field->isEnabled() && field->focusPolicy() != Qt::NoFocus)
                    field->setFocus(Qt::PopupFocusReason);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_left;
};

} // namespace

void installTextKeepsTheKeyboard(QApplication &application)
{
    application.installEventFilter(new TextKeepsTheKeyboard(&application));
}

} // namespace morvane
