// How the runtime writes a run's events: nothing after the final event, and nothing once the
// listener has gone away.
#pragma once

#include "features/ai/application/agent_event_stream.h"

#include <QPointer>

namespace morvane {

class AgentEventStreamSink
{
public:
    explicit AgentEventStreamSink(AgentEventStream *stream)
        : m_stream(stream)
    { }

    void add(const AgentEvent &event);
    // Passes the final event on and closes the stream; once only.
    void terminate(const AgentEvent &event);
    bool isTerminated() const;

private:
    QPointer<AgentEventStream> m_stream;
    bool m_terminated = false;
};

} // namespace morvane
