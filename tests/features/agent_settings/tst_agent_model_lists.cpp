/*
 * Checks how model lists from DeepSeek and GigaChat are read, ordered and reported as failures.
 * The parsers are called directly on raw JSON bodies, while the request tests go through
 * ProviderModelsSource, either to a scripted local server or to an address where nothing answers.
 * Each request test waits for its future to settle before it looks at the result or the failure
 * message. Expected messages are compared word for word, so a change of wording in the services
 * has to be made here too.
 */
#include "features/agent_settings/infrastructure/agent_model_lists.h"
#include "features/agent_settings/infrastructure/provider_models_services.h"
#include "support/fake_model_server.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using test::FakeModelServer;
using test::FakeRequest;
using test::FakeResponse;

namespace {

// Flattens options to "id=label" strings, so one comparison covers ids, labels and order. A
// missing optional becomes a single marker entry, which keeps an unreadable body apart from a
// readable but empty list, rendered as no entries at all.
QStringList render(const std::optional<QList<AgentModelOption>> &options)
{
    if (!options)
        return { QStringLiteral("<unknown format>") };
    QStringList shown;
    for (const AgentModelOption &option : *options)
        shown.append(option.id + QLatin1Char('=') + option.label);
    return shown;
}

// Both providers on one fake server: GigaChat's token service answers every time, the model
// requests take the scripted answers in turn.
struct ModelsServer
{
    // Must stay declared above source: members are initialised in declaration order, and source's
    // initialiser already asks the server for its addresses.
    FakeModelServer server;
    // Answers for model requests, taken from the front; a test fills this before calling list().
    QList<FakeResponse> models;
    // Holds model requests only; token requests are counted in tokens instead, so sizes here are
    // not disturbed by them.
    QList<FakeRequest> modelRequests;
    int tokens = 0;
    ProviderModelsSource source {
        std::make_unique<DeepSeekModelsService>(server.url("/deepseek")),
        std::make_unique<GigaChatModelsService>(
            server.url("/gigachat"), server.url("/oauth"), QString())
    };

