#include "core/base/delivered_to.h"

#include <QFutureWatcher>
#include <QThread>

#include <utility>

namespace morvane::detail {
namespace {

// Lives on the context's thread and is nobody's child: a child would go inside the context's
// removal, and the promise its delivery holds would cancel its future there, on an object half
// taken apart. Made on any thread; watches only once it is on the context's.
class Handover : public QFutureWatcher<void>
{
public:
    Handover(std::function<void()> deliver, std::function<void()> abandon)
        : m_deliver(std::move(deliver))
        , m_abandon(std::move(abandon))
    { }

    // On the context's thread, where whether it is there holds: hands the finish of `watched`
    // over while it is, and abandons it once it has gone.
    void watch(const QPointer<QObject> &context, const QFuture<void> &watched)
    {
        m_context = context;
        if (!m_context) {
            // Gone, maybe a moment ago in a removal that is still under way.
            deleteLater();
            return;
        }
        connect(this, &QFutureWatcherBase::finished, this, &Handover::deliver);
        connect(m_context, &QObject::destroyed, this, [this] {
            m_context = nullptr;
            deleteLater();
        });
        // The watcher hears of the finish once, under the future's own lock, and tells it with
        // an event on its thread: nothing is attached to the future.
        setFuture(watched);
    }

    // The removal has ended by the time a watcher let go with its context is deleted.
    ~Handover() override
    {
        if (!m_delivered && m_abandon)
            std::exchange(m_abandon, {})();
    }

private:
    void deliver()
    {
        if (m_delivered || !m_context)
            return;
        m_delivered = true;
        deleteLater();
        std::exchange(m_deliver, {})();
    }

    QPointer<QObject> m_context;
    std::function<void()> m_deliver;
    std::function<void()> m_abandon;
    bool m_delivered = false;
};

} // namespace

Anchor anchorOf(QObject *context)
{
    if (!context)
        return {};
    return { context, context->thread() };
}

void deliverOnThreadOf(const Anchor &anchor, const QFuture<void> &watched,
    std::function<void()> deliver, std::function<void()> abandon, Handing handing)
{
    if (!anchor.thread) {
        if (abandon)
            abandon();
        return;
    }
    if (onThreadOf(anchor)) {
        if (handing == Handing::atOnce && watched.isFinished() && anchor.context) {
            deliver();
            return;
        }
        (new Handover(std::move(deliver), std::move(abandon)))->watch(anchor.context, watched);
        return;
    }
    auto *handover = new Handover(std::move(deliver), std::move(abandon));
    // Another thread: nothing of the context is touched here. The watcher goes to its thread and
    // is set there, where the context is either there or gone for good.
    handover->moveToThread(anchor.thread);
    QMetaObject::invokeMethod(
        handover,
        [handover, context = anchor.context, watched] { handover->watch(context, watched); },
        Qt::QueuedConnection);
}

} // namespace morvane::detail
