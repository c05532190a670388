// The events of one run, delivered to one listener. Nothing is produced before listen(); the
// listener's cancel() stops the producer (the model request) and no signal follows it. Events
// are delivered from the event loop, in order, never from inside the producer's own call, so a
// listener may start or cancel runs from its slots.
#pragma once

#include "features/ai/domain/agent_event.h"

#include <QList>
#include <QObject>

#include <functional>
#include <variant>

namespace morvane {

class AgentEventStream : public QObject
{
    Q_OBJECT

public:
    struct Producer
    {
        std::function<void()> onListen;
        std::function<void()> onCancel;
    };

    explicit AgentEventStream(Producer producer = {}, QObject *parent = nullptr);
    // A stream that fails at once with `error` (a run that could not even start).
    static AgentEventStream *failing(const AgentFailure &error, QObject *parent = nullptr);

    // Listener side; each once.
    void listen();
    void cancel();
    // The events that have arrived and are not handed on yet, taken off the stream, up to a
    // failure or the end.
    QList<AgentEvent> takeArrived();
    bool isListening() const { return m_listening; }

    // Producer side; ignored once closed or cancelled.
    void add(const AgentEvent &event);
    void addError(const AgentFailure &error);
    void close();
    bool isClosed() const { return m_closed || m_cancelled; }

signals:
    void eventArrived(const morvane::AgentEvent &event);
    void failed(const morvane::AgentFailure &error);
    void ended();

private:
    struct End
    { };
    using Item = std::variant<AgentEvent, AgentFailure, End>;

    void enqueue(Item item);
    void scheduleDrain();
    void drain();

    Producer m_producer;
    QList<Item> m_pending;
    bool m_listening = false;
    bool m_cancelled = false;
    bool m_closed = false;
    bool m_drainScheduled = false;
};

} // namespace morvane