    ModelsServer()
    {
        // The handler keeps a pointer to this object, so a ModelsServer has to stay where it was
        // built.
        server.handler = [this](const FakeRequest &request) {
            if (request.path == "/oauth") {
                // Counted up before use, so the first token is tok-1 and a renewed one tok-2;
                // tests tell from the header which token a request carried.
                ++tokens;
                return FakeResponse::json(200,
                    R"({"access_token":"tok-)" + QByteArray::number(tokens)
                        + R"(","expires_at":4102444800000})");
            }
            modelRequests.append(request);
            // A request beyond the script gets a 500, so it shows up as an ordinary failure
            // instead of taking from an empty list.
            return models.isEmpty() ? FakeResponse::json(500, "{}") : models.takeFirst();
        };
    }

    QFuture<QList<AgentModelOption>> list(const QString &provider)
    {
        // The spaces around the key are deliberate: DeepSeek's expected header is "Bearer key-1",
        // so they must be gone before the request is sent.
        return source.listModels(
            AgentSettings(std::nullopt, provider, QStringLiteral(" key-1 "), true));
    }
};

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
        // Five items give four: the repeated flash id is dropped, pro comes before flash although
        // flash arrived first, and the ids without a special label follow alphabetically, alpha
        // before zeta.
        QTest::newRow("deepseek ranks its own first")
            << "deepseek"
            << QByteArray(R"({"data":[{"id":"zeta"},{"id":"deepseek-v4-flash"},{"id":"alpha"},)"
                          R"({"id":"deepseek-v4-pro"},{"id":"deepseek-v4-flash"}]})")
            << QStringList { "deepseek-v4-pro=DeepSeek V4 Pro", "deepseek-v4-flash=DeepSeek V4 Flash",
                   "alpha=alpha", "zeta=zeta" };
        // A bare number, a numeric id and an item with no id are each passed over; one bad item
        // does not spoil the whole list.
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
        // An empty data array is a valid answer, so the expected value is no entries and not the
        // unknown-format marker.
        QTest::newRow("an empty list") << "gigachat" << QByteArray(R"({"data":[]})") << QStringList();
        // Both parsers must refuse the same four malformed shapes, which makes eight rows.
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
        // The extra parentheses are needed because the preprocessor would split the macro's
        // arguments at the comma inside the braces.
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
        // The key is three spaces, so it is not empty as a string but must still count as missing.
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
        // GigaChat needs a token before it can ask for models, so with nothing listening the
        // failure is told as a token failure.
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

    void aRefusalOrAStrangeAnswerIsTold_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The error rows carry this well-formed list as well, which proves that the status decides
        // before the body is looked at.
        const QByteArray list = R"({"data":[{"id":"GigaChat-2"}]})";
        QTest::newRow("deepseek 401") << "deepseek" << 401 << list << "DeepSeek отклонил API-токен.";
        QTest::newRow("deepseek 403") << "deepseek" << 403 << list << "DeepSeek отклонил API-токен.";
        QTest::newRow("deepseek 500") << "deepseek" << 500 << list << "DeepSeek вернул ошибку 500.";
        QTest::newRow("deepseek not JSON") << "deepseek" << 200 << QByteArray("<html>")
                                           << "DeepSeek вернул неизвестный формат списка моделей.";
        // GigaChat has no 401 row because that status leads to a second request, while this test
        // scripts one answer and expects exactly one request.
        QTest::newRow("gigachat 403") << "gigachat" << 403 << list << "GigaChat отклонил Authorization Key.";
        QTest::newRow("gigachat 502") << "gigachat" << 502 << list << "GigaChat вернул ошибку 502.";
        QTest::newRow("gigachat no data") << "gigachat" << 200 << QByteArray(R"({"models":[]})")
                                          << "GigaChat вернул неизвестный формат списка моделей.";
    }
    void aRefusalOrAStrangeAnswerIsTold()
    {
        QFETCH(QString, provider);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ModelsServer fake;
        fake.models = { FakeResponse::json(status, body) };
        const QFuture<QList<AgentModelOption>> listed = fake.list(provider);
        QVERIFY(test::settle(listed));
        QCOMPARE(test::failureMessage(listed), message);
        // Also guards the next line: a failed comparison returns from the test, so constFirst() is
        // not called on an empty list.
        QCOMPARE(fake.modelRequests.size(), 1);
        const FakeRequest &request = fake.modelRequests.constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, provider == kGigaChatProviderId ? QByteArray("/gigachat/v1/models")
                                                              : QByteArray("/deepseek/models"));
        // DeepSeek is sent the key itself, GigaChat the token issued for it.
        QCOMPARE(request.headers.value("authorization"),
            provider == kGigaChatProviderId ? QByteArray("Bearer tok-1") : QByteArray("Bearer key-1"));
    }

    // A GigaChat token refused once is renewed and the list asked for once more; a second
    // refusal is the key's.
    void gigaChatRenewsARefusedTokenOnce()
    {
        ModelsServer fake;
        fake.models = { FakeResponse::json(401, "{}"),
            FakeResponse::json(200, R"({"data":[{"id":"GigaChat-2"}]})") };
        const QFuture<QList<AgentModelOption>> renewed = fake.list(kGigaChatProviderId);
        QVERIFY(test::settle(renewed));
        QCOMPARE(render(renewed.result()), QStringList { "GigaChat-2=GigaChat-2" });
        QCOMPARE(fake.tokens, 2);
        // The repeated request must carry the new token; resending tok-1 would pass the list check
        // above, since the script ignores headers.
        QCOMPARE(fake.modelRequests.at(1).headers.value("authorization"), QByteArray("Bearer tok-2"));

        // A fresh fixture, so its token count and recorded requests start from zero.
        ModelsServer refused;
        refused.models = { FakeResponse::json(401, "{}"), FakeResponse::json(401, "{}") };
        const QFuture<QList<AgentModelOption>> listed = refused.list(kGigaChatProviderId);
        QVERIFY(test::settle(listed));
        QCOMPARE(test::failureMessage(listed), QStringLiteral("GigaChat отклонил Authorization Key."));
        // Two requests and no more: a third would have found the script empty and received the
        // fallback 500.
        QCOMPARE(refused.modelRequests.size(), 2);
    }
};

MORVANE_TEST(TestAgentModelLists)
#include "tst_agent_model_lists.moc"
