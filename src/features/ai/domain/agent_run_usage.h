// Tokens that the provider reports for one response; a run and a session add them up.
#pragma once

#include <QHashFunctions>
#include <QString>

namespace morvane {

// Four token counts that start at zero, so a default-constructed usage is the neutral start of a
// sum made with operator+.
class AgentRunUsage
{
public:
    constexpr AgentRunUsage() = default;
    // The order is prompt, completion, cached, missed. All four have the same type, so swapped
    // arguments still compile.
    constexpr AgentRunUsage(qint64 promptTokens, qint64 completionTokens, qint64 cachedPromptTokens,
        qint64 missedPromptTokens)
        : m_promptTokens(promptTokens)
        , m_completionTokens(completionTokens)
        , m_cachedPromptTokens(cachedPromptTokens)
        , m_missedPromptTokens(missedPromptTokens)
    { }

    constexpr qint64 promptTokens() const { return m_promptTokens; }
    constexpr qint64 completionTokens() const { return m_completionTokens; }
    constexpr qint64 cachedPromptTokens() const { return m_cachedPromptTokens; }
    constexpr qint64 missedPromptTokens() const { return m_missedPromptTokens; }

    // Adds field by field into a new value and changes neither operand: (100, 20, 60, 40) + (50,
    // 10, 0, 50) gives (150, 30, 60, 90).
    constexpr AgentRunUsage operator+(const AgentRunUsage &other) const
    {
        return AgentRunUsage(m_promptTokens + other.m_promptTokens,
            m_completionTokens + other.m_completionTokens,
            m_cachedPromptTokens + other.m_cachedPromptTokens,
            m_missedPromptTokens + other.m_missedPromptTokens);
    }
    constexpr bool operator==(const AgentRunUsage &) const = default;

    // "AgentRunUsage(prompt: P, cached: C, missed: M, completion: X)".
    QString toString() const;

private:
    qint64 m_promptTokens = 0;
    qint64 m_completionTokens = 0;
    qint64 m_cachedPromptTokens = 0;
    qint64 m_missedPromptTokens = 0;
};

// Hashes the same four counts that operator== compares, so equal usages get equal hashes under the
// same seed.
inline size_t qHash(const AgentRunUsage &usage, size_t seed = 0) noexcept
{
    return qHashMulti(seed, usage.promptTokens(), usage.completionTokens(),
        usage.cachedPromptTokens(), usage.missedPromptTokens());
}

} // namespace morvane
