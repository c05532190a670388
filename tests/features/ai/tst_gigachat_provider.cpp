/*
 * Drives the GigaChat token manager and chat adapter against a fake HTTP server and checks what
 * goes over the wire and what the chat shows. A GigaRig scripts the server's token and chat
 * answers, builds an adapter pointed at it and wraps that in a chat controller; a test then sends
 * a message, waits for the run to settle and reads the run's status, events and error together
 * with the recorded requests. The token tests skip the chat and call the manager directly with a
 * frozen clock. Recorded requests are addressed by position, so the order of token and chat
 * requests is part of what is checked.
 */
#include "agent_test_doubles.h"
#include "support/fake_model_server.h"

#include "core/model/project_json.h"
#include "features/ai/infrastructure/gigachat_http_client_io.h"
#include "features/ai/infrastructure/gigachat_provider.h"
#include "features/ai/infrastructure/gigachat_token_manager.h"
#include "features/ai/presentation/agent_labels.h"
#include "support/test_paths.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// The frozen clock handed to the token managers built directly here. Expiries are written as
// offsets from it, so planned refresh times come out exact however long a test takes.
const qint64 kNow = 1765620000000; // ms

// The name is joined to a directory fixed at build time, so the tests find their certificates from
// any working directory.
QString tlsFile(const char *name)
{
    return QStringLiteral(MORVANE_TEST_DATA_DIR "/tls/") + QLatin1String(name);
}

// The expiry goes in as given, with no unit: GigaRig passes seconds, the refresh tests pass
// milliseconds. The token is not escaped, so it must hold no quotes or backslashes.
QByteArray tokenAnswer(const QByteArray &token, qint64 expiresAt)
{
    return "{\"access_token\":\"" + token + "\",\"expires_at\":" + QByteArray::number(expiresAt) + "}";
}

// The result of a future once it is done, or its failure's text.
template <typename T>
QString outcomeOf(QFuture<T> future)
{
    // The wait comes first because result() blocks on an unfinished future, and the reply it waits
    // for needs this thread's event loop. A future that never finishes therefore shows up as a
    // mismatched text, not as a hang.
    if (!morvane::test::waitUntil([&] { return future.isFinished(); }))
        return QStringLiteral("<not finished>");
    // result() rethrows the exception stored in the future, so a failure becomes a string that one
    // QCOMPARE can match, such as "throws: logic_error: GigaChatTokenManager is closed.".
    try {
        if constexpr (std::is_same_v<T, QString>)
            return future.result();
        return QString();
    } catch (const std::exception &error) {
        return QStringLiteral("throws: ") + exceptionText(error);
    }
}

