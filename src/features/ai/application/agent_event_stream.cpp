/*
 * Queues a producer's events, failures and end in one list and hands them to the listener through
 * queued drains. Items added before listen() wait in the list, and scheduleDrain() keeps at most
 * one drain outstanding. Cancelling empties the list and closes the producer side.
 */
#include "features/ai/application/agent_event_stream.h"

#include <QMetaObject>
#include <QPointer>

namespace morvane {

AgentEventStream::AgentEventStream(Producer producer, QObject *parent)
    : QObject(parent)
    , m_producer(std::move(producer))
{
}

AgentEventStream *AgentEventStream::failing(const AgentFailure &error, QObject *parent)
{
    auto *stream = new AgentEventStream({}, parent);
    stream->addError(error);
    stream->close();
    return stream;
}

void AgentEventStream::listen()
{
    if (m_listening || m_cancelled)
        return;
    m_listening = true;
    if (m_producer.onListen)
        m_producer.onListen();
    scheduleDrain();
}

void AgentEventStream::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_pending.clear();
    // A producer that has already closed has nothing left to stop, so its onCancel is not called.
    if (!m_closed && m_producer.onCancel)
        m_producer.onCancel();
}

QList<AgentEvent> AgentEventStream::takeArrived()
{
    QList<AgentEvent> arrived;
    while (!m_pending.isEmpty()) {
        const auto *event = std::get_if<AgentEvent>(&m_pending.constFirst());
        if (!event)
            break;
        arrived.append(*event);
        m_pending.removeFirst();
    }
    return arrived;
}

void AgentEventStream::add(const AgentEvent &event)
{
    enqueue(event);
}

void AgentEventStream::addError(const AgentFailure &error)
{
    enqueue(error);
}

void AgentEventStream::close()
{
    if (isClosed())
        return;
    // The end marker must be queued before m_closed is set, because enqueue() ignores items on a
    // closed stream.
    enqueue(End {});
    m_closed = true;
}

void AgentEventStream::enqueue(Item item)
{
    if (isClosed())
        return;
    m_pending.append(std::move(item));
    scheduleDrain();
}

void AgentEventStream::scheduleDrain()
{
    if (!m_listening || m_drainScheduled || m_pending.isEmpty())
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, &AgentEventStream::drain, Qt::QueuedConnection);
}

void AgentEventStream::drain()
{
    // Cleared before the signals, so that an item added from a slot can schedule another drain.
    m_drainScheduled = false;
    QPointer<AgentEventStream> alive(this);
    // A slot may delete or cancel the stream, so both are checked again before each item; alive
    // comes first because the members are gone after deletion.
    while (alive && !m_cancelled && !m_pending.isEmpty()) {
        const Item item = m_pending.takeFirst();
        if (const auto *event = std::get_if<AgentEvent>(&item))
            emit eventArrived(*event);
        else if (const auto *error = std::get_if<AgentFailure>(&item))
            emit failed(*error);
        else
            emit ended();
    }
}

} // namespace morvane
