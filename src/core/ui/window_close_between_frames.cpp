#include "core/ui/window_close_between_frames.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace morvane {
namespace {

// Holds one window, drawing nothing, until it is closed. Lives as the window's child.
class FrameAnswerWait : public QObject
{
public:
    FrameAnswerWait(QWidget &window, QWindow &surface)
        : QObject(&window)
        , m_window(window)
        , m_surface(surface)
        , m_closed(std::make_shared<DeliveredPromise<bool>>(&window))
        // A window Qt has stopped waiting on shows again only when the answer comes.
        , m_unexposedSeen(!surface.isExposed())
    {
        // A frame drawn now would be outstanding again; one that is, is answered all the same.
        m_window.setUpdatesEnabled(false);
        m_surface.installEventFilter(this);
        QTimer::singleShot(kFrameAnswerPatience, this, [this] { close(); });
        m_surface.requestUpdate();
    }

    Delivered<bool> closed() const { return m_closed->delivered(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            close();
            return true;
        case QEvent::Expose:
            if (!m_surface.isExposed())
                m_unexposedSeen = true;
            else if (m_unexposedSeen)
                close();
            return false;
        // What the author does to a window that no longer draws would be done unseen, after the
        // last save; a close the compositor asks for would hide it before the answer came.
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::InputMethod:
            return true;
        default:
            return event->isInputEvent();
        }
    }

private:
    void close()
    {
        if (std::exchange(m_done, true))
            return;
        m_surface.removeEventFilter(this);
        const bool closed = m_window.close();
        if (!closed)
            m_window.setUpdatesEnabled(true);
        m_closed->succeed(closed);
        deleteLater();
    }

    QWidget &m_window;
    QWindow &m_surface;
    std::shared_ptr<DeliveredPromise<bool>> m_closed;
    bool m_unexposedSeen;
    bool m_done = false;
};

} // namespace

Delivered<bool> closeBetweenFrames(QWidget &window)
{
    QWindow *surface = window.windowHandle();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !surface
        || !window.isVisible()) {
        DeliveredPromise<bool> closed(&window);
        closed.succeed(window.close());
        return closed.delivered();
    }
    return (new FrameAnswerWait(window, *surface))->closed();
}

} // namespace morvane
