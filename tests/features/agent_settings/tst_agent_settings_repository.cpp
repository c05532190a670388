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

    // Until the service answers, a saved key is in use but said to be not kept, and the database
    // holds only the moment it was saved. A run that ends first leaves that mark, and the next
    // run tells of the key once, saying whether the service holds a key all the same, and never
    // says a key is kept that is not; a key the service took leaves no mark.
    void aKeyTheServiceNeverTookIsToldOfAtTheNextStart_data()
    {
        QTest::addColumn<bool>("answeredBeforeTheEnd");
        QTest::addColumn<QString>("keyringAfter");
        QTest::newRow("the run ended first, the service holds none") << false << QString();
        QTest::newRow("the run ended first, the service holds one")
            << false << QStringLiteral("sk-прежний");
        QTest::newRow("the service answered") << true << QStringLiteral("sk-тайный-ключ");
    }
    void aKeyTheServiceNeverTookIsToldOfAtTheNextStart()
    {
        QFETCH(bool, answeredBeforeTheEnd);
        QFETCH(QString, keyringAfter);
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        const QString key = QStringLiteral("sk-тайный-ключ");
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        {
            auto *vault = new test::MemoryKeyVault(true);
            vault->m_holdsWrites = true;
            StoredAgentSettingsRepository repository(
                std::make_unique<SqliteAgentSettingsStore>(path),
                std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
            QSignalSpy placed(&repository, &AgentSettingsRepository::keyPlaceChanged);
            const QFuture<void> saved = repository.save(
                AgentSettings(std::nullopt, QStringLiteral("deepseek"), key, true));
            QCOMPARE(repository.keyPlace(), AgentKeyPlace::pending);
            QCOMPARE(placed.count(), 1);
            QFuture<AgentSettings> inUse = repository.load();
            QVERIFY(test::settle(inUse));
            QCOMPARE(inUse.result().apiToken(), key);
            // Nothing of the key outside the service meanwhile.
            QCOMPARE(storedKeyColumn(path), QString());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(key.toUtf8()));
            if (answeredBeforeTheEnd) {
                vault->answerHeldWrite();
                QVERIFY(test::settle(saved));
                QCOMPARE(repository.keyPlace(), AgentKeyPlace::systemKeyring);
                QCOMPARE(placed.count(), 2);
            }
        }

        auto *vault = new test::MemoryKeyVault(true);
        vault->m_key = keyringAfter;
        StoredAgentSettingsRepository next(std::make_unique<SqliteAgentSettingsStore>(path),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
        QFuture<std::optional<UnconfirmedAgentKey>> told = next.unconfirmedKeyOfLastRun();
        QVERIFY(test::settle(told));
        // A key kept nowhere is not said to be kept.
        QFuture<AgentSettings> loaded = next.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result().apiToken(), keyringAfter);
        QCOMPARE(next.keyPlace(),
            keyringAfter.isEmpty() ? AgentKeyPlace::unknown : AgentKeyPlace::systemKeyring);
        if (answeredBeforeTheEnd) {
            QCOMPARE(told.result(), std::nullopt);
            return;
        }
        QVERIFY(told.result().has_value());
        QVERIFY(told.result()->savedAt >= before);
        QVERIFY(told.result()->savedAt <= QDateTime::currentDateTimeUtc());
        QCOMPARE(told.result()->keyringHoldsAKey, !keyringAfter.isEmpty());
        // Once a run, and in no later run once the author was told.
        told = next.unconfirmedKeyOfLastRun();
        QVERIFY(test::settle(told));
        QCOMPARE(told.result(), std::nullopt);
        next.unconfirmedKeyTold();
        StoredAgentSettingsRepository third(std::make_unique<SqliteAgentSettingsStore>(path),
            std::make_unique<test::MemoryKeyVault>(true), std::make_unique<test::NoModels>());
        told = third.unconfirmedKeyOfLastRun();
        QVERIFY(test::settle(told));
        QCOMPARE(told.result(), std::nullopt);
    }

    // The mark of a lost key goes only once the author has read of it. A run that ends before
    // (its notice waiting behind the keyring's unlock prompt) leaves it for the next run; a key
    // this run saved, still waiting for the service, keeps its own mark when the old one is told.
    void theMarkOfALostKeyGoesOnlyOnceTheAuthorWasTold_data()
    {
        QTest::addColumn<bool>("keyringAnswers");
        QTest::addColumn<bool>("told");
        QTest::addColumn<bool>("savedAnotherKey");
        QTest::addColumn<bool>("nextRunTells");
        QTest::newRow("told") << true << true << false << false;
        QTest::newRow("the run ended with the keyring locked") << false << false << false << true;
        QTest::newRow("the run ended before the notice was shown")
            << true << false << false << true;
        QTest::newRow("told while this run's own key waits") << true << true << true << true;
    }
    void theMarkOfALostKeyGoesOnlyOnceTheAuthorWasTold()
    {
        QFETCH(bool, keyringAnswers);
        QFETCH(bool, told);
        QFETCH(bool, savedAnotherKey);
        QFETCH(bool, nextRunTells);
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        const QDateTime lostAt = QDateTime::currentDateTimeUtc().addDays(-1);
        SqliteAgentSettingsStore(path).markKeyPending(lostAt);
        {
            auto *vault = new test::MemoryKeyVault(true);
            vault->m_holdsReads = !keyringAnswers;
            vault->m_holdsWrites = true;
            StoredAgentSettingsRepository run(std::make_unique<SqliteAgentSettingsStore>(path),
                std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
            const QFuture<std::optional<UnconfirmedAgentKey>> lost = run.unconfirmedKeyOfLastRun();
            if (keyringAnswers) {
                QVERIFY(test::settle(lost));
                QVERIFY(lost.result().has_value());
            } else {
                QVERIFY(!lost.isFinished());
            }
            if (savedAnotherKey)
                run.save(AgentSettings(
                    std::nullopt, QStringLiteral("deepseek"), QStringLiteral("sk-новый"), true));
            if (told)
                run.unconfirmedKeyTold();
        }
        StoredAgentSettingsRepository next(std::make_unique<SqliteAgentSettingsStore>(path),
            std::make_unique<test::MemoryKeyVault>(true), std::make_unique<test::NoModels>());
        const QFuture<std::optional<UnconfirmedAgentKey>> again = next.unconfirmedKeyOfLastRun();
        QVERIFY(test::settle(again));
        QCOMPARE(again.result().has_value(), nextRunTells);
        if (nextRunTells)
            QCOMPARE(again.result()->savedAt > lostAt, savedAnotherKey);
    }

    // The keyring keeps a key this program gave it, and gives none now: its unlock prompt was
    // cancelled (which reads as no entry) or it does not answer. The key is said to be unread,
    // never taken for none: the rest of the settings come with the failure, a save that leaves
    // the key alone does not touch the keyring, and the key is read once the keyring gives it.
    // Where the keyring never took a key, no entry is no key.
    void aKeyTheKeyringDoesNotGiveIsUnread_data()
    {
        QTest::addColumn<bool>("keptBefore");
        QTest::addColumn<bool>("answers");
        QTest::newRow("prompt cancelled") << true << true;
        QTest::newRow("no answer") << true << false;
        QTest::newRow("never kept, no entry") << false << true;
        QTest::newRow("never kept, no answer") << false << false;
    }
    void aKeyTheKeyringDoesNotGiveIsUnread()
    {
        QFETCH(bool, keptBefore);
        QFETCH(bool, answers);
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        const AgentSettings saved(
            QStringLiteral("GigaChat-2"), kGigaChatProviderId, QStringLiteral("ключ-1"), false);
        if (keptBefore) {
            StoredAgentSettingsRepository earlier(std::make_unique<SqliteAgentSettingsStore>(path),
                std::make_unique<test::MemoryKeyVault>(true), std::make_unique<test::NoModels>());
            QVERIFY(test::settle(earlier.save(saved)));
        } else {
            SqliteAgentSettingsStore(path).save(saved.withApiToken(QString()));
        }
        auto *vault = new test::MemoryKeyVault(answers);
        vault->m_key = keptBefore ? QStringLiteral("ключ-1") : QString();
        vault->m_cancelsPrompt = true;
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());

        QFuture<AgentSettings> loaded = repository.load();
        QVERIFY(test::settle(loaded));
        if (!keptBefore) {
            QCOMPARE(loaded.result(), saved.withApiToken(QString()));
            return;
        }
        try {
            loaded.waitForFinished();
            QFAIL("an unread key was given as a value");
        } catch (const AgentKeyUnreadException &unread) {
            QCOMPARE(unread.withoutKey(), saved.withApiToken(QString()));
            QCOMPARE(unread.message(), agentKeyUnreadText());
        }
        QFuture<AgentSettings> rest = repository.loadWithoutKey();
        QVERIFY(test::settle(rest));
        QCOMPARE(rest.result(), saved.withApiToken(QString()));

        // Saved without touching the key: the rest changes, the key stays where it is.
        QVERIFY(test::settle(
            repository.save(AgentSettings(std::nullopt, kGigaChatProviderId, QString(), true),
                AgentKeySave::keep)));
        QCOMPARE(vault->m_writes, 0);
        QCOMPARE(vault->m_key, QStringLiteral("ключ-1"));
        QCOMPARE(storedKeyColumn(path), QString());

        vault->m_answers = true;
        vault->m_cancelsPrompt = false;
        loaded = repository.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result(),
            AgentSettings(std::nullopt, kGigaChatProviderId, QStringLiteral("ключ-1"), true));

        // Only a key the author clears goes, and then no entry is no key again.
        QVERIFY(test::settle(repository.save(loaded.result().withApiToken(QString()))));
        QCOMPARE(vault->m_key, QString());
        QCOMPARE(repository.keyPlace(), AgentKeyPlace::unknown);
        vault->m_cancelsPrompt = true;
        loaded = repository.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result().apiToken(), QString());
    }

    // A locked keyring puts up its unlock prompt for every read: the settings sheet, the agent's
    // start and the notice of a lost key asking at once share one read, which one answer to the
    // prompt answers; a read asked for once it is over asks again.
    void readsOnTheirWayShareOneAnswer()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        SqliteAgentSettingsStore(path).markKeyPending(QDateTime::currentDateTimeUtc());
        auto *vault = new test::MemoryKeyVault(true);
        vault->m_key = QStringLiteral("sk-ключ");
        vault->m_holdsReads = true;
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>());
        QVERIFY(!repository.isReadingKey());

        const QFuture<AgentSettings> sheet = repository.load();
        const QFuture<AgentSettings> agent = repository.load();
        const QFuture<std::optional<UnconfirmedAgentKey>> notice
            = repository.unconfirmedKeyOfLastRun();
        QVERIFY(repository.isReadingKey());
        QCOMPARE(vault->m_reads, 1);
        QCOMPARE(vault->m_heldReads.size(), 1);
        vault->answerHeldReads();
        QVERIFY(test::settle(sheet));
        QVERIFY(test::settle(agent));
        QVERIFY(test::settle(notice));
        QCOMPARE(sheet.result().apiToken(), QStringLiteral("sk-ключ"));
        QCOMPARE(agent.result().apiToken(), QStringLiteral("sk-ключ"));
        QVERIFY(notice.result()->keyringHoldsAKey);
        QVERIFY(!repository.isReadingKey());

        QFuture<AgentSettings> later = repository.load();
        QVERIFY(test::settle(later));
        QCOMPARE(vault->m_reads, 2);
        // The rest never waits for the keyring.
        vault->m_holdsReads = true;
        QFuture<AgentSettings> rest = repository.loadWithoutKey();
        QVERIFY(test::settle(rest));
        QCOMPARE(vault->m_reads, 2);
    }

    // The window never waits on the database for the settings without the key (a book's screen
    // asks for them as it is built): with the file locked by another connection the read is on
    // its way when the call returns, and gives the stored row once the lock is gone.
    void theSettingsWithoutTheKeyAreReadOffTheCallersThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        StoredAgentSettingsRepository repository(std::make_unique<SqliteAgentSettingsStore>(path),
            std::make_unique<test::MemoryKeyVault>(true), std::make_unique<test::NoModels>());
        const AgentSettings saved(std::nullopt, kGigaChatProviderId, QString(), true);
        QVERIFY(test::settle(repository.save(saved, AgentKeySave::keep)));
        SqliteConnection lock(path);
        lock.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        const QFuture<AgentSettings> rest = repository.loadWithoutKey();
        QVERIFY(!rest.isFinished());
        lock.exec(QStringLiteral("ROLLBACK"));
        QVERIFY(test::settle(rest));
        QCOMPARE(rest.result(), saved);

        // Closed, it says so rather than read a file it no longer holds.
        repository.close();
        const QFuture<AgentSettings> closed = repository.loadWithoutKey();
        QVERIFY(test::settle(closed));
        QVERIFY(!test::failureMessage(closed).isEmpty());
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
