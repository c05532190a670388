// The cards of the agent's chat list: a correction the agent makes, a row of tool activity, the
// line that says what the run is doing, the question put to the author and the one answered,
// the request for permission and the failed run.
#pragma once

#include "features/ai/application/agent_run_controller.h"
#include "features/ai/domain/agent_chat_message.h"
#include "features/ai/domain/agent_failure.h"
#include "features/ai/presentation/agent_run_entries.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace morvane {

// Keyed "agent-correction-" and the edit id, else "agent-correction-failed" or
// "agent-correction-pending"; "Показать в тексте" calls `onOpenEdit` with the edit id.
QWidget *makeAgentCorrectionCard(
    const AgentCorrectionActivity &correction, const std::function<void(const QString &)> &onOpenEdit);

// "Готово: <tool>" or "Выполняю: <tool>", with " ×n" for several calls in a row.
QString agentToolActivityText(const AgentRunToolEntry &entry);
QWidget *makeAgentToolActivityRow(const AgentRunToolEntry &entry);

// "agent-run-status": a spinner and what the run is doing.
QWidget *makeAgentRunStatus(AgentRunPhase phase);

QWidget *makeAgentQuestionRecordCard(const AgentChatQuestionRecord &record);

// "agent-tool-confirmation": "Разрешить: <tool>?", the arguments, allow and deny.
QWidget *makeAgentConfirmationCard(
    const PendingToolConfirmation &confirmation, const std::function<void(bool)> &onResolve);

// "agent-error-card": what went wrong in the author's words, the failure's own text, and
// "Повторить" when a retry is possible.
QWidget *makeAgentErrorCard(const std::optional<AgentFailure> &error, const std::function<void()> &onRetry);

// "agent-question-card": the question, its options (one tap answers a single-choice question;
// a multi-select question collects a selection and answers with "Ответить") and the hint that
// any answer may be typed below. The selection lives as long as the card.
class AgentQuestionCard : public QWidget
{
    Q_OBJECT

public:
    AgentQuestionCard(AgentQuestion question, std::function<void(const QString &)> onAnswer,
        QWidget *parent = nullptr);

    const AgentQuestion &question() const { return m_question; }

private:
    void toggle(int position);
    void submit();
    void updateTiles();

    AgentQuestion m_question;
    std::function<void(const QString &)> m_onAnswer;
    QSet<int> m_selected;
    QList<QWidget *> m_tiles;
    QPushButton *m_submit = nullptr;
};

} // namespace morvane
