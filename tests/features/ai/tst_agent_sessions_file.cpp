/*
 * Checks the file format of saved agent sessions: encode turns a store state into JSON bytes and
 * decode turns them back. Three levels of strictness are covered. A well-formed state must survive
 * the round trip unchanged, a file whose overall shape is wrong must throw, and damage inside
 * single entries must cost no more than those entries or fields. The state comes from sample,
 * while fileWith and session splice raw JSON so that damage can be written by hand.
 */
#include "agent_test_doubles.h"

#include "features/ai/infrastructure/agent_sessions_file.h"
#include "support/test_registry.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// Covers each message form (plain, question, correction) and each history part (text, call,
// result). The result for c2 has no matching call, is a bare string and is marked as an error, and
// must still come back as it was. The older session has neither messages nor history.
AgentSessionStoreState sample()
{
    QList<AiContentPart> call;
    call.append(AiTextPart("Смотрю главу"));
    call.append(AiToolCallPart("c1", "read_chapter", argumentsOf(R"({"chapterId":"ch1","from":2.0})")));
    QList<AiContentPart> result;
    result.append(AiToolResultPart("c1", argumentsOf(R"({"text":"Было утро."})")));
    result.append(AiToolResultPart("c2", JsonValue(Json("обрезано")), true));
    const AgentSession session(QStringLiteral("session-1765620245123456"), QStringLiteral("Пролог"),
        UtcTime::fromMicroseconds(1765620245123456),
        { AgentChatMessage(AgentChatRole::user, "Перепиши пролог"),
            AgentChatMessage::ofQuestion(AgentChatQuestionRecord(
                AgentQuestion("Какой тон?", { AgentQuestionOption("Мягкий", "спокойнее"), AgentQuestionOption("Резкий") }, true),
                "Мягкий")),
            AgentChatMessage::ofCorrection(AgentChatCorrection("edit-1", "append", "", "Новый абзац", "нужен", true)),
            AgentChatMessage(AgentChatRole::assistant, "Готово") },
        { AiMessage::text(AiRole::user, "Перепиши пролог"),
            AiMessage(AiRole::assistant, call, argumentsOf(R"({"model":"x"})")),
            AiMessage(AiRole::tool, result) });
    const AgentSession older(QStringLiteral("session-1"), QStringLiteral("Старый"), UtcTime::fromMicroseconds(1000));
    return AgentSessionStoreState { { session, older }, QStringLiteral("session-1765620245123456") };
}

// Both arguments are raw JSON, so a string id must bring its own quotes.
QByteArray fileWith(const QByteArray &sessions, const QByteArray &active = "null")
{
    return R"({"schemaVersion":1,"activeSessionId":)" + active + R"(,"sessions":)" + sessions + "}";
}

// extra follows the three regular fields, so it can add fields or repeat one with another value.
QByteArray session(const QByteArray &id, const QByteArray &extra = {})
{
    return R"({"id":")" + id + R"(","title":"T","createdAt":"2026-03-01T09:15:42.137Z")" + extra + "}";
}

} // namespace

class TestAgentSessionsFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        const AgentSessionStoreState state = sample();
        const QByteArray text = agent_sessions_file::encode(state);
        QCOMPARE(agent_sessions_file::decode(text), state);
        // The layout is part of the format: fixed key order, two-space indent and one newline at
        // the end.
        QVERIFY(text.startsWith("{\n  \"schemaVersion\": 1,\n  \"activeSessionId\": \"session-1765620245123456\",\n  \"sessions\": [\n    {\n      \"id\""));
        // The same instant as 1765620245123456 microseconds in sample; none of the six fractional
        // digits may be lost.
        QVERIFY(text.contains("\"createdAt\": \"2025-12-13T10:04:05.123456Z\""));
        // The number must stay a floating-point one and not be shortened to 2.
        QVERIFY(text.contains("\"from\": 2.0"));
        QVERIFY(text.contains("Перепиши пролог"));
        QVERIFY(text.endsWith("}\n"));
        QCOMPARE(agent_sessions_file::encode(AgentSessionStoreState {}),
            QByteArray("{\n  \"schemaVersion\": 1,\n  \"activeSessionId\": null,\n  \"sessions\": []\n}\n"));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"sessions\": [");
        // After 300 bytes the objects and arrays are still open, as after an interrupted write.
        QTest::newRow("cut short") << agent_sessions_file::encode(sample()).left(300);
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("sessions an object") << fileWith("{}", "\"s\"");
        QTest::newRow("no sessions") << QByteArray(R"({"schemaVersion":1})");
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(MorvaneException, agent_sessions_file::decode(bytes));
    }

    // Damaged entries go, the rest stays; a field of the wrong type falls back to its default.
    void tolerantEntries()
    {
        // Session b repeats createdAt, and the later, unreadable value counts. Sessions b, c and d
        // and the bare 7 are dropped, so a wrong type in a session's title or date is not replaced
        // by a default. Only a and e remain.
        const QByteArray bytes = fileWith("[" + session("a") + ",7," + session("b", R"(,"createdAt":"yesterday")")
                + "," + session("c", R"(,"title":5)") + "," + session("d", R"(,"createdAt":5)") + ","
                + session("e",
                    R"(,"messages":[{"role":"assistant","text":"x","correction":{"editId":"e1","kind":3,"isAppend":"true"},"question":{"question":"q","answer":"a"}},)"
                    R"({"role":"assistant","text":"без ответа","question":{"question":"q"}},)"
                    R"({"role":"user","text":7},"junk",{"role":"system","text":"s"}],)"
                    R"("history":[{"role":"developer","parts":[]},{"role":"user","parts":"x"},)"
                    R"({"role":"user","metadata":[],"parts":[{"kind":"image"},{"kind":"text","text":"t"},{"kind":"call","id":"c","toolName":"n","arguments":[]},{"kind":"result","callId":"c","result":null}]}])")
                + "]",
            "42");
        const AgentSessionStoreState state = agent_sessions_file::decode(bytes);
        // The active id 42 is no string and is read as no active session.
        QVERIFY(!state.activeSessionId);
        QCOMPARE(state.sessions.size(), 2);
        QCOMPARE(state.sessions.at(0).id(), QStringLiteral("a"));
        const AgentSession &e = state.sessions.at(1);
        // Of five messages only "junk" is dropped. The numeric kind becomes replace, the string
        // "true" does not count as a true flag, a question without an answer leaves a plain
        // message, a numeric text becomes empty, and the role system is read as assistant.
        QCOMPARE(e.messages().size(), 4);
        QCOMPARE(*e.messages().at(0).correction(), AgentChatCorrection("e1", "replace", "", "", "", false));
        QCOMPARE(e.messages().at(1), AgentChatMessage(AgentChatRole::assistant, "без ответа"));
        QCOMPARE(e.messages().at(2), AgentChatMessage(AgentChatRole::user, ""));
        QCOMPARE(e.messages().at(3), AgentChatMessage(AgentChatRole::assistant, "s"));
        // History is stricter: of three messages one stays. Of its four parts the image and the
        // call whose arguments are an array are dropped, while a null result is a valid value and
        // is kept.
        QCOMPARE(e.history().size(), 1);
        QCOMPARE(e.history().at(0).parts().size(), 2);
        QCOMPARE(e.history().at(0).plainText(), QStringLiteral("t"));
        QVERIFY(std::holds_alternative<AiToolResultPart>(e.history().at(0).parts().at(1)));
        QCOMPARE(e.history().at(0).metadata(), JsonValue::emptyObject());
    }
};

MORVANE_TEST(TestAgentSessionsFile)
#include "tst_agent_sessions_file.moc"
