/*
 * Makes changed copies of a session, with a new title or with both message lists replaced
 * together, and leaves the session itself as it was.
 */
#include "features/ai/domain/agent_session.h"

#include "core/base/value_copy.h"

namespace morvane {

AgentSession AgentSession::withTitle(QString title) const
{
    return copyWithField(*this, &AgentSession::m_title, std::move(title));
}

AgentSession AgentSession::withConversation(
    QList<AgentChatMessage> messages, QList<AiMessage> history) const
{
    AgentSession copy = *this;
    copy.m_messages = std::move(messages);
    copy.m_history = std::move(history);
    return copy;
}

} // namespace morvane
