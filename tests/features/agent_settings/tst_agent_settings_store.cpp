/*
 * Checks that agent settings survive a trip through a SQLite file, and that a model id is resolved
 * from the chosen model, the provider and the offered list. The storage tests each work in a
 * temporary folder of their own, so none sees another's row. Where the content of the file
 * matters, the path is opened a second time, by a new store or a raw connection. The model test
 * touches no store: its table feeds one body row by row.
 */
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestAgentSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void firstStartGivesTheDefaults()
    {
        QTemporaryDir dir;
        SqliteAgentSettingsStore store(dir.filePath("morvane.sqlite"));
        const AgentSettings settings = store.load();
        QCOMPARE(settings, AgentSettings());
        // Comparing with AgentSettings() alone would still pass if a default changed, so the
        // values themselves are pinned too.
        QCOMPARE(settings.providerId(), QStringLiteral("deepseek"));
        QVERIFY(!settings.modelId());
        QVERIFY(settings.thinkingEnabled());
        QVERIFY(!settings.isConfigured());
    }

    void savedSettingsComeBackAndBlankKeysAreEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        {
            // The inner scope destroys this store before the path is opened again, so the later
            // load has to come from the file.
            SqliteAgentSettingsStore store(path);
            store.save(AgentSettings(QStringLiteral("GigaChat-2"), QStringLiteral("gigachat"),
                QStringLiteral("  ключ  "), false));
            // Replaces the row saved just above: after reopening, neither the model nor the first
            // key is left. Three spaces load as an empty key, and further down " sk-1 " loads as
            // "sk-1".
            store.save(AgentSettings(std::nullopt, QStringLiteral("gigachat"), QStringLiteral("   "), false));
        }
        SqliteAgentSettingsStore reopened(path);
        const AgentSettings settings = reopened.load();
        QCOMPARE(settings, AgentSettings(std::nullopt, QStringLiteral("gigachat"), QString(), false));
        QVERIFY(!settings.isConfigured());
        reopened.save(AgentSettings(QStringLiteral("deepseek-v4-flash"), QStringLiteral("deepseek"),
            QStringLiteral(" sk-1 "), true));
        QCOMPARE(reopened.load(), AgentSettings(QStringLiteral("deepseek-v4-flash"),
                                      QStringLiteral("deepseek"), QStringLiteral("sk-1"), true));
    }

    void anOlderTableGainsItsColumnsAndKeepsItsRow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        {
            SqliteConnection old(path);
            // Lays down a table without the provider and scope columns. The CHECK on the primary
            // key limits it to one row, with id 1.
            old.exec(QStringLiteral("CREATE TABLE agent_settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
                                    "api_token TEXT NOT NULL, model_id TEXT, thinking_enabled INTEGER NOT NULL)"));
            old.exec(QStringLiteral("INSERT INTO agent_settings VALUES (1, 'sk-old', 'deepseek-v4-flash', 0)"));
        }
        SqliteAgentSettingsStore store(path);
        // The old row names no provider and loads as deepseek; its 0 in thinking_enabled loads as
        // false.
        QCOMPARE(store.load(), AgentSettings(QStringLiteral("deepseek-v4-flash"),
                                   QStringLiteral("deepseek"), QStringLiteral("sk-old"), false));
        store.save(AgentSettings(std::nullopt, QStringLiteral("gigachat"), QStringLiteral("k"), true));
        store.close();

        SqliteConnection check(path);
        QSqlQuery row = check.exec(QStringLiteral("SELECT gigachat_scope, provider_id FROM agent_settings"));
        QVERIFY(row.next());
        // The settings saved above carry no scope, yet the row has one after the save.
        QCOMPARE(row.value(0).toString(), QStringLiteral("GIGACHAT_API_PERS"));
        QCOMPARE(row.value(1).toString(), QStringLiteral("gigachat"));
        // A second row here would mean that save() added to the old row instead of replacing it.
        QVERIFY(!row.next());
    }

    void aClosedStoreRefusesWork()
    {
        QTemporaryDir dir;
        SqliteAgentSettingsStore store(dir.filePath("morvane.sqlite"));
        store.close();
        // A closed store must throw; returning the defaults would look like a first start.
        QVERIFY_THROWS_EXCEPTION(SqliteException, store.load());
    }

    void resolvesTheModel_data()
    {
        // Qt runs this function before resolvesTheModel(), and QFETCH there finds the columns by
        // these exact names and types.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("expected");
        QTest::newRow("gigachat, preferred order wins over list order") << "gigachat" << QString()
            << QStringList { "GigaChat-2-Max", "GigaChat-2" } << "GigaChat-2";
        QTest::newRow("gigachat, nothing offered") << "gigachat" << QString() << QStringList() << "GigaChat-3-Ultra";
        QTest::newRow("deepseek, nothing offered") << "deepseek" << QString() << QStringList() << "deepseek-v4-pro";
        QTest::newRow("deepseek, only flash") << "deepseek" << QString()
            << QStringList { "other", "deepseek-v4-flash" } << "deepseek-v4-flash";
        // With no preferred model on offer the first of the list is taken: "other", "third" gives
        // "other".
        QTest::newRow("no preferred model offered") << "deepseek" << QString()
            << QStringList { "other", "third" } << "other";
        QTest::newRow("a chosen model stays, even when not offered") << "gigachat" << "GigaChat-Old"
            << QStringList { "GigaChat-2" } << "GigaChat-Old";
        QTest::newRow("an unknown provider ranks as deepseek") << "elsewhere" << QString()
            << QStringList() << "deepseek-v4-pro";
    }
    void resolvesTheModel()
    {
        QFETCH(QString, provider);
        QFETCH(QString, chosen);
        QFETCH(QStringList, offered);
        QFETCH(QString, expected);
        QList<AgentModelOption> options;
        for (const QString &id : offered)
            options.append({ id, id });
        // QString() in the table is null and means that nothing was chosen. The test is isNull(),
        // so an empty but non-null string would count as a choice.
        const AgentSettings settings(chosen.isNull() ? std::nullopt : std::optional<QString>(chosen),
            provider, QStringLiteral("k"), true);
        QCOMPARE(settings.resolveModelId(options), expected);
    }
};

// The .moc include below brings in moc's output for a Q_OBJECT class declared in a .cpp file;
// without it the class would not link.
MORVANE_TEST(TestAgentSettingsStore)
#include "tst_agent_settings_store.moc"
