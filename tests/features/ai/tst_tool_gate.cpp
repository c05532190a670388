/*
 * Checks the gate that stands between the model's tool calls and the tools. A call passes through
 * the limits on a run, the check of its arguments against the tool's schema and, for tools that
 * change the book, the author's consent; then the tool runs and its failure becomes an error
 * answer or leaves as an exception. The tests script a fake tool and a fake author, make the call,
 * and turn the future into one string with outcome(), so that answers and exceptions are compared
 * alike. The gate counts calls across a run, so each test starts with a new one.
 */
#include "agent_test_doubles.h"

#include "core/base/delivered_to.h"
#include "core/model/project_json.h"
#include "features/ai/application/ask_author_tool.h"
#include "features/ai/application/tool_gate.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QPromise>
#include <QTest>

#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace morvane;
using namespace morvane::test;

namespace {

// The tool's answer as compact JSON, or "throws: " and the failure's text.
QString outcome(QFuture<JsonValue> future)
{
    // The wait is bounded: a call that never ends gives a readable mismatch and does not hang the
    // test run.
    if (!morvane::test::waitUntil([&] { return future.isFinished(); }))
        return QStringLiteral("<not finished>");
    // result() throws again whatever exception the future carries, which is how a failure of the
    // gate reaches this catch.
    try {
        return QString::fromUtf8(future.result().compactText());
    } catch (const std::exception &error) {
        return QStringLiteral("throws: ") + exceptionText(error);
    }
}

// A gate with its surroundings. The callbacks hold a pointer to this struct, so it has to stay
// where it was built; the QObject member already rules out copying it.
struct Gate
{
    // Declared before the gate so that it is built first and destroyed last: the gate holds its
    // address.
    QObject context;
    int notices = 0;
    // Names of the tools the author was asked about, in order. Its size tells how often consent
    // was sought, also when it was refused.
    QList<QString> asked;
    // Agrees at once unless a test replaces it. It is looked up at every question, so replacing it
    // after the gate is built still takes effect.
    std::function<QFuture<bool>()> answer = [] { return QtFuture::makeReadyFuture(true); };
    ToolGate gate { {},
        [this](const MorvaneTool &tool, const JsonValue &) {
            asked.append(tool.name());
            return answer();
        },
        [this](const AiToolCallPart &) { ++notices; }, QStringLiteral("run-1"), &context };
};

// Each call makes a new tool object, so a limit that is reached over several of them belongs to
// the run and not to the tool.
MorvaneToolPointer readTool(const QString &name)
{
    return std::make_shared<FakeTool>(name, ToolRisk::readOnly);
}

} // namespace

class TestToolGate : public QObject
{
    Q_OBJECT

private slots:
    // A tool goes on with what it waits for on its run's thread: the gate names its own context
    // as the owner of the call.
    void aToolWaitsOnItsRun()
    {
        Gate g;
        auto tool = std::make_shared<FakeTool>(QStringLiteral("slow_tool"), ToolRisk::readOnly);
        // Stands for slow work: the promise is started but has no result, so the tool's future
        // stays open until the test finishes it.
        QPromise<int> pending;
        pending.start();
        QObject *owner = nullptr;
        tool->work
            = [&](const JsonValue &, const ToolExecutionContext &context) -> QFuture<JsonValue> {
            owner = context.owner();
            return deliveredTo(context.owner(), pending.future()).andThen([](int value) {
                return JsonValue(Json { { "value", value } });
            });
        };
        const QFuture<JsonValue> answer = g.gate.call(tool, JsonValue::emptyObject());
        // The owner is already set when call() returns, so the tool was started within the call
        // and not on a later turn of the event loop.
        QCOMPARE(owner, &g.context);
        QVERIFY(!answer.isFinished());
        pending.addResult(3);
        pending.finish();
        QCOMPARE(outcome(answer), QStringLiteral(R"({"value":3})"));
    }

    void theTwentyFifthCallFails()
    {
        Gate g;
        // The names tool_0 to tool_23 all differ, so the limit on identical calls cannot be what
        // stops the run.
        for (int i = 0; i < 24; ++i)
            QCOMPARE(outcome(g.gate.call(readTool(QStringLiteral("tool_%1").arg(i)), JsonValue::emptyObject())),
                QStringLiteral(R"({"ok":true})"));
        // Neither the tool nor its arguments were seen before, so only the total of 24 can refuse
        // this call.
        QCOMPARE(outcome(g.gate.call(readTool("brand_new"), argumentsOf(R"({"x":1})"))),
            QStringLiteral("throws: AgentLimitExceeded: Больше 24 вызовов инструментов за один запуск."));
    }

