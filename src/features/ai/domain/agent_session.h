// One chat session of a book: the transcript the author sees and the history the model
// remembers. The id and the creation time never change.
#pragma once

#include "core/text/utc_time.h"
#include "features/ai/domain/agent_chat_message.h"
#include "features/ai/domain/ai_message.h"

#include <QList>
#include <QString>

namespace morvane {

class AgentSession
{
public:
    AgentSession(QString id, QString title, UtcTime createdAt, QList<AgentChatMessage> messages = {},
        QList<AiMessage> history = {})
        : m_id(std::move(id))
        , m_title(std::move(title))
        , m_createdAt(createdAt)
        , m_messages(std::move(messages))
        , m_history(std::move(history))
    { }

    // "session-" and the creation time in microseconds.
    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    UtcTime createdAt() const { return m_createdAt; }
    const QList<AgentChatMessage> &messages() const { return m_messages; }
    const QList<AiMessage> &history() const { return m_history; }
    bool isEmpty() const { return m_messages.isEmpty() && m_history.isEmpty(); }

    AgentSession withTitle(QString title) const;
    AgentSession withConversation(QList<AgentChatMessage> messages, QList<AiMessage> history) const;

    bool operator==(const AgentSession &) const = default;

private:
    QString m_id;
    QString m_title;
    UtcTime m_createdAt;
    QList<AgentChatMessage> m_messages;
    QList<AiMessage> m_history;
};

} // namespace morvane
