// The head of the agent panel: the agent's badge, the dialogue's title and the model, the buttons
// for a new dialogue and for earlier ones, and the "LIVE" tag.
#pragma once

#include "features/ai/domain/agent_session.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace morvane {

class AgentChatController;

class AgentPanelHeader : public QWidget
{
    Q_OBJECT

public:
    // Without a controller: the title "Агент" and no buttons.
    AgentPanelHeader(const QString &subtitle, AgentChatController *controller, QWidget *parent = nullptr);

    // Reads the controller again.
    void refresh();

private:
    void openSessionPicker();

    // Gone with the chat when the workspace replaces it before this panel.
    QPointer<AgentChatController> m_controller;
    QLabel *m_title;
    QToolButton *m_newSession = nullptr;
    QToolButton *m_sessionPicker = nullptr;
};

// The dialogues the picker offers, newest first: the active one and every one that has content.
QList<AgentSession> agentSessionChoices(const QList<AgentSession> &sessions, const QString &activeId);

// The picker's card: one row per dialogue ("agent-session-<id>"), a check mark on the active one;
// a row closes the card with its session id.
QWidget *makeAgentSessionPickerCard(const QList<AgentSession> &sessions, const QString &activeId);

} // namespace morvane
