/*
 * Renders the four token counts as one line of text, with the completion count last, unlike the
 * constructor's order.
 */
#include "features/ai/domain/agent_run_usage.h"

namespace morvane {

QString AgentRunUsage::toString() const
{
    return QStringLiteral("AgentRunUsage(prompt: %1, cached: %2, missed: %3, completion: %4)")
        .arg(m_promptTokens)
        .arg(m_cachedPromptTokens)
        .arg(m_missedPromptTokens)
        .arg(m_completionTokens);
}

} // namespace morvane
