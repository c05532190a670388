#include "features/agent_settings/infrastructure/agent_model_lists.h"
#include "features/agent_settings/infrastructure/provider_models_services.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

QStringList render(const std::optional<QList<AgentModelOption>> &options)
{
    if (!options)
        return { QStringLiteral("<unknown format>") };
    QStringList shown;
    for (const AgentModelOption &option : *options)
        shown.append(option.id + QLatin1Char('=') + option.label);
    return shown;
}

} // namespace

class TestAgentModelLists : public QObject
{
    Q_OBJECT

private slots:
    void readsTheLists_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("deepseek ranks its own first")
            << "deepseek"
            << QByteArray(R"({"data":[{"id":"zeta"},{"id":"deepseek-v4-flash"},{"id":"alpha"},)"
                          R"({"id":"deepseek-v4-pro"},{"id":"deepseek-v4-flash"}]})")
            << QStringList { "deepseek-v4-pro=DeepSeek V4 Pro", "deepseek-v4-flash=DeepSeek V4 Flash",
                   "alpha=alpha", "zeta=zeta" };
        QTest::newRow("deepseek skips items without a text id")
            << "deepseek" << QByteArray(R"({"data":[1,{"id":5},{"name":"x"},{"id":"m"}]})")
            << QStringList { "m=m" };
        QTest::newRow("gigachat drops embeddings")
            << "gigachat" << QByteArray(R"({"data":[{"id":"Embeddings"},{"id":"GigaChat-2"}]})")
            << QStringList { "GigaChat-2=GigaChat-2" };
        QTest::newRow("gigachat sorts by text")
            << "gigachat"
            << QByteArray(R"({"data":[{"id":"GigaChat-2-Pro"},{"id":"GigaChat-2"},{"id":"GigaChat-2"}]})")
            << QStringList { "GigaChat-2=GigaChat-2", "GigaChat-2-Pro=GigaChat-2-Pro" };
        QTest::newRow("an empty list") << "gigachat" << QByteArray(R"({"data":[]})") << QStringList();
        for (const char *provider : { "deepseek", "gigachat" }) {
            QTest::addRow("%s: not JSON", provider) << provider << QByteArray("<html>") << QStringList { "<unknown format>" };
            QTest::addRow("%s: no data", provider) << provider << QByteArray(R"({"models":[]})") << QStringList { "<unknown format>" };
            QTest::addRow("%s: data not a list", provider) << provider << QByteArray(R"({"data":{}})") << QStringList { "<unknown format>" };
            QTest::addRow("%s: a bare list", provider) << provider << QByteArray(R"([{"id":"a"}])") << QStringList { "<unknown format>" };
        }
    }
    void readsTheLists()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        const auto options = provider == kGigaChatProviderId ? gigaChatModelOptions(body)
                                                             : deepSeekModelOptions(body);
        QCOMPARE(render(options), expected);
    }

    void defaultListsBeforeAnyCheck()
    {
        QCOMPARE(render(defaultAgentModelOptions(kGigaChatProviderId)),
            QStringList { "GigaChat-3-Ultra=GigaChat-3-Ultra" });
        QCOMPARE(render(defaultAgentModelOptions(kDeepSeekProviderId)),
            (QStringList { "deepseek-v4-pro=DeepSeek V4 Pro", "deepseek-v4-flash=DeepSeek V4 Flash" }));
    }

    void aBlankKeyIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::newRow("deepseek") << "deepseek" << "Сначала укажите API-токен.";
        QTest::newRow("gigachat") << "gigachat" << "Сначала укажите Authorization Key.";
    }
    void aBlankKeyIsRefusedWithoutARequest()
    {
        QFETCH(QString, provider);
        QFETCH(QString, message);
        // Addresses nothing listens on: a request would fail with another message.
        ProviderModelsSource source(
            std::make_unique<DeepSeekModelsService>(QUrl("http://127.0.0.1:9")),
            std::make_unique<GigaChatModelsService>(
                QUrl("http://127.0.0.1:9"), QUrl("http://127.0.0.1:9/oauth"), QString()));
        QFuture<QList<AgentModelOption>> listed =
            source.listModels(AgentSettings(std::nullopt, provider, QStringLiteral("   "), true));
        QVERIFY(test::settle(listed));
        QCOMPARE(test::failureMessage(listed), message);
    }

    void anUnreachableServiceIsNamed_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::newRow("deepseek") << "deepseek" << "Не удалось связаться с DeepSeek. Проверьте интернет-соединение.";
        QTest::newRow("gigachat") << "gigachat" << "Не удалось получить токен GigaChat. Проверьте подключение к сети.";
    }
    void anUnreachableServiceIsNamed()
    {
        QFETCH(QString, provider);
        QFETCH(QString, message);
        ProviderModelsSource source(
            std::make_unique<DeepSeekModelsService>(QUrl("http://127.0.0.1:9")),
            std::make_unique<GigaChatModelsService>(
                QUrl("http://127.0.0.1:9"), QUrl("http://127.0.0.1:9/oauth"), QString()));
        QFuture<QList<AgentModelOption>> listed =
            source.listModels(AgentSettings(std::nullopt, provider, QStringLiteral("key"), true));
        QVERIFY(test::settle(listed));
        QCOMPARE(test::failureMessage(listed), message);
    }
};

MORVANE_TEST(TestAgentModelLists)
#include "tst_agent_model_lists.moc"
