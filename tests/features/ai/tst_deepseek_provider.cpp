/*
 * Checks the DeepSeek adapter from end to end: a chat controller talks to a fake HTTP server, and
 * the tests compare the JSON that was sent, the state of the run and the messages the writer sees.
 * The rig holds the server, the chat store and two fake tools, and builds the controller on
 * request. A test first queues replies or sets a handler, then makes the controller, sends a
 * message and waits for the run to stop before it looks at the recorded requests. Replies are used
 * in the order of the requests, so a run with tool calls needs one reply for every turn of the
 * model.
 */
#include "agent_test_doubles.h"
#include "support/fake_model_server.h"

#include "core/model/project_json.h"
#include "features/ai/infrastructure/deepseek_provider.h"
#include "features/ai/presentation/agent_labels.h"
#include "support/future_wait.h"
#include "support/manual_alarm_clock.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// The 401 row of statusErrors_data writes this same text into the server's message and expects
// three asterisks in its place, so a change here must be made there too.
const QString kKey = QStringLiteral("sk-test-secret-key");

// A body that is not valid JSON makes parse throw, so it ends the test at once instead of giving
// an empty value to compare.
Json bodyOf(const FakeRequest &request)
{
    return Json::parse(request.body.constData());
}

// Declare the rig before the controller made from it: locals are destroyed in reverse order, and
// the server has to outlive the chat that talks to it.
struct DeepSeekRig
{
    FakeModelServer server;
    ChatRig chat;
    // The rig keeps its own pointer to the tool beside the one in the registry, so a test can look
    // at the recorded calls after the run.
    std::shared_ptr<FakeTool> read = std::make_shared<FakeTool>("read_chapter", ToolRisk::readOnly,
        R"({"type":"object","properties":{"chapterId":{"type":"string"}},"required":["chapterId"]})");
    std::shared_ptr<FakeTool> propose = std::make_shared<FakeTool>("propose_edit", ToolRisk::readOnly);

    // Three minutes, far longer than these tests take; the silence test puts 300 ms here instead.
    std::chrono::milliseconds timeout { 180000 };
    // Keeps the time of the model's silence when set.
    AlarmClock *clock = nullptr;

    // The timeout and the clock are handed to the runtime during this call, so a test sets both
    // fields first; a later change does not reach a controller already made.
    std::unique_ptr<AgentChatController> make(bool thinking = true, const QString &key = kKey)
    {
        // Both tools return a finished future, so a tool step adds no waiting of its own to the
        // run.
        read->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(argumentsOf(R"({"text":"Было утро. Он ушёл."})"));
        };
        // The id given here is the one the first test finds again in the chat's correction; the
        // fake itself changes no text.
        propose->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(argumentsOf(R"({"editId":"edit-7"})"));
        };
        // The address stops at /v1. The first test sees the request arrive at
        // /v1/chat/completions, so the adapter adds the rest.
        auto runtime = std::make_shared<AgenticAiRuntime>(QList<std::shared_ptr<AgenticProviderAdapter>> {
            std::make_shared<DeepSeekAgenticAdapter>(DeepSeekRuntimeConfiguration { key, thinking },
                server.url("/v1")) });
        runtime->setResponseTimeout(timeout);
        runtime->setSilenceClock(clock);
        AgentChatDependencies deps {
            runtime,
            ModelDescriptor("deepseek", "deepseek-v4-pro", "DeepSeek V4 Pro", {}, 1000000),
            [](const BookContextRequest &) {
                // The book context is always this one system message, which fixes the positions in
                // a request: system at 0 and the first user text at 1.
                return QtFuture::makeReadyFuture(
                    BookContextPlan(AiMessage::text(AiRole::system, "SYSTEM"), QString()));
            },
            [] { return std::optional<BookContextChapter>(); },
            MorvaneToolRegistry({ read, propose }), {}, {}, {}, chat.store, {} };
        return std::make_unique<AgentChatController>(std::move(deps));
    }
};

