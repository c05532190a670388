// The author's agent settings, shared by the settings sheet, the workspace and the agent factory.
#pragma once

#include "core/base/morvane_exception.h"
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

// The secret service keeps the key but did not give it: it did not answer, it is locked, or its
// prompt was cancelled. Not the same as no key: the key is still there, and a save that does not
// change it leaves it there. Carries the rest of the settings.
class AgentKeyUnreadException : public MorvaneException
{
public:
    AgentKeyUnreadException(QString message, AgentSettings withoutKey)
        : MorvaneException(std::move(message))
        , m_withoutKey(std::move(withoutKey))
    { }

    const AgentSettings &withoutKey() const { return m_withoutKey; }

private:
    AgentSettings m_withoutKey;
};

// What a save does with the key.
enum class AgentKeySave {
    // The key is the one given; an empty one removes the kept key.
    write,
    // The key stays as it is kept, whatever the settings hold: the author did not touch it.
    keep,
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

    // Read fresh on every call. Fails with AgentKeyUnreadException when the secret service
    // keeps a key it did not give. Calls made while the service is being asked share its answer:
    // the service is asked once at a time, so that one answer to its prompt answers them all.
    virtual QFuture<AgentSettings> load() = 0;
    // The settings without the key (empty): never waits for the secret service.
    virtual QFuture<AgentSettings> loadWithoutKey() = 0;
    // Whether the secret service is being asked for the key now (it may wait for its user).
    virtual bool isReadingKey() const { return false; }
    // Completes once the settings are written, after `changed` went out.
    virtual QFuture<void> save(
        const AgentSettings &settings, AgentKeySave key = AgentKeySave::write)
        = 0;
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
