#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"

#include <QFile>
#include <QFileInfo>

namespace morvane {

QString agentKeyUnreadText()
{
    return QStringLiteral("Ключ агента не прочитан: системное хранилище паролей его не выдало — "
                          "оно не ответило, заблокировано или запрос пароля отменён. Ключ "
                          "остался в хранилище. Разблокируйте хранилище и нажмите «Повторить» "
                          "или укажите ключ заново в настройках агента.");
}

StoredAgentSettingsRepository::StoredAgentSettingsRepository(
    std::unique_ptr<SqliteAgentSettingsStore> store, std::unique_ptr<AgentKeyVault> vault,
    std::unique_ptr<AgentModelsSource> models, QObject *parent)
    : AgentSettingsRepository(parent)
    , m_store(std::move(store))
    , m_vault(std::move(vault))
    , m_models(std::move(models))
{
    // The mark of a key that never reached the service stays until the author has been told of
    // it: a run that ends before (the notice may wait behind the service's own prompt) leaves
    // it to the next one.
    try {
        m_lastRunUnconfirmed = m_store->keyPendingSince();
    } catch (...) {
        // A mark that cannot be read tells nothing; the settings still work.
    }
}

StoredAgentSettingsRepository::~StoredAgentSettingsRepository()
{
    close();
}

QFuture<AgentSettings> StoredAgentSettingsRepository::load()
{
    AgentSettings stored;
    try {
        stored = m_store->load();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<AgentSettings>(std::current_exception());
    }
    if (m_keyInUse)
        return QtFuture::makeReadyFuture(stored.withApiToken(*m_keyInUse));
    // A key in the database was put there when no secret service answered; it stays in use until
    // the next save moves it.
    if (!stored.apiToken().isEmpty()) {
        placeKey(AgentKeyPlace::userDatabase);
        return QtFuture::makeReadyFuture(stored);
    }
    return deliveredTo(this, readKey())
        .andThen([this, stored](const std::optional<QString> &key) -> AgentSettings {
            // A key it took or gave before and gives none now: a cancelled prompt reads as no
            // entry at all, a service that does not answer as no answer.
            if (!key || key->isEmpty()) {
                if (m_store->keyInKeyring()) {
                    placeKey(AgentKeyPlace::systemKeyring);
                    throw AgentKeyUnreadException(agentKeyUnreadText(), stored);
                }
                // No key is kept anywhere: none is said to be.
                placeKey(AgentKeyPlace::unknown);
                return stored;
            }
            placeKey(AgentKeyPlace::systemKeyring);
            // A key kept by an earlier build, which left no mark.
            m_store->markKeyInKeyring(true);
            return stored.withApiToken(*key);
        })
        .future();
}

void StoredAgentSettingsRepository::placeKey(AgentKeyPlace place)
{
    // A sheet open meanwhile says where the key is as soon as it is known.
    if (std::exchange(m_keyPlace, place) != place)
        emit keyPlaceChanged();
}

QFuture<AgentSettings> StoredAgentSettingsRepository::loadWithoutKey()
{
    if (!m_store->isOpen()) {
        return QtFuture::makeExceptionalFuture<AgentSettings>(std::make_exception_ptr(
            SqliteException(QStringLiteral("Настройки агента уже закрыты."))));
    }
    // The window never waits on the database (a book's screen asks for the provider's name as
    // it is built): the row is read on a worker.
    return runWorker(QStringLiteral("agent-settings-read"), [path = m_store->filePath()] {
        return SqliteAgentSettingsStore::loadFrom(path).withApiToken(QString());
    });
}

bool StoredAgentSettingsRepository::isReadingKey() const
{
    return m_keyRead && !m_keyRead->isFinished();
}

QFuture<std::optional<QString>> StoredAgentSettingsRepository::readKey()
{
    // Each read of a locked keyring puts its own unlock prompt up, one after another: a read on
    // its way answers every caller until it is over.
    if (!isReadingKey())
        m_keyRead = m_vault->read();
    return *m_keyRead;
}

QFuture<void> StoredAgentSettingsRepository::save(const AgentSettings &settings, AgentKeySave key)
{
    const AgentSettings trimmed = settings.withApiToken(settings.apiToken().trimmed());
    // The rest is written now, beside the key the database holds; the key follows once the secret
    // service has answered, and is in use meanwhile.
    const bool writesKey = key == AgentKeySave::write;
    const bool keyToKeep = writesKey && !trimmed.apiToken().isEmpty();
    try {
        m_store->save(trimmed.withApiToken(m_store->load().apiToken()));
        if (keyToKeep) {
            m_store->markKeyPending(QDateTime::currentDateTimeUtc());
            m_markedThisRun = true;
        }
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    if (!writesKey) {
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    const quint64 ticket = ++m_saveTicket;
    m_keyInUse = trimmed.apiToken();
    emit changed();
    if (keyToKeep && m_keyPlace != AgentKeyPlace::pending) {
        m_keyPlace = AgentKeyPlace::pending;
        emit keyPlaceChanged();
    }
    const QString written = trimmed.apiToken();
    const auto write
        = [this, written, ticket](const QFuture<void> &) { return writeKey(written, ticket); };
    m_lastWrite = deliveredTo(this, m_lastWrite).andThen(write);
    return m_lastWrite;
}

QFuture<void> StoredAgentSettingsRepository::writeKey(const QString &key, quint64 ticket)
{
    // A newer save has written the rest already and writes its own key.
    if (ticket != m_saveTicket)
        return QtFuture::makeReadyFuture();
    return deliveredTo(this, m_vault->write(key)).andThen([this, key, ticket](bool kept) {
        if (ticket != m_saveTicket)
            return;
        if (kept) {
            m_store->saveApiToken(QString());
            m_store->markKeyInKeyring(!key.isEmpty());
            // A key removed is kept nowhere.
            m_keyPlace = key.isEmpty() ? AgentKeyPlace::unknown : AgentKeyPlace::systemKeyring;
        } else {
            keepDatabasePrivate();
            m_store->saveApiToken(key);
            m_keyPlace = AgentKeyPlace::userDatabase;
        }
        m_store->clearKeyPending();
        m_keyInUse.reset();
        emit keyPlaceChanged();
    });
}

QFuture<std::optional<UnconfirmedAgentKey>> StoredAgentSettingsRepository::unconfirmedKeyOfLastRun()
{
    const std::optional<QDateTime> savedAt = std::exchange(m_lastRunUnconfirmed, std::nullopt);
    if (!savedAt)
        co_return std::nullopt;
    const std::optional<QString> key = co_await awaitOn(this, readKey());
    co_return UnconfirmedAgentKey { *savedAt, key && !key->isEmpty() };
}

void StoredAgentSettingsRepository::unconfirmedKeyTold()
{
    // A save of this run has put its own mark in place of the old one, or taken it away.
    if (m_markedThisRun)
        return;
    try {
        m_store->clearKeyPending();
    } catch (...) {
        // The next run tells of the key again.
    }
}

void StoredAgentSettingsRepository::keepDatabasePrivate()
{
    const QFileInfo file(m_store->filePath());
    QFile::setPermissions(file.absolutePath(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ExeUser);
    if (!QFile::setPermissions(file.absoluteFilePath(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser))
        throw SqliteException(QStringLiteral("Не удалось закрыть файл настроек от других пользователей: %1")
                                  .arg(file.absoluteFilePath()));
}

QFuture<QList<AgentModelOption>> StoredAgentSettingsRepository::listModels(const AgentSettings &settings)
{
    return m_models->listModels(settings);
}

void StoredAgentSettingsRepository::close()
{
    if (m_models)
        m_models->close();
    if (m_store)
        m_store->close();
}

} // namespace morvane
