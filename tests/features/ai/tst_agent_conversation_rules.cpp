/*
 * Checks the rules that decide what of an agent conversation is kept, shown and sent on: which
 * messages are small talk, how a session is titled, how much history fits a model's window, how
 * long a tool result may be, and which corrections a run yields. The small builders at the top
 * make messages and tool activities; the tests pass them straight to the rule functions and
 * compare what comes back. A tool call and its result belong together by id, and several tests
 * turn on that pairing.
 */
#include "agent_test_doubles.h"

#include "core/model/project_json.h"
#include "features/ai/application/agent_conversation_rules.h"
#include "support/test_registry.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

AiMessage callMessage(const QString &id)
{
    QList<AiContentPart> parts;
    parts.append(AiToolCallPart(id, "read_chapter", JsonValue::emptyObject()));
    return AiMessage(AiRole::assistant, parts);
}

// The message is given the user role here, while the tests expect AiRole::tool to come back once
// sanitizedHistory or boundedForHistory has handled it.
AiMessage resultMessage(const QString &id, JsonValue result = JsonValue::emptyObject())
{
    QList<AiContentPart> parts;
    parts.append(AiToolResultPart(id, std::move(result)));
    return AiMessage(AiRole::user, parts);
}

// The length is in UTF-16 units; the costs worked out below count two of them to a token.
AiMessage text(AiRole role, qsizetype length)
{
    return AiMessage::text(role, QString(length, QLatin1Char('a')));
}

// Call and result share the id "c", which makes them a pair; isError marks the result as failed
// without changing its JSON.
AgentToolActivity finished(const QString &tool, const char *arguments, const char *result, bool isError = false)
{
    return AgentToolActivity { AiToolCallPart("c", tool, argumentsOf(arguments)), true,
        AiToolResultPart("c", argumentsOf(result), isError) };
}

} // namespace

