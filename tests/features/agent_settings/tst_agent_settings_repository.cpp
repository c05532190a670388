#include "agent_settings_test_doubles.h"
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"
#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

QString storedKeyColumn(const QString &path)
{
    SqliteConnection check(path);
    QSqlQuery row = check.exec(QStringLiteral("SELECT api_token FROM agent_settings WHERE id = 1"));
    return row.next() ? row.value(0).toString() : QStringLiteral("<no row>");
}

} // namespace

class TestAgentSettingsRepository : public QObject
{
    Q_OBJECT

private slots:
    void theKeyGoesToTheSecretServiceAndNotToTheDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        auto *vault = new test::MemoryKeyVault(true);
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
        QSignalSpy changed(&repository, &AgentSettingsRepository::changed);

        const AgentSettings wanted(QStringLiteral("GigaChat-2"), QStringLiteral("gigachat"),
            QStringLiteral(" тайный-ключ "), false);
        QFuture<void> saved = repository.save(wanted);
        QVERIFY(test::settle(saved));
        QCOMPARE(test::failureMessage(saved), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vault->m_key, QStringLiteral("тайный-ключ"));
        QCOMPARE(storedKeyColumn(path), QString());
        QCOMPARE(repository.keyPlace(), AgentKeyPlace::systemKeyring);

        QFuture<AgentSettings> loaded = repository.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result(), wanted.withApiToken(QStringLiteral("тайный-ключ")));
    }

    void withoutASecretServiceTheKeyStaysInAPrivateDatabase()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Morvane");
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        const QString path = QDir(folder).filePath("morvane.sqlite");
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::make_unique<test::MemoryKeyVault>(false), std::make_unique<test::NoModels>());

        QFuture<void> saved = repository.save(
            AgentSettings(std::nullopt, QStringLiteral("deepseek"), QStringLiteral("sk-abc"), true));
        QVERIFY(test::settle(saved));
        QCOMPARE(test::failureMessage(saved), QString());
        QCOMPARE(storedKeyColumn(path), QStringLiteral("sk-abc"));
        QCOMPARE(repository.keyPlace(), AgentKeyPlace::userDatabase);
        QCOMPARE(QFileInfo(path).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFileInfo(folder).permissions() & 0x00FF, QFileDevice::Permissions());

        QFuture<AgentSettings> loaded = repository.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result().apiToken(), QStringLiteral("sk-abc"));
    }

    void aKeyLeftInTheDatabaseMovesToTheServiceOnTheNextSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        SqliteAgentSettingsStore(path).save(
            AgentSettings(std::nullopt, QStringLiteral("deepseek"), QStringLiteral("sk-old"), true));
        auto *vault = new test::MemoryKeyVault(true);
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
        QFuture<AgentSettings> loaded = repository.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result().apiToken(), QStringLiteral("sk-old"));
        QVERIFY(test::settle(repository.save(loaded.result())));
        QCOMPARE(storedKeyColumn(path), QString());
        QCOMPARE(vault->m_key, QStringLiteral("sk-old"));
    }

    // While the service holds a write the newest saved key is the one in use, and once it answers
    // that key is the one kept, wherever it goes, never an older one.
    void theNewestKeyIsInUseUntilKeptAndKeptLast_data()
    {
        QTest::addColumn<bool>("serviceAnswers");
        QTest::newRow("kept by the service") << true;
        QTest::newRow("no service: kept in the database") << false;
    }
    void theNewestKeyIsInUseUntilKeptAndKeptLast()
    {
        QFETCH(bool, serviceAnswers);
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        auto *vault = new test::MemoryKeyVault(serviceAnswers);
        vault->m_holdsWrites = true;
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
        QSignalSpy changed(&repository, &AgentSettingsRepository::changed);
        const auto inUse = [&] {
            QFuture<AgentSettings> loaded = repository.load();
            return test::settle(loaded) ? loaded.result() : AgentSettings();
        };

        QFuture<void> first = repository.save(
            AgentSettings(std::nullopt, QStringLiteral("deepseek"), QStringLiteral("sk-1"), true));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(inUse().apiToken(), QStringLiteral("sk-1"));
        QFuture<void> second = repository.save(AgentSettings(QStringLiteral("GigaChat-2"),
            QStringLiteral("gigachat"), QStringLiteral("key-2"), false));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(inUse(),
            AgentSettings(QStringLiteral("GigaChat-2"), QStringLiteral("gigachat"),
                QStringLiteral("key-2"), false));

        vault->answerHeldWrite();
        QVERIFY(test::settle(first));
        // The older write was answered; the newer one now goes to the service, the key still in
        // use.
        QTRY_COMPARE(vault->m_held.size(), 1);
        QCOMPARE(inUse().apiToken(), QStringLiteral("key-2"));
        vault->answerHeldWrite();
        QVERIFY(test::settle(second));
        QCOMPARE(test::failureMessage(second), QString());
        QCOMPARE(storedKeyColumn(path), serviceAnswers ? QString() : QStringLiteral("key-2"));
        if (serviceAnswers)
            QCOMPARE(vault->m_key, QStringLiteral("key-2"));
        QCOMPARE(inUse(),
            AgentSettings(QStringLiteral("GigaChat-2"), QStringLiteral("gigachat"),
                QStringLiteral("key-2"), false));
        QCOMPARE(changed.count(), 2);
    }

    void aFailedSaveSendsNoChangeNotice()
    {
        QTemporaryDir dir;
        StoredAgentSettingsRepository repository(
            std::make_unique<SqliteAgentSettingsStore>(dir.filePath("morvane.sqlite")),
            std::make_unique<test::MemoryKeyVault>(true), std::make_unique<test::NoModels>());
        QSignalSpy changed(&repository, &AgentSettingsRepository::changed);
        repository.close();
        QFuture<void> saved = repository.save(AgentSettings());
        QVERIFY(test::settle(saved));
        QVERIFY(!test::failureMessage(saved).isEmpty());
        QCOMPARE(changed.count(), 0);
    }
};

MORVANE_TEST(TestAgentSettingsRepository)
#include "tst_agent_settings_repository.moc"