    // Keys of the call are the compact JSON as written: the order of keys and 2 against 2.0 count.
    void theFourthIdenticalCallFails()
    {
        Gate g;
        const MorvaneToolPointer tool = readTool("read_chapter");
        // Three identical calls are the most that pass. The two variants after them are counted
        // under keys of their own, and the original text then fails on its fourth use, with six
        // calls in all, far below 24.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(outcome(g.gate.call(tool, argumentsOf(R"({"a":1,"b":2})"))),
                QStringLiteral(R"({"ok":true})"));
        QCOMPARE(outcome(g.gate.call(tool, argumentsOf(R"({"b":2,"a":1})"))),
            QStringLiteral(R"({"ok":true})"));
        QCOMPARE(outcome(g.gate.call(tool, argumentsOf(R"({"a":1,"b":2.0})"))),
            QStringLiteral(R"({"ok":true})"));
        QCOMPARE(outcome(g.gate.call(tool, argumentsOf(R"({"a":1,"b":2})"))),
            QStringLiteral("throws: AgentLimitExceeded: Инструмент «read_chapter» повторяет один и "
                           "тот же вызов."));
    }

    // A refused call still counts; the fourth attempt fails before the author is asked again.
    void refusalsCountTowardsTheLimits()
    {
        Gate g;
        g.answer = [] { return QtFuture::makeReadyFuture(false); };
        auto tool = std::make_shared<FakeTool>("delete_chapter", ToolRisk::destructive);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(outcome(g.gate.call(tool, argumentsOf(R"({"id":"c"})"))),
                QStringLiteral(R"({"error":"Автор отклонил операцию «delete_chapter». Не повторяйте её без новых указаний."})"));
        QVERIFY(outcome(g.gate.call(tool, argumentsOf(R"({"id":"c"})"))).startsWith("throws: AgentLimitExceeded"));
        // Three questions for four calls: the limit is checked before consent, so the fourth never
        // reached the author.
        QCOMPARE(g.asked.size(), 3);
        QVERIFY(tool->calls.isEmpty());
        QCOMPARE(g.notices, 0); // the answers came at once
    }

    void validation_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("expected");
        const QString ok = QStringLiteral(R"({"ok":true})");
        // "free" has no type, and "title" alone is required. The rows vary one argument at a time
        // against this schema.
        const QString schema = QStringLiteral(
            R"({"type":"object","properties":{"title":{"type":"string"},"count":{"type":"integer"},)"
            R"("ratio":{"type":"number"},"flag":{"type":"boolean"},"list":{"type":"array"},)"
            R"("map":{"type":"object"},"free":{}},"required":["title"]})");
        QTest::newRow("number as text") << schema << R"({"title":3})"
                                        << R"({"error":"Аргумент «title» должен иметь тип string."})";
        // The parser keeps 2.0 as a floating-point value, and the check goes by that kind and not
        // by whether the number is whole.
        QTest::newRow("2.0 is no integer") << schema << R"({"title":"t","count":2.0})"
                                           << R"({"error":"Аргумент «count» должен иметь тип integer."})";
        QTest::newRow("2 is a number") << schema << R"({"title":"t","ratio":2})" << ok;
        // A key that is present satisfies "required" even when its value is null, and null is not
        // held against the type either.
        QTest::newRow("required null") << schema << R"({"title":null})" << ok;
        QTest::newRow("missing required") << schema << R"({"count":1})"
                                          << R"({"error":"Не хватает обязательного аргумента «title»."})";
        QTest::newRow("text for boolean") << schema << R"({"title":"t","flag":"true"})"
                                          << R"({"error":"Аргумент «flag» должен иметь тип boolean."})";
        QTest::newRow("object for array") << schema << R"({"title":"t","list":{}})"
                                          << R"({"error":"Аргумент «list» должен иметь тип array."})";
        QTest::newRow("untyped and unknown keys pass") << schema << R"({"title":"t","free":1,"other":[]})" << ok;
    }
    void validation()
    {
        QFETCH(QString, schema);
        QFETCH(QString, arguments);
        QFETCH(QString, expected);
        Gate g;
        // Kept in a variable because the tool is given a bare pointer into it, which a temporary
        // would leave dangling.
        const QByteArray schemaText = schema.toUtf8();
        // A tool that writes needs consent, so a call that passes the check asks the author once
        // and a refused one not at all.
        auto tool = std::make_shared<FakeTool>("t", ToolRisk::reversibleWrite, schemaText.constData());
        QCOMPARE(outcome(g.gate.call(tool, argumentsOf(arguments.toUtf8().constData()))), expected);
        // A refused call never asks the author.
        QCOMPARE(g.asked.size(), expected.contains("error") ? 0 : 1);
    }

    void toolFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // A message of blanks alone would tell the model nothing, so a general sentence takes its
        // place.
        QTest::newRow("state error of blanks") << 0 << R"({"error":"Инструмент не выполнил операцию."})";
        QTest::newRow("argument error trimmed") << 1 << R"({"error":"Нет главы."})";
        // An exception that is not one of the tools' own is answered with its type in front of the
        // text.
        QTest::newRow("other exception with its kind") << 2 << R"({"error":"runtime_error: плохой формат"})";
        // A logic_error is not turned into an answer for the model: it leaves through the future
        // as an exception.
        QTest::newRow("programming error leaves") << 3 << "throws: logic_error: ошибка программы";
        QTest::newRow("thrown before any wait") << 4 << R"({"error":"Нет главы."})";
    }
    void toolFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        Gate g;
        auto tool = std::make_shared<FakeTool>("t", ToolRisk::readOnly);
        tool->work = [kind](const JsonValue &, const ToolExecutionContext &) -> QFuture<JsonValue> {
            // Thrown out of the tool's function itself, before there is a future to carry it. The
            // gate must answer as it does for the kinds below, which fail inside a continuation.
            if (kind == 4)
                throw ToolArgumentError(QStringLiteral("Нет главы."));
            return deliveredTo(qApp, QtFuture::makeReadyFuture()).andThen([kind]() -> JsonValue {
                switch (kind) {
                case 0: throw ToolStateError(QStringLiteral("   "));
                case 1: throw ToolArgumentError(QStringLiteral("  Нет главы.\n"));
                case 2: throw std::runtime_error("плохой формат");
                default: throw std::logic_error("ошибка программы");
                }
            });
        };
        QCOMPARE(outcome(g.gate.call(tool, JsonValue::emptyObject())), expected);
    }

    // A later answer is announced first and waited for; the tool runs once the author agrees.
    void laterConfirmationIsAnnouncedAndAwaited()
    {
        Gate g;
        QPromise<bool> author;
        author.start();
        g.answer = [&] { return author.future(); };
        auto tool = std::make_shared<FakeTool>("rename_chapter", ToolRisk::reversibleWrite);
        QFuture<JsonValue> answer = g.gate.call(tool, argumentsOf(R"({"title":"Т"})"));
        QCOMPARE(g.notices, 1);
        // Turns the event loop for a moment, so that a tool started without consent would have had
        // time to show up in the checks below.
        QTest::qWait(10);
        QVERIFY(!answer.isFinished());
        QVERIFY(tool->calls.isEmpty());
        author.addResult(true);
        author.finish();
        QCOMPARE(outcome(answer), QStringLiteral(R"({"ok":true})"));
        QCOMPARE(tool->calls.size(), 1);
    }

    void askAuthorReadsItsArguments()
    {
        // Labels are trimmed and an option without a label is dropped. A description that is not
        // text is ignored while its option stays, and "true" as a string does not count as a
        // boolean.
        const AgentQuestion question = AgentQuestion::fromToolArguments(argumentsOf(
            R"({"question":"Какой финал?","options":[{"label":"  Светлый "},{"description":"нет метки"},)"
            R"({"label":"Тёмный","description":5}],"multiSelect":"true"})"));
        QCOMPARE(question.question(), QStringLiteral("Какой финал?"));
        QCOMPARE(question.options(),
            (QList<AgentQuestionOption> { AgentQuestionOption("Светлый"), AgentQuestionOption("Тёмный") }));
        QVERIFY(!question.multiSelect());
    }

    void askAuthorAnswers_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("expected");
        // A blank question is answered with an error before the author is disturbed, hence false
        // in the asked column.
        QTest::newRow("blank question") << "   " << "x" << false
                                        << R"({"error":"Пустой вопрос. Передайте текст в «question»."})";
        QTest::newRow("answer trimmed") << "Тон?" << "  мягче " << true << R"({"answer":"мягче"})";
        QTest::newRow("no answer") << "Тон?" << "" << true
                                   << R"({"error":"Автор не ответил на вопрос. Не повторяйте его; продолжайте по последним указаниям."})";
    }
    void askAuthorAnswers()
    {
        QFETCH(QString, question);
        QFETCH(QString, reply);
        QFETCH(bool, asked);
        QFETCH(QString, expected);
        bool wasAsked = false;
        QObject context;
        // Only the callback for questions is given; consent and notice are left empty, so asking
        // the author must work without either.
        ToolGate gate(
            [&](const AgentQuestion &) {
                wasAsked = true;
                // An empty reply becomes no value, which stands for an author who did not answer.
                // Other text is handed over already trimmed, so "  мягче " arrives as "мягче".
                return QtFuture::makeReadyFuture(
                    reply.isEmpty() ? std::optional<QString>() : std::optional<QString>(reply.trimmed()));
            },
            {}, {}, QStringLiteral("run-1"), &context);
        Json arguments = Json::object();
        arguments["question"] = json::toStd(question);
        arguments["options"] = Json::array();
        QCOMPARE(outcome(gate.call(std::make_shared<AskAuthorTool>(), JsonValue(arguments))), expected);
        QCOMPARE(wasAsked, asked);
    }
};

MORVANE_TEST(TestToolGate)
#include "tst_tool_gate.moc"
