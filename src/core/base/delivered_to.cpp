#include "core/base/delivered_to.h"

#include <QFutureWatcher>
#include <QPointer>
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
    Handover(QObject *context, std::function<void()> deliver)
        : m_context(context)
        , m_deliver(std::move(deliver))
    {
        connect(this, &QFutureWatcherBase::finished, this, &Handover::deliver);
        connect(context, &QObject::destroyed, this, [this] {
            m_context = nullptr;
            m_over = true;
            deleteLater();
        });
    }

    // On the context's thread only.
    void deliver()
    {
        if (m_over)
            return;
        m_over = true;
        deleteLater();
        if (m_context)
            std::exchange(m_deliver, {})();
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_deliver;
    bool m_over = false;
};

} // namespace

void deliverOnThreadOf(QObject *context, const QFuture<void> &watched,
    std::function<void()> deliver, WatchedContinuation continuation)
{
    // No context is one already gone: `deliver` is let go unused, as Qt drops a continuation
    // whose context is null.
    if (!context)
        return;
    QThread *const thread = context->thread();
    if (watched.isFinished() && QThread::currentThread() == thread) {
        deliver();
        return;
    }
    auto *handover = new Handover(context, std::move(deliver));
    if (handover->thread() != thread)
        handover->moveToThread(thread);
    handover->setFuture(watched);
    if (continuation == WatchedContinuation::taken) {
        // A finish on the context's own thread is handed over there and then; from elsewhere the
        // watcher's event carries it, and the worker touches nothing of the context's.
        QFuture<void>(watched).then(QtFuture::Launch::Sync,
            [thread, handover = QPointer<Handover>(handover)](const QFuture<void> &) {
                if (QThread::currentThread() == thread && handover)
                    handover->deliver();
            });
    }
}

} // namespace morvane::detail
