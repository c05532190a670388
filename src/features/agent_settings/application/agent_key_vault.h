// Where the agent's key is kept apart from the other settings: the desktop's secret service.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace morvane {

class AgentKeyVault
{
public:
    virtual ~AgentKeyVault() = default;
    // The kept key ("" when none is kept); absent when no secret service answers.
    virtual QFuture<std::optional<QString>> read() = 0;
    // True once the service keeps `key` (an empty key removes the entry); false when none answers.
    virtual QFuture<bool> write(const QString &key) = 0;
};

} // namespace morvane
