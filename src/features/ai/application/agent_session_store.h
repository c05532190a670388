// Where the chat keeps its sessions between openings of the book.
#pragma once

#include "features/ai/domain/agent_session.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

struct AgentSessionStoreState
{
    // In the order given; the chat gives newest first.
    QList<AgentSession> sessions;
    std::optional<QString> activeSessionId;
    bool operator==(const AgentSessionStoreState &) const = default;
};

class AgentSessionStore
{
public:
    virtual ~AgentSessionStore() = default;
    virtual QFuture<AgentSessionStoreState> load() = 0;
    virtual QFuture<void> save(const AgentSessionStoreState &state) = 0;
};

} // namespace morvane
