/*
 * Builds the two kinds of transcript message that carry a record instead of text: an assistant
 * message with empty text and one optional filled.
 */
#include "features/ai/domain/agent_chat_message.h"

namespace morvane {

AgentChatMessage AgentChatMessage::ofCorrection(AgentChatCorrection correction)
{
    AgentChatMessage message(AgentChatRole::assistant, QString());
    message.m_correction = std::move(correction);
    return message;
}

AgentChatMessage AgentChatMessage::ofQuestion(AgentChatQuestionRecord record)
{
    AgentChatMessage message(AgentChatRole::assistant, QString());
    message.m_question = std::move(record);
    return message;
}

} // namespace morvane
