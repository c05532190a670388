#include "core/base/delivered_to.h"

#include <QFutureWatcher>
#include <QThread>

#include <utility>

namespace morvane::detail {
namespace {

// Lives on the context's thread and is nobody's child: a child would go inside the context's
// removal, and the promise its delivery holds would cancel its future there, on an object half
// taken apart.
class Handover : public QFutureWatcher<void>
{
public:
    Handover(QObject *context, std::function<void()> deliver, std::function<void()> abandon)
        : m_context(context)
        , m_deliver(std::move(deliver))
        , m_abandon(std::move(abandon))
    {
        connect(this, &QFutureWatcherBase::finished, this, &Handover::deliver);
        connect(context, &QObject::destroyed, this, [this] {
            m_context = nullptr;
            deleteLater();
        });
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

bool onThreadOf(const QObject *context)
{
    return context && context->thread() == QThread::currentThread();
}

void deliverOnThreadOf(QObject *context, const QFuture<void> &watched,
    std::function<void()> deliver, std::function<void()> abandon)
{
    if (!context) {
        if (abandon)
            abandon();
        return;
    }
    if (watched.isFinished() && onThreadOf(context)) {
        deliver();
        return;
    }
    auto *handover = new Handover(context, std::move(deliver), std::move(abandon));
    if (handover->thread() != context->thread())
        handover->moveToThread(context->thread());
    // The watcher hears of the finish once, under the future's own lock, and tells it with an
    // event on its thread: nothing is attached to the future.
    handover->setFuture(watched);
}

} // namespace morvane::detail
