#include "core/ui/frame_drawn.h"

#include "core/base/background.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace morvane {
namespace {

// Watches one top-level widget for its update requests and tells the waiting, once the request
// was handled, that a frame was drawn. Lives as the window's child while anyone waits.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("morvane-frame-watch"));
        m_window.installEventFilter(this);
    }

    static FrameWatch &of(QWidget &window)
    {
        if (auto *watch = window.findChild<FrameWatch *>(
                QStringLiteral("morvane-frame-watch"), Qt::FindDirectChildrenOnly))
            return *watch;
        return *new FrameWatch(window);
    }

    Delivered<void> next(QObject *context)
    {
        auto drawn = std::make_shared<DeliveredPromise<void>>(context);
        m_waiting.push_back(drawn);
        if (!m_requested) {
            m_requested = true;
            // Merged by Qt with a request the window has pending already: nothing is drawn for it
            // that would not have been drawn anyway.
            QCoreApplication::postEvent(
                &m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
        return drawn->delivered();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::UpdateRequest && m_requested) {
            m_requested = false;
            // Told once the request has been handled, the frame painted and flushed: the
            // filter sees the event before the window does.
            QTimer::singleShot(0, this, [waiting = std::exchange(m_waiting, {})] {
                for (const std::shared_ptr<DeliveredPromise<void>> &drawn : waiting)
                    drawn->succeed();
            });
        }
        return false;
    }

private:
    QWidget &m_window;
    std::vector<std::shared_ptr<DeliveredPromise<void>>> m_waiting;
    bool m_requested = false;
};

// Ends its wait once: in the turn after `widget`'s next paint, or when its patience runs out.
class PaintWatch : public QObject
{
public:
    // Not the widget's child: the promise outlives the widget, so that its going reaches the
    // wait as a cancellation.
    PaintWatch(QWidget &widget, std::chrono::milliseconds patience)
        : m_painted(std::make_shared<DeliveredPromise<void>>(&widget))
    {
        widget.installEventFilter(this);
        connect(&widget, &QObject::destroyed, this, &QObject::deleteLater);
        QTimer::singleShot(patience, this, [this] { end(); });
    }

    Delivered<void> delivered() const { return m_painted->delivered(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sees the paint before the widget handles it: the wait ends a turn later,
        // whatever else this turn still holds.
        if (event->type() == QEvent::Paint && !m_seen && !m_ended) {
            m_seen = true;
            nextWindowTurn(this).andThen([this] { end(); });
        }
        return false;
    }

private:
    void end()
    {
        if (std::exchange(m_ended, true))
            return;
        m_painted->succeed();
        deleteLater();
    }

    std::shared_ptr<DeliveredPromise<void>> m_painted;
    bool m_seen = false;
    bool m_ended = false;
};

} // namespace

Delivered<void> turnAfterNextPaint(QWidget *widget, std::chrono::milliseconds patience)
{
    if (!widget) {
        DeliveredPromise<void> gone(nullptr);
        return gone.delivered();
    }
    return (new PaintWatch(*widget, patience))->delivered();
}

Delivered<void> nextFrameDrawn(QWidget *widget)
{
    if (!widget) {
        DeliveredPromise<void> gone(nullptr);
        return gone.delivered();
    }
    QWidget *window = widget->window();
    if (!window->isVisible()) {
        auto turn = std::make_shared<DeliveredPromise<void>>(widget);
        QTimer::singleShot(0, widget, [turn] { turn->succeed(); });
        return turn->delivered();
    }
    return FrameWatch::of(*window).next(widget);
}

} // namespace morvane
