// The author's agent settings, shared by the settings sheet, the workspace and the agent factory.
#pragma once

#include "features/agent_settings/domain/agent_settings.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>

#include <optional>

namespace morvane {

enum class AgentKeyPlace {
    // Nothing has been read or written yet.
    unknown,
    // Saved and in use, not kept yet: the secret service has not answered (it may wait for the
    // user to answer a prompt of its own). A run that ends before it answers loses the key.
    pending,
    systemKeyring,
    // No secret service answered: the user database, readable by the user alone.
    userDatabase,
};

// A key saved in an earlier run that the secret service never confirmed: that run ended first.
struct UnconfirmedAgentKey
{
    QDateTime savedAt;
    // The service holds a key all the same: the one saved, if it took it after all, or an older.
    bool keyringHoldsAKey = false;

    bool operator==(const UnconfirmedAgentKey &) const = default;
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
    // Given once a run, in every run after the one that saved it until the author has been told
    // (unconfirmedKeyTold); none when every key saved reached its place.
    virtual QFuture<std::optional<UnconfirmedAgentKey>> unconfirmedKeyOfLastRun()
    {
        return QtFuture::makeReadyFuture(std::optional<UnconfirmedAgentKey>());
    }
    // The author has read of the unconfirmed key: later runs say nothing more of it.
    virtual void unconfirmedKeyTold() { }
    virtual void close() = 0;

signals:
    void changed();
    // keyPlace changed: a saved key went from pending to its place.
    void keyPlaceChanged();
};

} // namespace morvane
