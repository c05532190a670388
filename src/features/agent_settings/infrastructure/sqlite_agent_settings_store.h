// The agent settings in the one-row table "agent_settings" of the per-user database, on a
// connection of their own; beside them, in "agent_key_pending", the moment a key was saved that
// the secret service has not confirmed yet, and in "agent_key_in_keyring" since when the secret
// service is known to keep a key (never the key itself, in either).
#pragma once

#include "core/io/sqlite_connection.h"
#include "features/agent_settings/domain/agent_settings.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace morvane {

class SqliteAgentSettingsStore
{
public:
    // Opens the file, creates the table and adds the columns an older build did not have.
    // Throws SqliteException.
    explicit SqliteAgentSettingsStore(const QString &databasePath);

    // The defaults when no row is stored.
    AgentSettings load();
    // What `load` gives, read on a connection of the calling thread's own (a connection serves
    // the thread that opened it only): a worker reads the settings so. Throws SqliteException.
    static AgentSettings loadFrom(const QString &databasePath);
    // The key is trimmed; the scope column is left as it is.
    void save(const AgentSettings &settings);
    // Only the key of the stored row (saved before), trimmed.
    void saveApiToken(const QString &apiToken);
    // A key saved at `savedAt` waits for the secret service; the mark holds no more than that.
    void markKeyPending(const QDateTime &savedAt);
    void clearKeyPending();
    std::optional<QDateTime> keyPendingSince();
    // The secret service keeps a key (it took or gave one), or no longer does (it removed it):
    // what tells a key it did not give from no key at all.
    void markKeyInKeyring(bool kept);
    bool keyInKeyring();
    void close();
    bool isOpen() const { return bool(m_connection); }

    const QString &filePath() const { return m_filePath; }

private:
    SqliteConnection &connection();
    static AgentSettings readRow(SqliteConnection &connection);
    void addColumnWhenMissing(const QString &name, const QString &definition);

    QString m_filePath;
    std::unique_ptr<SqliteConnection> m_connection;
};

// The store over the user database; throws when the file cannot be made or opened.
std::unique_ptr<SqliteAgentSettingsStore> createAgentSettingsStore();

} // namespace morvane