// dump() without an indent writes no line breaks, so the whole object fits in a single event of
// the stream.
QByteArray eventText(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// One scripted GigaChat service per test. Answers queued in `oauth` and `chats` are handed out
// front first and used up; when a queue is empty the fallback in the handler answers instead.
// Queue them before the first request that needs them.
struct GigaRig
{
    FakeModelServer server;
    // Counts token requests whether the answer was queued or generated, so tests can tell a reused
    // token from a renewed one.
    int oauthCalls = 0;
    QList<FakeResponse> chats;
    QList<FakeResponse> oauth;

    explicit GigaRig(QTcpServer *tcp = nullptr)
        : server(tcp)
    {
        // The handler keeps `this`, so the rig must stay where it was built for as long as the
        // server can get requests.
        server.handler = [this](const FakeRequest &request) {
            if (request.path == "/api/v2/oauth") {
                // Counted before the answer is built, so the first generated token is tok-1 and
                // the next tok-2. The expiry beside it is in seconds and lies decades ahead, which
                // keeps a refresh from falling due during a test.
                ++oauthCalls;
                return oauth.isEmpty() ? FakeResponse::json(200, tokenAnswer("tok-" + QByteArray::number(oauthCalls), 4102444800))
                                       : oauth.takeFirst();
            }
            // Any path but the token one lands here. An unplanned chat request gets a 500, so a
            // request too many shows as a different error and does not pass unnoticed.
            return chats.isEmpty() ? FakeResponse::json(500, "{}") : chats.takeFirst();
        };
    }

    // The same key and server serve both endpoints: the base "/api" gives chat requests at
    // /api/v1/chat/completions, while the token address is passed whole. An empty `caFile` means
    // no extra root.
    std::shared_ptr<GigaChatAgenticAdapter> adapter(const QString &key, const QString &caFile = {})
    {
        auto adapter = std::make_shared<GigaChatAgenticAdapter>(GigaChatRuntimeConfiguration { key },
            GigaChatEndpoints { server.url("/api"), server.url("/api/v2/oauth"), caFile });
        // The pause between two pieces of text handed on. The function call test derives its 36 ms
        // minimum from this 18, so the two must change together.
        adapter->setPieceDelayMs(18);
        return adapter;
    }

    // Builds a controller whose runtime knows just the given adapter. The adapter comes in through
    // its base type so that a TimedAdapter can stand in front of the real one.
    std::unique_ptr<AgentChatController> chat(const std::shared_ptr<AgenticProviderAdapter> &adapter,
        const QList<MorvaneToolPointer> &tools = {})
    {
        AgentChatDependencies deps {
            std::make_shared<AgenticAiRuntime>(QList<std::shared_ptr<AgenticProviderAdapter>> { adapter }),
            ModelDescriptor("gigachat", "GigaChat-3-Ultra", "GigaChat-3-Ultra", {}, 128000),
            [](const BookContextRequest &) {
                // The context is ready at once and holds one system message, which puts "S" at
                // index 0 of the request's messages and the user's text at index 1.
                return QtFuture::makeReadyFuture(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
            },
            {}, MorvaneToolRegistry(tools), {}, {}, {}, {}, {} };
        return std::make_unique<AgentChatController>(std::move(deps));
    }
};

// The adapter as the runtime sees it, noting when each reply hands on a piece of text: at that
// moment, not when the run's events reach the chat a turn later on a busy machine.
class TimedAdapter : public AgenticProviderAdapter
{
public:
    explicit TimedAdapter(std::shared_ptr<AgenticProviderAdapter> inner)
        : m_inner(std::move(inner))
    {
        // The clock starts with the adapter, not with a request, so only differences between the
        // noted times mean anything.
        m_clock.start();
    }

    // One entry for each piece of text, in order, across all replies of this adapter, including
    // those that follow a tool call.
    QList<qint64> pieceNanoseconds;

    QString providerId() const override { return m_inner->providerId(); }
    AgenticAgentLease createAgent(const QString &modelName, std::function<void()> onThinking,
        std::function<void(const AgentRunUsage &)> onUsage,
        const QList<MorvaneToolPointer> &tools) override
    {
        AgenticAgentLease lease
            = m_inner->createAgent(modelName, std::move(onThinking), std::move(onUsage), tools);
        // Only the agent in the lease is swapped; whatever else the lease carries passes through
        // as the inner adapter made it. The wrapper holds a bare pointer back to this adapter,
        // which must therefore outlive the agent and its replies.
        lease.agent = std::make_shared<Model>(lease.agent, this);
        return lease;
    }

private:
    class Model : public AgenticChatModel
    {
    public:
        Model(std::shared_ptr<AgenticChatModel> inner, TimedAdapter *adapter)
            : m_inner(std::move(inner))
            , m_adapter(adapter)
        { }
        AgenticModelReply *send(const QList<AiMessage> &messages) override
        {
            AgenticModelReply *reply = m_inner->send(messages);
            // The reply is its own context object, so the connection ends with it. On one thread
            // the lambda runs inside the emit, which is what makes the time that of the hand-over.
            // It is connected after send() returns, so only text emitted later is noted.
            QObject::connect(reply, &AgenticModelReply::textDelta, reply, [adapter = m_adapter] {
                adapter->pieceNanoseconds.append(adapter->m_clock.nsecsElapsed());
            });
            return reply;
        }

    private:
        std::shared_ptr<AgenticChatModel> m_inner;
        TimedAdapter *m_adapter;
    };

    std::shared_ptr<AgenticProviderAdapter> m_inner;
    QElapsedTimer m_clock;
};

// Turns the event loop until the run ends and gives false if it does not. Check the result before
// reading status, error or messages, which may still change while the run goes on.
bool chatSettled(const AgentChatController &chat)
{
    return morvane::test::waitUntil([&] { return !chat.isRunning(); });
}

} // namespace

// Qt Test runs a slot that has a `_data` twin once for each row. Every test builds its own rig, so
// no token, queue or request count carries over between tests or rows.
class TestGigaChatProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt needs the type registered by the time a queued signal carries an AgentEvent, hence
        // here, before the first test runs.
        qRegisterMetaType<AgentEvent>();
    }

    void authorizationHeaders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("header");
        // Spaces around the key are dropped and the scheme is added only when missing. It is
        // recognised in any case but then sent as typed, so "bAsIc abc==" stays as it is.
        QTest::newRow("bare key") << " abc== " << QByteArray("Basic abc==");
        QTest::newRow("with Basic") << "Basic abc==" << QByteArray("Basic abc==");
        QTest::newRow("any case") << "bAsIc abc==" << QByteArray("bAsIc abc==");
    }
    void authorizationHeaders()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, header);
        GigaRig rig;
        QNetworkAccessManager network;
        GigaChatTokenManager tokens(key, "GIGACHAT_API_PERS", &network, rig.server.url("/api/v2/oauth"),
            gigaChatTlsConfiguration({}), [] { return kNow; });
        QCOMPARE(outcomeOf(tokens.accessToken()), QStringLiteral("tok-1"));
        const FakeRequest &request = rig.server.requests.at(0);
        QCOMPARE(request.headers.value("authorization"), header);
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(request.body, QByteArray("scope=GIGACHAT_API_PERS"));
        // A random UUID in lower case without braces: the 4 opening the third group is its
        // version, and the 8, 9, a or b opening the fourth its variant.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(QString::fromLatin1(request.headers.value("rquid")))
                    .hasMatch());
    }

    void expiries_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("expiry");
        // The unit is told by size: 1765621800 is taken as seconds and multiplied by 1000, while
        // 1765621800000 is already milliseconds.
        QTest::newRow("seconds") << QByteArray(R"({"expires_at":1765621800})") << qint64(1765621800000);
        QTest::newRow("milliseconds") << QByteArray(R"({"expires_at":1765621800000})") << qint64(1765621800000);
        // An expiry that is past, missing or not a number falls back to 30 minutes from now,
        // 1800000 ms, so a token with an odd answer is still usable.
        QTest::newRow("past") << QByteArray(R"({"expires_at":1000})") << kNow + 1800000;
        QTest::newRow("missing") << QByteArray(R"({})") << kNow + 1800000;
        QTest::newRow("text") << QByteArray(R"({"expires_at":"soon"})") << kNow + 1800000;
    }
    void expiries()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, expiry);
        QCOMPARE(GigaChatTokenManager::expiryFrom(body, kNow), expiry);
    }

    // Refreshed a minute before expiry, or halfway when less than a minute is left.
    void refreshIsPlannedAheadOfExpiry_data()
    {
        QTest::addColumn<qint64>("lifetimeMs");
        QTest::addColumn<int>("refreshMs");
        // 50 s is under a minute, so half of it: 25000 ms. The next row takes a minute off: 600000
        // - 60000 = 540000 ms.
        QTest::newRow("50 s") << qint64(50000) << 25000;
        QTest::newRow("10 min") << qint64(600000) << 540000;
    }
    void refreshIsPlannedAheadOfExpiry()
    {
        QFETCH(qint64, lifetimeMs);
        QFETCH(int, refreshMs);
        GigaRig rig;
        rig.oauth = { FakeResponse::json(200, tokenAnswer("t", kNow + lifetimeMs)) };
        QNetworkAccessManager network;
        GigaChatTokenManager tokens("k", "GIGACHAT_API_PERS", &network, rig.server.url("/api/v2/oauth"),
            gigaChatTlsConfiguration({}), [] { return kNow; });
        QCOMPARE(outcomeOf(tokens.accessToken()), QStringLiteral("t"));
        QCOMPARE(tokens.scheduledRefreshMs(), refreshMs);
        QCOMPARE(*tokens.expiresAtMs(), kNow + lifetimeMs);
    }

    // A background refresh that fails is tried again later; callers keep the old token meanwhile.
    void aFailedBackgroundRefreshIsRetried()
    {
        GigaRig rig;
        // The first token lives 100 ms, so its refresh is due after 50. That one gets the 500, the
        // retry 40 ms later gets "third", and its ten minutes plan the next refresh at 540000 ms.
        rig.oauth = { FakeResponse::json(200, tokenAnswer("first", kNow + 100)),
            FakeResponse::json(500, "{}"), FakeResponse::json(200, tokenAnswer("third", kNow + 600000)) };
        QNetworkAccessManager network;
        GigaChatTokenManager tokens("k", "GIGACHAT_API_PERS", &network, rig.server.url("/api/v2/oauth"),
            gigaChatTlsConfiguration({}), [] { return kNow; });
        tokens.setRetryDelayMs(40);
        QCOMPARE(outcomeOf(tokens.accessToken()), QStringLiteral("first"));
        QCOMPARE(tokens.scheduledRefreshMs(), 50);
        // The count reaches 3 when the server gets the request, before the manager has read the
        // answer. The new schedule is therefore waited for as well, and only then is the token
        // compared.
        QTRY_COMPARE(rig.oauthCalls, 3);
        QTRY_COMPARE(tokens.scheduledRefreshMs(), 540000);
        QCOMPARE(outcomeOf(tokens.accessToken()), QStringLiteral("third"));
    }

    void concurrentCallersShareOneRequest()
    {
        GigaRig rig;
        QNetworkAccessManager network;
        GigaChatTokenManager tokens("k", "GIGACHAT_API_PERS", &network, rig.server.url("/api/v2/oauth"),
            gigaChatTlsConfiguration({}), [] { return kNow; });
        QFuture<QString> first = tokens.accessToken();
        // Asked before the event loop has turned, so the first request is still under way. A
        // request of its own would have brought tok-2 here.
        QFuture<QString> second = tokens.accessToken();
        QCOMPARE(outcomeOf(first), QStringLiteral("tok-1"));
        QCOMPARE(outcomeOf(second), QStringLiteral("tok-1"));
        // This call comes after the answer and is served from the token kept, so the count stays
        // at 1. After close() even a token that is still valid is no longer given out.
        QCOMPARE(outcomeOf(tokens.accessToken()), QStringLiteral("tok-1"));
        QCOMPARE(rig.oauthCalls, 1);
        tokens.close();
        QCOMPARE(outcomeOf(tokens.accessToken()), QStringLiteral("throws: logic_error: GigaChatTokenManager is closed."));
    }

    void tokenFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // A key of spaces counts as none. The message asks for the key although a 200 is queued,
        // so the key is checked before any answer is judged.
        QTest::newRow("no key") << "  " << 200 << QByteArray("{}") << "throws: Сначала укажите Authorization Key.";
        QTest::newRow("401") << "k" << 401 << QByteArray("{}") << "throws: GigaChat отклонил Authorization Key.";
        QTest::newRow("403") << "k" << 403 << QByteArray("{}") << "throws: GigaChat отклонил Authorization Key.";
        QTest::newRow("500") << "k" << 500 << QByteArray("{}")
                             << "throws: Сервис авторизации GigaChat вернул ошибку 500.";
        // An empty token is treated like an unreadable body, even with status 200.
        QTest::newRow("no token") << "k" << 200 << QByteArray(R"({"access_token":""})")
                                  << "throws: GigaChat вернул неизвестный формат токена.";
        QTest::newRow("not JSON") << "k" << 200 << QByteArray("<html>")
                                  << "throws: GigaChat вернул неизвестный формат токена.";
    }
    void tokenFailures()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        GigaRig rig;
        rig.oauth = { FakeResponse::json(status, body) };
        QNetworkAccessManager network;
        GigaChatTokenManager tokens(key, "GIGACHAT_API_PERS", &network, rig.server.url("/api/v2/oauth"),
            gigaChatTlsConfiguration({}), [] { return kNow; });
        QCOMPARE(outcomeOf(tokens.accessToken()), expected);
    }

    void functionResults()
    {
        // Plain text becomes a quoted JSON string. The second value is also a string, but its text
        // is already a JSON object and goes out unquoted. The third shows that 2.0 is not
        // shortened to 2.
        QCOMPARE(gigaChatFunctionContent(JsonValue(Json("просто текст"))), QStringLiteral("\"просто текст\""));
        QCOMPARE(gigaChatFunctionContent(JsonValue(Json(R"({"a":1})"))), QStringLiteral(R"({"a":1})"));
        QCOMPARE(gigaChatFunctionContent(argumentsOf(R"({"a":2.0})")), QStringLiteral(R"({"a":2.0})"));
    }

    // 60 visible characters with a function call: three pieces 18 ms apart; the call comes with
    // the last; its state id is its call id and goes back with the next request, and the result
    // carries the tool's name.
    void aTurnWithAFunctionCall()
    {
        GigaRig rig;
        // 24 + 24 + 12 characters, a different letter for each expected piece, so a cut in the
        // wrong place shows in the comparison. Cyrillic letters take two bytes in UTF-8, so
        // counting bytes would also cut elsewhere.
        const QString sixty = QString(24, QChar(u'а')) + QString(24, QChar(u'б')) + QString(12, QChar(u'в'));
        Json first = Json::object();
        first["id"] = "ev1";
        first["choices"] = Json::array({ Json::object({ { "delta",
            Json::object({ { "content", json::toStd(sixty) },
                { "function_call", Json::object({ { "name", "read_chapter" }, { "arguments", Json::object({ { "chapterId", "ch1" } }) } }) },
                { "functions_state_id", "state-42" } }) },
            { "finish_reason", "function_call" } }) });
        first["usage"] = Json::object({ { "prompt_tokens", 10 }, { "completion_tokens", 2 }, { "total_tokens", 12 } });
        rig.chats = { FakeResponse::events({ eventText(first), "[DONE]" }),
            FakeResponse::events({ R"({"choices":[{"delta":{"content":"Готово."},"finish_reason":"stop"}]})" }) };
        auto read = std::make_shared<FakeTool>("read_chapter", ToolRisk::readOnly);
        read->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(JsonValue(Json("Текст главы")));
        };
        // `timed` is declared before `chat` and so destroyed after it, as the wrapped agents'
        // pointer back to it requires.
        const auto timed = std::make_shared<TimedAdapter>(rig.adapter("key"));
        auto chat = rig.chat(timed, { read });

        QStringList pieces;
        // `changed` tells only that something is different, and the last event may be the same
        // piece as before. Counting the text events and comparing with the pieces already kept
        // adds a piece once, however often the signal comes.
        connect(&chat->run(), &AgentRunController::changed, this, [&] {
            const auto &events = chat->run().events();
            if (events.isEmpty())
                return;
            if (const auto *delta = std::get_if<AgentTextDelta>(&events.last());
                delta && pieces.size() < events.size()) {
                int deltas = 0;
                for (const AgentEvent &e : events)
                    deltas += std::holds_alternative<AgentTextDelta>(e);
                if (deltas > pieces.size())
                    pieces.append(delta->text);
            }
        });
        chat->send("Прочитай главу");
        QVERIFY(chatSettled(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        // Only the first three are compared, since the second answer's "Готово." is text too and
        // may follow them.
        QCOMPARE(pieces.mid(0, 3), (QStringList { QString(24, QChar(u'а')), QString(24, QChar(u'б')), QString(12, QChar(u'в')) }));
        // Two pauses of 18 ms between the first piece and the third.
        const QList<qint64> &at = timed->pieceNanoseconds;
        QVERIFY(at.size() >= 3);
        QVERIFY2(at.at(2) - at.at(0) >= 36'000'000, qPrintable(QString::number(at.at(2) - at.at(0))));
        QCOMPARE(read->calls.size(), 1);
        // Only the first answer carries usage, so the run's total stays at its 10 and 2.
        QCOMPARE(*chat->run().usage(), AgentRunUsage(10, 2, 0, 0));

        QCOMPARE(rig.oauthCalls, 1);
        // Request 0 fetched the token, 1 is the first chat request and 2 the one carrying the
        // tool's result. A single token serves both chat requests.
        const Json firstBody = Json::parse(rig.server.requests.at(1).body.constData());
        QVERIFY(firstBody["functions"][0]["name"] == Json("read_chapter"));
        QVERIFY(firstBody["function_call"] == Json("auto"));
        QCOMPARE(rig.server.requests.at(1).headers.value("authorization"), QByteArray("Bearer tok-1"));
        const Json second = Json::parse(rig.server.requests.at(2).body.constData());
        const Json &messages = second["messages"];
        // Index 0 is the system text and 1 the user's, so the model's call is 2 and the tool's
        // result 3. The arguments go back as an object, not as text, and the result is quoted as
        // in functionResults.
        QVERIFY(messages[2]["role"] == Json("assistant"));
        QVERIFY(messages[2]["functions_state_id"] == Json("state-42"));
        QVERIFY(messages[2]["function_call"]["arguments"] == Json::object({ { "chapterId", "ch1" } }));
        QVERIFY(messages[3]["role"] == Json("function"));
        QVERIFY(messages[3]["name"] == Json("read_chapter"));
        QVERIFY(messages[3]["content"] == Json("\"Текст главы\""));
        const auto &activity = chat->run().toolActivities().at(0);
        QCOMPARE(activity.call.id(), QStringLiteral("state-42"));
    }

    // A 401 from the chat is retried once with a fresh token.
    void anExpiredTokenIsRenewedOnce()
    {
        GigaRig rig;
        // The second stream has neither a finish reason nor a [DONE], and the run must still
        // complete when it ends.
        rig.chats = { FakeResponse::json(401, R"({"message":"Token has expired"})"),
            FakeResponse::events({ R"({"choices":[{"delta":{"content":"Привет!"}}]})" }) };
        auto chat = rig.chat(rig.adapter("key"));
        chat->send("Привет");
        QVERIFY(chatSettled(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        QCOMPARE(rig.oauthCalls, 2);
        // The order is token, chat with 401, token, chat again, so the retry is request 3 and must
        // carry the second token.
        QCOMPARE(rig.server.requests.at(3).headers.value("authorization"), QByteArray("Bearer tok-2"));

        GigaRig twice;
        twice.chats = { FakeResponse::json(401, "{}"), FakeResponse::json(401, "{}") };
        auto failing = twice.chat(twice.adapter("key"));
        failing->send("Привет");
        QVERIFY(chatSettled(*failing));
        // A third try would have met the empty queue and its 500. An error of 401 thus shows that
        // the adapter gave up after one renewal. With no message in the body, the text ends at the
        // status.
        QCOMPARE(failing->run().error()->message(), QStringLiteral("GigaChat вернул ошибку 401."));
        QCOMPARE(failing->run().error()->httpStatus(), 401);
    }

    // A redirect of the token or of the chat request to another host is refused; run after run,
    // the refusal ends the run with a plain failure and never the program.
    void redirectsElsewhereAreRefused_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("expected");
        const QString refused = QStringLiteral(
            "Сервер модели перенаправил запрос на другой адрес; запрос остановлен, ключ не отправлен.");
        QTest::newRow("token") << QByteArray("/api/v2/oauth")
                               << QStringLiteral(
                                      "Не удалось получить токен GigaChat: сервер модели "
                                      "перенаправил запрос на другой адрес; запрос "
                                      "остановлен, ключ не отправлен.");
        QTest::newRow("chat") << QByteArray("/api/v1/chat/completions") << refused;
    }
    void redirectsElsewhereAreRefused()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, expected);
        GigaRig rig;
        FakeModelServer elsewhere;
        elsewhere.handler = [](const FakeRequest &) { return FakeResponse::json(200, "{}"); };
        // The other name for the same machine makes this a different host that can still be
        // reached, so a redirect that was followed would be recorded by `elsewhere`.
        const QByteArray target = elsewhere.url(QString::fromLatin1(path)).toString().replace("127.0.0.1", "localhost").toUtf8();
        // A copy taken before the handler is replaced; the new one passes on every path but the
        // one under test. In the chat row the token is therefore fetched as usual.
        const auto usual = rig.server.handler;
        rig.server.handler = [&](const FakeRequest &request) {
            if (request.path != path)
                return usual(request);
            // A 307 keeps method and body, so following it would post the same request again at
            // the new address.
            FakeResponse redirect = FakeResponse::json(307, "{}");
            redirect.headers = { { "Location", target } };
            return redirect;
        };
        auto chat = rig.chat(rig.adapter("key"));
        for (int attempt = 0; attempt < 12; ++attempt) {
            chat->send("Привет");
            QVERIFY(chatSettled(*chat));
            QCOMPARE(chat->run().status(), AgentRunStatus::failed);
            QCOMPARE(chat->run().error()->message(), expected);
        }
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void chatErrors()
    {
        GigaRig rig;
        // The server echoes both secrets: tok-1 is the token the rig hands out first, and
        // secret-key the key given to the adapter.
        rig.chats = { FakeResponse::json(402, R"({"message":"Payment Required for tok-1, key secret-key"})") };
        auto chat = rig.chat(rig.adapter("secret-key"));
        chat->send("Привет");
        QVERIFY(chatSettled(*chat));
        // Neither the key nor the token reaches the author's screen.
        QCOMPARE(chat->run().error()->message(),
            QStringLiteral("GigaChat вернул ошибку 402: Payment Required for ***, key ***."));
        // The run's error keeps the server's masked wording, while the text for the screen is
        // chosen by the kind of error and leaves that wording out.
        QCOMPARE(agentErrorText(chat->run().error()),
            QStringLiteral("На счёте провайдера модели закончились средства."));
    }

    // TLS with the configured root: trusted for these requests; a server the root did not sign,
    // or no root at all, is refused with a message that names the setting.
    void trustComesFromTheConfiguredRoot_data()
    {
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the signing root") << tlsFile("test-ca.pem") << true;
        QTest::newRow("another root") << tlsFile("other-ca.pem") << false;
        QTest::newRow("no root") << QString() << false;
    }
    void trustComesFromTheConfiguredRoot()
    {
        QFETCH(QString, caFile);
        QFETCH(bool, trusted);
        auto *tls = new QSslServer;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate::fromPath(tlsFile("server.pem")).value(0));
        QFile keyFile(tlsFile("server.key"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        // Concerns the server's side only: it asks the client for no certificate. Whether the
        // client accepts the server is what the rows vary.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        // The certificate and key must be in place before the first connection, whose handshake
        // uses them.
        tls->setSslConfiguration(configuration);
        GigaRig rig(tls);
        rig.chats = { FakeResponse::events({ R"({"choices":[{"delta":{"content":"Привет!"}}]})" }) };
        auto chat = rig.chat(rig.adapter("key", caFile));
        chat->send("Привет");
        QVERIFY(chatSettled(*chat));
        if (trusted) {
            QCOMPARE(chat->run().status(), AgentRunStatus::completed);
            QCOMPARE(chat->messages().last().text(), QStringLiteral("Привет!"));
        } else {
            QCOMPARE(chat->run().status(), AgentRunStatus::failed);
            // The failure text has to name the setting, so that a user without the right root
            // learns where to give it.
            QVERIFY2(chat->run().error()->toString().contains(QLatin1String(kGigaChatCaSetting)),
                qPrintable(chat->run().error()->toString()));
            // The handshake fails before any HTTP is sent, so not even the token request, which
            // carries the key, arrives.
            QVERIFY(rig.server.requests.isEmpty());
        }
    }
};

// Registers the class with the test runner. The moc include after it is needed because a Q_OBJECT
// class defined in a .cpp file has its generated code compiled into that same file.
MORVANE_TEST(TestGigaChatProvider)
#include "tst_gigachat_provider.moc"
