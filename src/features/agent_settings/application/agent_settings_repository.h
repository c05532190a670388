// The author's agent settings, shared by the settings sheet, the workspace and the agent factory.
#pragma once

#include "features/agent_settings/domain/agent_settings.h"

#include <QFuture>
#include <QObject>

namespace morvane {

enum class AgentKeyPlace {
    // Nothing has been read or written yet.
    unknown,
    systemKeyring,
    // No secret service answered: the user database, readable by the user alone.
    userDatabase,
};

// The models a key gives access to, one list per provider.
class AgentModelsSource
{
public:
    virtual ~AgentModelsSource() = default;
    // Fails with a MorvaneException whose message is shown to the author.
    virtual QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings) = 0;
    virtual void close() { }
};

class AgentSettingsRepository : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Read fresh on every call.
    virtual QFuture<AgentSettings> load() = 0;
    // Completes once the settings are written, after `changed` went out.
    virtual QFuture<void> save(const AgentSettings &settings) = 0;
    virtual QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings) = 0;
    // Where the last load or save found or put the key.
    virtual AgentKeyPlace keyPlace() const = 0;
    virtual void close() = 0;

signals:
    void changed();
};

} // namespace morvane
