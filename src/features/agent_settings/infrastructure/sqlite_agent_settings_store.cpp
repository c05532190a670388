/*
 * Keeps the author's agent settings in an SQLite file, with two marks about the key beside them:
 * saved but not confirmed, and held by the keyring. Each of the three tables can hold a single
 * row, whose id a CHECK fixes at 1, so a mark is set when its row exists. The constructor prepares
 * the tables before anything is read. Later calls reach the database through connection(), which
 * throws once close() has run; loadFrom instead opens a connection of its own.
 */
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"

#include "core/io/user_database.h"

namespace morvane {

SqliteAgentSettingsStore::SqliteAgentSettingsStore(const QString &databasePath)
    : m_filePath(databasePath)
    , m_connection(std::make_unique<SqliteConnection>(databasePath))
{
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    // The setting belongs to the connection, not to the file, so loadFrom has to repeat it.
    m_connection->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    m_connection->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS agent_settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "api_token TEXT NOT NULL, model_id TEXT, thinking_enabled INTEGER NOT NULL, "
        "provider_id TEXT NOT NULL DEFAULT 'deepseek', "
        "gigachat_scope TEXT NOT NULL DEFAULT 'GIGACHAT_API_PERS')"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table without these
    // columns gets them here. SQLite adds a NOT NULL column only with a default that is not null,
    // which then also fills the row already there.
    addColumnWhenMissing(QStringLiteral("provider_id"), QStringLiteral("TEXT NOT NULL DEFAULT 'deepseek'"));
    addColumnWhenMissing(QStringLiteral("gigachat_scope"),
        QStringLiteral("TEXT NOT NULL DEFAULT 'GIGACHAT_API_PERS'"));
    m_connection->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS agent_key_pending "
                       "(id INTEGER PRIMARY KEY CHECK (id = 1), saved_at TEXT NOT NULL)"));
    m_connection->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS agent_key_in_keyring "
                       "(id INTEGER PRIMARY KEY CHECK (id = 1), since TEXT NOT NULL)"));
}

SqliteConnection &SqliteAgentSettingsStore::connection()
{
    if (!m_connection)
        throw SqliteException(QStringLiteral("Настройки агента уже закрыты."));
    return *m_connection;
}

void SqliteAgentSettingsStore::addColumnWhenMissing(const QString &name, const QString &definition)
{
    {
        // The inner block ends this query before ALTER TABLE runs, since a statement still open
        // could keep the table locked.
        QSqlQuery columns = connection().exec(QStringLiteral("PRAGMA table_info(agent_settings)"));
        while (columns.next()) {
            if (columns.value(QStringLiteral("name")).toString() == name)
                return;
        }
    }
    // Both parts are constants of this file, never outside input.
    connection().exec(QStringLiteral("ALTER TABLE agent_settings ADD COLUMN ") + name
        + QLatin1Char(' ') + definition);
}

AgentSettings SqliteAgentSettingsStore::load()
{
    return readRow(connection());
}

AgentSettings SqliteAgentSettingsStore::loadFrom(const QString &databasePath)
{
    // This connection lives only for the call. No table or column is created here, so the file
    // must be one the constructor has already prepared.
    SqliteConnection connection(databasePath);
    connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return readRow(connection);
}

AgentSettings SqliteAgentSettingsStore::readRow(SqliteConnection &connection)
{
    QSqlQuery row = connection.exec(QStringLiteral(
        "SELECT api_token, model_id, thinking_enabled, provider_id FROM agent_settings WHERE id = 1"));
    // No row means nothing was ever saved: the defaults of a first start apply.
    if (!row.next())
        return AgentSettings();
    std::optional<QString> modelId;
    // A null must stay absent, meaning an automatic choice. Read as text it would become "", which
    // resolveModelId would take for a chosen model.
    if (!row.value(1).isNull())
        modelId = row.value(1).toString();
    return AgentSettings(std::move(modelId), row.value(3).toString(), row.value(0).toString(),
        row.value(2).toLongLong() != 0);
}

void SqliteAgentSettingsStore::save(const AgentSettings &settings)
{
    // The upsert names the columns it changes, so gigachat_scope keeps its value in an existing
    // row; replacing the row would reset it to the default.
    connection().exec(
        QStringLiteral("INSERT INTO agent_settings (id, api_token, model_id, thinking_enabled, "
                       "provider_id) VALUES (1, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
                       "api_token = excluded.api_token, model_id = excluded.model_id, "
                       "thinking_enabled = excluded.thinking_enabled, "
                       "provider_id = excluded.provider_id"),
        { settings.apiToken().trimmed(),
            settings.modelId() ? QVariant(*settings.modelId()) : sqlNullText(),
            settings.thinkingEnabled() ? 1 : 0, settings.providerId() });
}

void SqliteAgentSettingsStore::saveApiToken(const QString &apiToken)
{
    // A plain UPDATE changes nothing when there is no row yet, so the settings must have been
    // saved before. The other columns stay as they are.
    connection().exec(QStringLiteral("UPDATE agent_settings SET api_token = ? WHERE id = 1"),
        { apiToken.trimmed() });
}

void SqliteAgentSettingsStore::markKeyPending(const QDateTime &savedAt)
{
    // A later save moves the moment forward, unlike the keyring mark, which keeps its first one.
    connection().exec(QStringLiteral("INSERT INTO agent_key_pending (id, saved_at) VALUES (1, ?) "
                                     "ON CONFLICT(id) DO UPDATE SET saved_at = excluded.saved_at"),
        { savedAt.toUTC().toString(Qt::ISODateWithMs) });
}

void SqliteAgentSettingsStore::clearKeyPending()
{
    connection().exec(QStringLiteral("DELETE FROM agent_key_pending"));
}

std::optional<QDateTime> SqliteAgentSettingsStore::keyPendingSince()
{
    QSqlQuery row
        = connection().exec(QStringLiteral("SELECT saved_at FROM agent_key_pending WHERE id = 1"));
    // An absent result means no key is pending. An unreadable moment gives a present but invalid
    // QDateTime, so check isValid() before showing it.
    if (!row.next())
        return std::nullopt;
    // A moment that cannot be read still says that a key was lost.
    return QDateTime::fromString(row.value(0).toString(), Qt::ISODateWithMs);
}

void SqliteAgentSettingsStore::markKeyInKeyring(bool kept)
{
    if (!kept) {
        connection().exec(QStringLiteral("DELETE FROM agent_key_in_keyring"));
        return;
    }
    // The first moment stays: the mark says since when, and is set again on every read.
    connection().exec(
        QStringLiteral("INSERT OR IGNORE INTO agent_key_in_keyring (id, since) VALUES (1, ?)"),
        { QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) });
}

bool SqliteAgentSettingsStore::keyInKeyring()
{
    // The row's existence is the whole answer; its moment is not read.
    QSqlQuery row
        = connection().exec(QStringLiteral("SELECT 1 FROM agent_key_in_keyring WHERE id = 1"));
    return row.next();
}

void SqliteAgentSettingsStore::close()
{
    // Calling it again does nothing, as the pointer is already null.
    m_connection.reset();
}

std::unique_ptr<SqliteAgentSettingsStore> createAgentSettingsStore()
{
    // The constructor opens the file and prepares the tables, so the store can be used as soon as
    // it is returned.
    return std::make_unique<SqliteAgentSettingsStore>(userDatabasePath());
}

} // namespace morvane
