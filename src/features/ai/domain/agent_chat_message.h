// The transcript as the author sees it: the author's messages, the agent's answers, and the
// corrections and answered questions of a run; and what a run waits for while it waits.
#pragma once

#include "core/model/json_value.h"
#include "features/ai/domain/agent_question.h"

#include <QString>

#include <optional>

namespace morvane {

enum class AgentChatRole { user, assistant };

// One change of the text that the agent proposed during a run.
class AgentChatCorrection
{
public:
    // Stores kind and isAppend as given, without deriving one from the other.
    AgentChatCorrection(QString editId, QString kind, QString snippet, QString replacement,
        QString reason, bool isAppend)
        : m_editId(std::move(editId))
        , m_kind(std::move(kind))
        , m_snippet(std::move(snippet))
        , m_replacement(std::move(replacement))
        , m_reason(std::move(reason))
        , m_isAppend(isAppend)
    { }
    const QString &editId() const { return m_editId; }
    // "replace", "insert", "delete" or "append".
    const QString &kind() const { return m_kind; }
    const QString &snippet() const { return m_snippet; }
    const QString &replacement() const { return m_replacement; }
    const QString &reason() const { return m_reason; }
    bool isAppend() const { return m_isAppend; }
    // Compares editId too, so the same change under two ids is not equal.
    bool operator==(const AgentChatCorrection &) const = default;

private:
    QString m_editId;
    QString m_kind;
    QString m_snippet;
    QString m_replacement;
    QString m_reason;
    bool m_isAppend;
};

// Pairs a question with the author's answer, as opposed to PendingAgentQuestion, which has no
// answer yet.
class AgentChatQuestionRecord
{
public:
    // The answer is stored unchanged, so the trimming that answer() promises has to happen before
    // construction.
    AgentChatQuestionRecord(AgentQuestion question, QString answer)
        : m_question(std::move(question))
        , m_answer(std::move(answer))
    { }
    const AgentQuestion &question() const { return m_question; }
    // Trimmed.
    const QString &answer() const { return m_answer; }
    bool operator==(const AgentChatQuestionRecord &) const = default;

private:
    AgentQuestion m_question;
    QString m_answer;
};

// One entry of the transcript in one of three forms: plain text, a correction or an answered
// question. The public constructor leaves both optionals empty, each factory fills just one, and
// there are no setters, so a message never holds a correction and a question together. Look at
// correction() and question() before treating text() as the content, since it is empty for both.
class AgentChatMessage
{
public:
    AgentChatMessage(AgentChatRole role, QString text)
        : m_role(role)
        , m_text(std::move(text))
    { }
    static AgentChatMessage ofCorrection(AgentChatCorrection correction);
    static AgentChatMessage ofQuestion(AgentChatQuestionRecord record);

    AgentChatRole role() const { return m_role; }
    const QString &text() const { return m_text; }
    const std::optional<AgentChatCorrection> &correction() const { return m_correction; }
    const std::optional<AgentChatQuestionRecord> &question() const { return m_question; }
    bool operator==(const AgentChatMessage &) const = default;

private:
    AgentChatRole m_role;
    QString m_text;
    std::optional<AgentChatCorrection> m_correction;
    std::optional<AgentChatQuestionRecord> m_question;
};

// Equality includes the arguments, so two waits for the same tool with different arguments are
// distinct.
struct PendingToolConfirmation
{
    QString toolName;
    JsonValue arguments;
    bool operator==(const PendingToolConfirmation &) const = default;
};

struct PendingAgentQuestion
{
    AgentQuestion question;
    bool operator==(const PendingAgentQuestion &) const = default;
};

} // namespace morvane