class TestAgentConversationRules : public QObject
{
    Q_OBJECT

private slots:
    void lightConversations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("light");
        QTest::newRow("greeting") << "Привет!" << true;
        QTest::newRow("capitals and dots") << "  ПРИВЕТ...  " << true;
        QTest::newRow("inner blanks") << "добрый \t  вечер!!" << true;
        QTest::newRow("no-break space") << QString::fromUtf16(u"как\u00A0дела?") << true;
        QTest::newRow("thanks") << "Спасибо." << true;
        QTest::newRow("greeting with a request") << "Привет, помоги с главой" << false;
        QTest::newRow("empty") << "" << false;
    }
    void lightConversations()
    {
        QFETCH(QString, text);
        QFETCH(bool, light);
        QCOMPARE(isLightweightConversation(text), light);
    }

    void sessionTitles()
    {
        QCOMPARE(sessionTitleFrom("  Напиши   пролог  о море "), QStringLiteral("Напиши пролог о море"));
        QCOMPARE(sessionTitleFrom(QString(100, QChar(u'ж'))).size(), 42);
        // An emoji at the cut is not halved.
        const QString title = sessionTitleFrom(QString(41, QLatin1Char('a')) + QString::fromUtf16(u"\U0001F600 end"));
        // The 42-unit limit falls between the emoji's two surrogates, at places 41 and 42 counted
        // from zero, so the whole pair is left out and 41 letters remain.
        QCOMPARE(title.size(), 41);
    }

    // A call whose result never came (a cancelled run) is dropped before the next run, and a
    // message that held only that call disappears.
    void orphanToolPartsAreDropped()
    {
        QList<AiContentPart> mixed;
        mixed.append(AiTextPart("смотрю"));
        mixed.append(AiToolCallPart("lost", "list_pages", JsonValue::emptyObject()));
        const QList<AiMessage> history { AiMessage::text(AiRole::user, "q"), callMessage("ok"),
            resultMessage("ok"), AiMessage(AiRole::assistant, mixed), callMessage("lost2") };
        // Of five messages the last goes, since lost2 has no result and its message holds nothing
        // else; the mixed one stays with its text alone.
        const QList<AiMessage> kept = sanitizedHistory(history);
        QCOMPARE(kept.size(), 4);
        QCOMPARE(kept.at(2).role(), AiRole::tool);
        QCOMPARE(kept.at(3).parts().size(), 1);
        QCOMPARE(kept.at(3).plainText(), QStringLiteral("смотрю"));
    }

    void historyBudgets_data()
    {
        QTest::addColumn<qint64>("window");
        QTest::addColumn<qint64>("budget");
        QTest::newRow("128k") << qint64(128000) << qint64(16800);
        QTest::newRow("1M") << qint64(1000000) << qint64(16800);
        QTest::newRow("8192") << qint64(8192) << qint64(0);
        QTest::newRow("tiny") << qint64(100) << qint64(0);
    }
    void historyBudgets()
    {
        QFETCH(qint64, window);
        QFETCH(qint64, budget);
        QCOMPARE(historyBudget(window), budget);
    }

    // Whole turns from the newest back while they fit; the newest always goes, even alone too big.
    void historyWindowTakesWholeTurns()
    {
        // Turns of 1000 tokens (2000 characters) each, a user and an assistant message.
        QList<AiMessage> history;
        for (int turn = 0; turn < 20; ++turn) {
            history.append(text(AiRole::user, 1000));
            history.append(text(AiRole::assistant, 998));
        }
        // Each turn costs 500 + 4 + 499 + 4 = 1007; 16 turns fit 16800, 17 do not.
        QCOMPARE(historyWindow(history, 128000).size(), 32);
        // A budget of 0 still lets the newest turn through, both messages of it.
        QCOMPARE(historyWindow(history, 8192).size(), 2);
        QCOMPARE(historyWindow(history.mid(0, 4), 128000), history.mid(0, 4));

        // The last two messages cost 25004 each, far over 16800, yet go as the newest turn; the
        // ten-character message before them would cost only 9 and is still dropped.
        const QList<AiMessage> huge { text(AiRole::user, 10), text(AiRole::user, 50000),
            text(AiRole::assistant, 50000) };
        QCOMPARE(historyWindow(huge, 128000), huge.mid(1));
    }

    // A cut window keeps no tool part whose partner fell outside it.
    void aCutWindowIsSanitized()
    {
        // The first text alone costs 40000 / 2 + 4 = 20004, more than the window, so only the last
        // turn is taken; its result x has then lost its call and goes too.
        QList<AiMessage> history { text(AiRole::user, 40000), callMessage("x"), resultMessage("x"),
            AiMessage::text(AiRole::user, "новый вопрос"), resultMessage("x") };
        const QList<AiMessage> window = historyWindow(history, 20000);
        QCOMPARE(window.size(), 1);
        QCOMPARE(window.at(0).plainText(), QStringLiteral("новый вопрос"));
    }

    void longToolResultsAreCut()
    {
        Json big = Json::object();
        big["text"] = std::string(5000, 'x');
        const AiMessage bounded = boundedForHistory(resultMessage("r", JsonValue(big)));
        QCOMPARE(bounded.role(), AiRole::tool);
        const JsonValue cut = std::get<AiToolResultPart>(bounded.parts().at(0)).result();
        QVERIFY(cut.isString());
        const QString cutText = json::toQString(cut.json().get<std::string>());
        // The cut keeps 2000 characters and adds the 12 of the ending. What remains is no longer
        // whole JSON, so it is held as a string.
        QCOMPARE(cutText.size(), 2000 + 12);
        QVERIFY(cutText.endsWith(QStringLiteral("… [обрезано]")));

        Json exact = Json::object();
        exact["t"] = std::string(2000 - 8, 'x'); // {"t":"…"} is 2000 characters
        QCOMPARE(JsonValue(exact).compactText().size(), 2000);
        QCOMPARE(boundedToolResult(JsonValue(exact)), JsonValue(exact));
    }

    void correctionsOfARun()
    {
        // An index in the result points into the call's edits: 0 and 2 give corrections, 1 points
        // at a string instead of an object, and 7 lies past the end of three. A reason that is not
        // text, like 5, becomes empty. The last four activities give nothing: an error beside the
        // id, a failed result, a tool that proposes no edits, and a call without a result.
        const QList<AgentToolActivity> activities {
            finished("propose_edits",
                R"({"edits":[{"anchorQuote":"a","replacement":"b","reason":"r"},"broken",{"kind":"delete","anchorQuote":"c"}]})",
                R"({"edits":[{"index":0,"editId":"e0"},{"index":1,"editId":"e1"},{"index":2,"editId":"e2"},{"index":7,"editId":"e7"},{"index":1.0,"editId":"x"}]})"),
            finished("propose_append", R"({"content":"Новый абзац","reason":5})", R"({"editId":"e3"})"),
            finished("propose_edit", R"({"anchorQuote":"q"})", R"({"editId":"e4","error":"нет"})"),
            finished("propose_edit", R"({"anchorQuote":"q"})", R"({"editId":"e5"})", true),
            finished("read_chapter", R"({})", R"({"editId":"e6"})"),
            AgentToolActivity { AiToolCallPart("c", "propose_edit", argumentsOf(R"({"anchorQuote":"q"})")), false, std::nullopt },
        };
        const QList<AgentChatCorrection> corrections = completedCorrections(activities);
        QCOMPARE(corrections,
            (QList<AgentChatCorrection> {
                AgentChatCorrection("e0", "replace", "a", "b", "r", false),
                AgentChatCorrection("e2", "delete", "c", "", "", false),
                AgentChatCorrection("e3", "append", "", "Новый абзац", "", true) }));
    }
};

MORVANE_TEST(TestAgentConversationRules)
#include "tst_agent_conversation_rules.moc"