// A streamed fragment of a tool call; built here because its arguments are JSON inside JSON.
QByteArray toolDelta(const char *id, const char *name, const char *arguments)
{
    Json function = Json::object();
    // The first fragment of a call carries the id and the name; a later one passes null for both
    // and gets neither key, so the adapter has to recognise the call by its index.
    if (name)
        function["name"] = name;
    // Stored as a string, so dump() escapes the inner quotes and even half an object makes a valid
    // event.
    function["arguments"] = arguments;
    Json call = Json::object();
    // The index is fixed at 0, so fragments placed in one reply continue the same call.
    call["index"] = 0;
    if (id)
        call["id"] = id;
    call["function"] = function;
    Json event = Json::object();
    event["choices"] = Json::array({ Json::object({ { "delta", Json::object({ { "tool_calls", Json::array({ call }) } }) } }) });
    return QByteArray::fromStdString(event.dump());
}

// True as soon as the run has stopped, completed or failed alike, so the status needs its own
// check. Call it after send(): a chat that has not started is not running either.
bool deepseekSettled(const AgentChatController &chat)
{
    return morvane::test::waitUntil([&] { return !chat.isRunning(); });
}

} // namespace

class TestDeepSeekProvider : public QObject
{
    Q_OBJECT

private slots:
    // The model reads a chapter through a tool, proposes an edit and answers; reasoning of the
    // first turn goes back with the second request only.
    void aWholeTurnAgainstTheServer()
    {
        DeepSeekRig rig;
        // The first two replies end in a tool call, so the run asks again; the third has text
        // alone and ends it. The arguments of call_1 are cut in the middle of a key, and neither
        // half can be parsed before they are joined.
        rig.server.responses = {
            FakeResponse::events({ R"({"choices":[{"delta":{"reasoning_content":"Надо прочитать"}}]})",
                toolDelta("call_1", "read_chapter", "{\"chap"),
                toolDelta(nullptr, nullptr, "terId\":\"ch1\"}"),
                R"({"choices":[],"usage":{"prompt_tokens":100,"completion_tokens":10,"prompt_cache_hit_tokens":60,"prompt_cache_miss_tokens":40}})",
                "[DONE]" }),
            FakeResponse::events({ R"({"choices":[{"delta":{"content":"Предлагаю правку."}}]})",
                toolDelta("call_2", "propose_edit",
                    "{\"anchorQuote\":\"Он ушёл.\",\"replacement\":\"Он тихо ушёл.\"}") }),
        };
        // Its usage of 50 prompt, 5 completion, 0 cached and 50 uncached tokens is added to the
        // 100, 10, 60 and 40 of the first reply, which gives the 150, 15, 60 and 90 checked below.
        // The second reply reports none.
        FakeResponse last;
        // Written as raw chunks to choose where they break. The bytes d1 and 82 are the two halves
        // of one Cyrillic letter, so decoding chunk by chunk would spoil it. The second event ends
        // in CRLF pairs, and the third has neither a line break nor a [DONE] after it.
        last.chunks = { "data: {\"choices\":[{\"delta\":{\"content\":\"Готово: \"}}]}\n\n",
            "data: {\"choices\":[{\"delta\":{\"content\":\"ч\xd1", "\x82\xd0\xbe \xd0\xb8\xd0\xb7\xd0\xbc\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xbb.\"}}]}\r\n\r\n",
            "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":50,\"completion_tokens\":5,\"prompt_cache_hit_tokens\":0,\"prompt_cache_miss_tokens\":50}}" };
        // The pause helps the chunks arrive one at a time; joined in a single read, they would no
        // longer test the split letter.
        last.chunkDelayMs = 5;
        rig.server.responses.append(last);

        auto chat = rig.make();
        chat->send("Поправь последнюю фразу первой главы");
        QVERIFY(deepseekSettled(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        QCOMPARE(rig.server.requests.size(), 3);

        const FakeRequest &first = rig.server.requests.at(0);
        QCOMPARE(first.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(first.headers.value("authorization"), "Bearer " + kKey.toUtf8());
        const Json body = bodyOf(first);
        QVERIFY(body["model"] == Json("deepseek-v4-pro"));
        QVERIFY(body["thinking"] == Json::parse(R"({"type":"enabled"})"));
        QVERIFY(body["stream"] == Json(true));
        QVERIFY(body["tools"][0]["function"]["name"] == Json("read_chapter"));
        // System and user text. The next request adds the assistant's call at 2 and the tool's
        // answer at 3, the positions used below.
        QCOMPARE(body["messages"].size(), std::size_t(2));

        const Json second = bodyOf(rig.server.requests.at(1));
        const Json &messages = second["messages"];
        QVERIFY(messages[2]["role"] == Json("assistant"));
        // The two fragments come back as one string. The arguments stay JSON text inside the
        // message and are not sent as an object.
        QVERIFY(messages[2]["tool_calls"][0]["function"]["arguments"] == Json(R"({"chapterId":"ch1"})"));
        QVERIFY(messages[2]["reasoning_content"] == Json("Надо прочитать"));
        QVERIFY(messages[3]["role"] == Json("tool"));
        QVERIFY(messages[3]["tool_call_id"] == Json("call_1"));
        QVERIFY(messages[3]["content"] == Json(R"({"text":"Было утро. Он ушёл."})"));
        // The second reply had no reasoning: nothing is carried into the third request.
        const Json third = bodyOf(rig.server.requests.at(2));
        for (const Json &message : third["messages"])
            QVERIFY(!message.contains("reasoning_content"));

        QCOMPARE(chat->messages().size(), 3);
        // The id comes from the tool's result and the replacement from the arguments of the
        // model's call, so this message needs both.
        QCOMPARE(chat->messages().at(1).correction()->editId(), QStringLiteral("edit-7"));
        QCOMPARE(chat->messages().at(1).correction()->replacement(), QStringLiteral("Он тихо ушёл."));
        // Visible text of the second and third replies is gathered in one message, with a blank
        // line between the turns.
        QCOMPARE(chat->messages().at(2).text(), QStringLiteral("Предлагаю правку.\n\nГотово: что изменил."));
        // The usage of the last line, which had no line break, still counted.
        QCOMPARE(*chat->run().usage(), AgentRunUsage(150, 15, 60, 90));
        // The reasoning text is in none of the answer compared above; the run records it as a
        // pulse.
        QVERIFY(std::any_of(chat->run().events().begin(), chat->run().events().end(),
            [](const AgentEvent &e) { return std::holds_alternative<AgentThinkingPulse>(e); }));
    }

    // Long reasoning with no visible text is the model at work, not silence: reasoning that goes
    // on for three times the silence allowed, each piece sent after two thirds of it, ends in the
    // answer. A model that says nothing more after its first words is given up once that silence
    // has passed. The test keeps the silence's clock: a busy machine that holds the window thread
    // back between two pieces does not make the model silent.
    void reasoningKeepsTheRunAlive()
    {
        // Measured on the manual clock, so it costs no real waiting. It divides by three, which
        // makes two thirds exactly 200 ms.
        constexpr std::chrono::milliseconds kSilence(300);
        const QByteArray reasoning
            = "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"хм\"}}]}\n\n";
        // Declared ahead of the rig and the controller, because the runtime keeps its address
        // until it is destroyed.
        test::ManualClock clock;
        DeepSeekRig rig;
        rig.timeout = kSilence;
        rig.clock = &clock;
        FakeResponse thinking;
        thinking.chunks = { reasoning };
        // With a feed the reply stays open after its listed chunks, and the test decides what
        // follows and when the stream ends.
        thinking.feed = std::make_shared<FakeStreamFeed>();
        // The list takes a copy of the reply, but the feed is shared, so writing through the local
        // variable still reaches the server's stream.
        rig.server.responses = { thinking };
        auto chat = rig.make();
        qsizetype eventsSeen = 0;
        int pulsesTaken = 0;
        bool answered = false;
        // Each pulse triggers the next piece. Counted from 0, the clock goes to 200, 400, 600, 800
        // and 1000; at 1000 it is past 3 * 300 = 900, so the answer is sent instead. Changes that
        // bring no new pulse are passed over, and eventsSeen keeps old pulses from being counted
        // again.
        QObject::connect(&chat->run(), &AgentRunController::changed, thinking.feed.get(), [&] {
            const QList<AgentEvent> &events = chat->run().events();
            bool pulsed = false;
            for (; eventsSeen < events.size(); ++eventsSeen)
                pulsed
                    = pulsed || std::holds_alternative<AgentThinkingPulse>(events.at(eventsSeen));
            if (!pulsed || answered)
                return;
            ++pulsesTaken;
            if (clock.now() < 3 * kSilence) {
                // The clock moves before the piece is written, so 200 of the 300 ms allowed have
                // passed when it arrives. If a piece did not start the wait afresh, the second
                // step would reach 400 ms and end the run.
                clock.advance(kSilence * 2 / 3);
                thinking.feed->write(reasoning);
                return;
            }
            // Set before the writes, so that a change they cause cannot send the answer a second
            // time.
            answered = true;
            thinking.feed->write("data: {\"choices\":[{\"delta\":{\"content\":\"Ответ\"}}]}\n\n");
            thinking.feed->end();
        });
        chat->send("Подумай как следует");
        QVERIFY(deepseekSettled(*chat));
        QVERIFY(answered);
        // More than one pulse shows that the loop of pieces really went round and the answer did
        // not follow the first one.
        QVERIFY(pulsesTaken > 1);
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        QCOMPARE(chat->messages().last().text(), QStringLiteral("Ответ"));

        test::ManualClock silence;
        DeepSeekRig silent;
        silent.timeout = kSilence;
        silent.clock = &silence;
        FakeResponse stalled;
        stalled.chunks = { "data: {\"choices\":[{\"delta\":{\"content\":\"Нач\"}}]}\n\n" };
        // Never written to: the model falls silent for good.
        stalled.feed = std::make_shared<FakeStreamFeed>();
        silent.server.responses = { stalled };
        auto quiet = silent.make();
        quiet->send("Ответь");
        // The clock must not move until the first words have arrived; otherwise the time would
        // count against the wait for the reply and not against the silence after it.
        QVERIFY(test::waitUntil([&] {
            for (const AgentEvent &event : quiet->run().events()) {
                if (std::holds_alternative<AgentTextDelta>(event))
                    return true;
            }
            return false;
        }));
        // At 299 ms the run must still be alive, and one millisecond more ends it, so the limit is
        // reached at exactly 300.
        silence.advance(kSilence - std::chrono::milliseconds(1));
        QVERIFY(quiet->isRunning());
        silence.advance(std::chrono::milliseconds(1));
        QVERIFY(deepseekSettled(*quiet));
        QVERIFY(quiet->run().error());
        QCOMPARE(quiet->run().error()->message(), QStringLiteral("Модель не ответила"));
        // What was written before the model fell silent stays in the chat although the run failed.
        QCOMPARE(quiet->messages().last().text(), QStringLiteral("Нач"));
    }

    void thinkingOffIsSaid()
    {
        DeepSeekRig rig;
        rig.server.responses = { FakeResponse::events({ R"({"choices":[{"delta":{"content":"Привет!"}}]})" }) };
        auto chat = rig.make(false);
        chat->send("Привет");
        QVERIFY(deepseekSettled(*chat));
        // Switched off, thinking is sent as an explicit value and not left out of the request.
        QVERIFY(bodyOf(rig.server.requests.at(0))["thinking"] == Json::parse(R"({"type":"disabled"})"));
        // The rig registers both tools here as well, yet the request has no tools key at all, not
        // even an empty array.
        QVERIFY(!bodyOf(rig.server.requests.at(0)).contains("tools"));
    }

    // Arguments that are not JSON are answered with an error that quotes them, and the run goes
    // on. The call stays in the conversation, but every later request, of this run and of the
    // next ones, carries it with arguments the provider can read.
    void brokenArgumentsAreAnsweredNotFatal()
    {
        DeepSeekRig rig;
        // The first run uses two replies, the broken call and the apology; the third belongs to
        // the second message. The arguments lack quotes around ch1 and the closing brace.
        rig.server.responses = {
            FakeResponse::events({ toolDelta("c", "read_chapter", "{\"chapterId\": ch1") }),
            FakeResponse::events({ R"({"choices":[{"delta":{"content":"Извините."}}]})" }),
            FakeResponse::events({ R"({"choices":[{"delta":{"content":"Слушаю."}}]})" }),
        };
        auto chat = rig.make();
        chat->send("Прочитай главу");
        QVERIFY(deepseekSettled(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        // The call is answered without running the tool.
        QVERIFY(rig.read->calls.isEmpty());
        chat->send("Продолжим");
        QVERIFY(deepseekSettled(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        QCOMPARE(rig.server.requests.size(), 3);

        const Json second = bodyOf(rig.server.requests.at(1));
        // The tool's answer is JSON inside a string, so it takes a second parse to reach the
        // error.
        const Json answer = Json::parse(second["messages"][3]["content"].get<std::string>());
        QCOMPARE(json::toQString(answer["error"].get<std::string>()),
            QStringLiteral("Аргументы вызова «read_chapter» не являются JSON-объектом, вызов не "
                           "выполнен. Получено: {\"chapterId\": ch1"));
        // Request 1 continues the same run and request 2 belongs to the next one; both repeat the
        // broken call from the history.
        for (const int request : { 1, 2 }) {
            const Json body = bodyOf(rig.server.requests.at(request));
            int calls = 0;
            for (const Json &message : body["messages"]) {
                if (!message.contains("tool_calls"))
                    continue;
                const Json arguments = message["tool_calls"][0]["function"]["arguments"];
                QVERIFY(arguments.is_string());
                // With exceptions turned off, bad text gives a discarded value that is not an
                // object, so the check fails instead of throwing.
                QVERIFY(Json::parse(arguments.get<std::string>(), nullptr, false).is_object());
                ++calls;
            }
            // Without the count the loop would also pass if the call had vanished from the
            // conversation.
            QCOMPARE(calls, 1);
        }
    }

    void statusErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The provider's own words are quoted after the status code, but a key that appears in
        // them is masked.
        QTest::newRow("401") << 401 << QByteArray(R"({"error":{"message":"Authentication Fails, key sk-test-secret-key"}})")
                             << "HttpException: Сервер модели ответил кодом 401: Authentication Fails, key ***.";
        QTest::newRow("402") << 402 << QByteArray(R"({"error":{"message":"Insufficient Balance"}})")
                             << "HttpException: Сервер модели ответил кодом 402: Insufficient Balance.";
        // A body that is not JSON is not quoted; the code stands alone.
        QTest::newRow("429 not JSON") << 429 << QByteArray("slow down")
                                      << "HttpException: Сервер модели ответил кодом 429.";
    }
    void statusErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        DeepSeekRig rig;
        rig.server.responses = { FakeResponse::json(status, body) };
        auto chat = rig.make();
        chat->send("Помоги");
        QVERIFY(deepseekSettled(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::failed);
        QCOMPARE(chat->run().error()->toString(), expected);
    }

    // A redirect to another host is not followed, so the key never reaches it. However the
    // refusal and the end of the run fall together, the run ends with a plain failure: run after
    // run against the same server, none of them may take the program down.
    void redirectsElsewhereAreRefused_data()
    {
        QTest::addColumn<int>("status");
        // By the HTTP standard 303 turns a POST into a GET, 301 and 302 may do so, and 307 and 308
        // repeat the POST with its body. All five must be refused alike.
        for (const int status : { 301, 302, 303, 307, 308 })
            QTest::newRow(QByteArray::number(status).constData()) << status;
    }
    void redirectsElsewhereAreRefused()
    {
        QFETCH(int, status);
        DeepSeekRig rig;
        FakeModelServer elsewhere;
        // This server would answer normally, so a redirect that was followed would show up in its
        // recorded requests.
        elsewhere.handler = [](const FakeRequest &) { return FakeResponse::events({}); };
        const QByteArray target = elsewhere.url("/v1/chat/completions").toString().replace("127.0.0.1", "localhost").toUtf8();
        rig.server.handler = [&](const FakeRequest &) {
            FakeResponse redirect = FakeResponse::json(status, "{}");
            redirect.headers = { { "Location", target } };
            return redirect;
        };
        auto chat = rig.make();
        // One controller serves all the attempts, so anything a refused run leaves behind meets
        // the next one.
        for (int attempt = 0; attempt < 12; ++attempt) {
            chat->send("Помоги");
            QVERIFY(deepseekSettled(*chat));
            QCOMPARE(chat->run().status(), AgentRunStatus::failed);
            QCOMPARE(chat->run().error()->message(),
                QStringLiteral("Сервер модели перенаправил запрос на другой адрес; запрос остановлен, "
                               "ключ не отправлен."));
        }
        // Twelve runs, twelve requests: a refused redirect is not retried.
        QCOMPARE(rig.server.requests.size(), 12);
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void aMissingKeyFailsTheRun()
    {
        DeepSeekRig rig;
        // Two spaces and not an empty string: a key of blanks counts as missing, and the run fails
        // before anything is sent.
        auto chat = rig.make(true, QStringLiteral("  "));
        chat->send("Помоги");
        QVERIFY(deepseekSettled(*chat));
        QCOMPARE(chat->run().error()->toString(),
            QStringLiteral("Не указан API-токен DeepSeek. Укажите его в настройках агента."));
        QVERIFY(rig.server.requests.isEmpty());
    }

    void aRefusedConnectionIsNamed()
    {
        DeepSeekRig rig;
        // Listening and closing at once yields a port number that was free a moment ago, so
        // connecting to it is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        // Built by hand because the rig's make() points the adapter at its own running server.
        AgentChatDependencies deps {
            std::make_shared<AgenticAiRuntime>(QList<std::shared_ptr<AgenticProviderAdapter>> {
                std::make_shared<DeepSeekAgenticAdapter>(DeepSeekRuntimeConfiguration { kKey, false },
                    QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port))) }),
            ModelDescriptor("deepseek", "m", "M", {}, 1000000),
            [](const BookContextRequest &) {
                return QtFuture::makeReadyFuture(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
            },
            {}, MorvaneToolRegistry(), {}, {}, {}, {}, {} };
        AgentChatController chat(std::move(deps));
        chat.send("Помоги");
        QVERIFY(deepseekSettled(chat));
        QCOMPARE(chat.run().error()->kind(), AgentFailureKind::connection);
        QCOMPARE(chat.run().error()->message(),
            QStringLiteral("Сервер модели не принимает соединение."));
        // The failure keeps the exact cause, while the label for the writer is a different text
        // that says the written part is kept.
        QCOMPARE(agentErrorText(chat.run().error()),
            QStringLiteral("Соединение с сервером модели оборвалось. Написанное сохранено — "
                           "попробуйте ещё раз."));
    }
};

// The moc include after this is needed because the Q_OBJECT class lives in a .cpp; without it the
// class's meta-object code would not be linked.
MORVANE_TEST(TestDeepSeekProvider)
#include "tst_deepseek_provider.moc"
