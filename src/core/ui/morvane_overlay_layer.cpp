#include "core/ui/morvane_overlay_layer.h"

#include "core/ui/morvane_overlay_host.h"
#include "core/ui/text_keeps_keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace morvane {

MorvaneOverlayLayer::MorvaneOverlayLayer(QWidget &host)
    : QWidget(&host)
    , m_host(&host)
    , m_focusBefore(keyboardHomeOf(QApplication::focusWidget()))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host.rect());
    host.installEventFilter(this);
    qApp->installEventFilter(this);
    m_promise.start();
}

MorvaneOverlayLayer::~MorvaneOverlayLayer()
{
    if (!m_closing) {
        // The window went away under an open layer: the opener still gets its answer.
        m_promise.addResult(QVariant());
        m_promise.finish();
    }
}

void MorvaneOverlayLayer::close(const QVariant &value)
{
    if (m_closing)
        return;
    m_closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    qApp->removeEventFilter(this);
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    // The closing motion starts before the opener hears the answer: what the opener does next may
    // be a modal dialog, whose own event loop then carries the motion to its end.
    QPointer<MorvaneOverlayLayer> self(this);
    animateClose([self] {
        if (self)
            self->deleteLater();
    });
    m_promise.addResult(value);
    m_promise.finish();
}

bool MorvaneOverlayLayer::closeTopmost(QWidget *context)
{
    QWidget *host = morvaneOverlayHost(context);
    if (!host)
        return false;
    const QObjectList &children = host->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *layer = qobject_cast<MorvaneOverlayLayer *>(*it);
        if (layer && !layer->isClosing()) {
            layer->close();
            return true;
        }
    }
    return false;
}

void MorvaneOverlayLayer::closeAll(QWidget *context)
{
    QWidget *host = morvaneOverlayHost(context);
    if (!host)
        return;
    const QObjectList children = host->children();
    for (QObject *child : children) {
        if (auto *layer = qobject_cast<MorvaneOverlayLayer *>(child))
            layer->close();
    }
}

void MorvaneOverlayLayer::closeWithOwner(QWidget *owner)
{
    if (!owner || owner == m_host || owner->isWindow() || isAncestorOf(owner))
        return;
    // Closed a turn later: the owner is half destroyed while it tells, and the opener's answer
    // may be addressed to it.
    connect(owner, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
}

void MorvaneOverlayLayer::focusContent()
{
    QWidget *target = content();
    if (!target)
        return;
    // The content itself when it takes the keyboard (a menu card), else the first widget inside
    // it that does (a sheet's first field), else the layer, which still hears Escape.
    QList<QWidget *> candidates { target };
    candidates += target->findChildren<QWidget *>();
    for (QWidget *candidate : std::as_const(candidates)) {
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled()
            && candidate->isVisibleTo(this)) {
            candidate->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    setFocus(Qt::PopupFocusReason);
}

bool MorvaneOverlayLayer::isTopmost() const
{
    const QObjectList &siblings = parentWidget()->children();
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        auto *layer = qobject_cast<MorvaneOverlayLayer *>(*it);
        if (layer && !layer->isClosing())
            return layer == this;
    }
    return false;
}

bool MorvaneOverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        setGeometry(m_host->rect());
    } else if (event->type() == QEvent::FocusIn && !m_closing) {
        // Tab must not walk out of an open sheet or card into the screen beneath it.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && widget->window() == window() && !isAncestorOf(widget)
            && m_host->isAncestorOf(widget) && isTopmost()) {
            QMetaObject::invokeMethod(
                this, &MorvaneOverlayLayer::focusContent, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MorvaneOverlayLayer::mousePressEvent(QMouseEvent *event)
{
    // Presses that content widgets ignore bubble up to here; only those outside close the layer,
    // with either button (a right click elsewhere first closes the open card).
    event->accept();
    QWidget *inner = content();
    if (inner && inner->geometry().contains(event->position().toPoint()))
        return;
    close();
}

void MorvaneOverlayLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MorvaneOverlayLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

} // namespace morvane
