/*
 * Guards a run's event stream, turning late events and repeated endings into no-ops.
 */
#include "features/ai/infrastructure/agent_event_stream_sink.h"

namespace morvane {

void AgentEventStreamSink::add(const AgentEvent &event)
{
    if (!isTerminated())
        m_stream->add(event);
}

void AgentEventStreamSink::terminate(const AgentEvent &event)
{
    if (isTerminated())
        return;
    // Set before the final event goes out, so a listener calling back in finds the sink already
    // terminated.
    m_terminated = true;
    m_stream->add(event);
    m_stream->close();
}

bool AgentEventStreamSink::isTerminated() const
{
    return m_terminated || !m_stream || m_stream->isClosed();
}

} // namespace morvane
