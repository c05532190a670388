/*
 * Builds agent timelines by hand, runs them through agentRunEntries and compares what the author
 * would read; labels, error cards and session dates are checked the same way. The helpers tool and
 * text make the timeline items, and shown flattens the resulting entries into one string each, so
 * a table row can state its expectation as plain lines. The error card tests start from
 * AgentFailure values and compare both the heading function and the finished widget. Russian
 * wording is compared exactly, so changing a label means changing rows here.
 */
#include "agent_test_doubles.h"

#include "features/ai/domain/agent_limits.h"
#include "features/ai/presentation/agent_cards.h"
#include "features/ai/presentation/agent_labels.h"
#include "features/ai/presentation/agent_run_entries.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace morvane;
using namespace morvane::test;

namespace {

// Left out, the result is an empty object and the call counts as completed; std::nullopt leaves
// completed false, which is how a row describes a call still running. isError matters only when
// there is a result.
AgentRunTimelineItem tool(const QString &name, const char *arguments = "{}", std::optional<const char *> result = "{}",
    bool isError = false)
{
    AgentToolActivity activity { AiToolCallPart(QStringLiteral("call-") + name, name, argumentsOf(arguments)), false, {} };
    if (result) {
        activity.completed = true;
        activity.result = AiToolResultPart(activity.call.id(), argumentsOf(*result), isError);
    }
    return AgentRunTimelineTool { activity };
}

AgentRunTimelineItem text(const QString &value)
{
    return AgentRunTimelineText { value };
}

// Each entry as the author reads it: a text, a tool row or a correction with its state.
QStringList shown(const QList<AgentRunEntry> &entries)
{
    QStringList lines;
    for (const AgentRunEntry &entry : entries) {
        if (const auto *text = std::get_if<AgentRunTextEntry>(&entry.value))
            lines.append(entry.key + ": " + text->text);
        else if (const auto *row = std::get_if<AgentRunToolEntry>(&entry.value))
            lines.append(agentToolActivityText(*row));
        else {
            // std::get throws if the entry is none of the three kinds, so a new kind needs its own
            // branch above.
            const auto &correction = std::get<AgentCorrectionActivity>(entry.value);
            // failed is tested before completed, so an entry with both flags reads as failed. A
            // dash stands for a missing id or error, so a running proposal reads "pending - -".
            // One arg call fills all three places, so a percent sign in an error text is not taken
            // for a placeholder.
            lines.append(QStringLiteral("%1 %2 %3")
                    .arg(correction.failed ? "failed" : correction.completed ? "finished" : "pending",
                        correction.editId.value_or("-"), correction.error.value_or("-")));
        }
    }
    return lines;
}

// The order matters: results refer to these edits by index, 0 for the replacement, 1 for the
// deletion, 2 for the insertion. The deletion has no replacement, and only the first edit has a
// reason.
const char *kThreeEdits = R"({"edits":[
    {"chapterId":"c1","kind":"replace","anchorQuote":"Было","replacement":"Стало","reason":"Точнее"},
    {"chapterId":"c1","kind":"delete","anchorQuote":"Лишнее"},
    {"chapterId":"c1","kind":"insert","anchorQuote":"После","replacement":"Новое"}]})";

} // namespace

// QTest runs the private slots; one whose name ends in _data fills the table for its namesake,
// which then runs once per row.
class TestAgentRunEntries : public QObject
{
    Q_OBJECT

private slots:
    void timelineEntries_data()
    {
        QTest::addColumn<QList<AgentRunTimelineItem>>("timeline");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("consecutive calls share a row")
            << QList { tool("read_chapter"), tool("read_chapter"), tool("read_chapter") }
            << QStringList { "Готово: прочитать главу ×3" };
        // The two read_chapter calls are not neighbours, so neither gets a count. The last has no
        // result, which changes its prefix.
        QTest::newRow("another tool between them splits the rows")
            << QList { tool("read_chapter"), tool("search_book"), tool("read_chapter", "{}", std::nullopt) }
            << QStringList { "Готово: прочитать главу", "Готово: найти в книге", "Выполняю: прочитать главу" };
        // ask_author gives no row, yet the calls around it are not merged into one ×2 row, so
        // grouping cannot go by the visible rows alone.
        QTest::newRow("a question shows no row and does not join its neighbours")
            << QList { tool("list_notes"), tool("ask_author"), tool("list_notes") }
            << QStringList { "Готово: посмотреть заметки", "Готово: посмотреть заметки" };
        // The key counts texts, not timeline positions: the blank text is 0, the tool call takes
        // no number, and the third item gets 1. A blank text that fills up later would thus not
        // shift the keys after it.
        QTest::newRow("blank text is left out but keeps its number")
            << QList { text("  \n"), tool("open_chapter"), text("Открыл главу.") }
            << QStringList { "Готово: открыть главу", "agent-run-text-1: Открыл главу." };
        // Successes and errors arrive in two lists, so each outcome is matched to its edit by
        // index, and the lines keep the order of the arguments.
        QTest::newRow("a batch with a failure in the middle")
            << QList { tool("propose_edits", kThreeEdits,
                   R"({"edits":[{"index":0,"editId":"edit-a"},{"index":2,"editId":"edit-c"}],
                       "errors":[{"index":1,"error":"Фрагмент не найден"}]})") }
            << QStringList { "finished edit-a -", "failed - Фрагмент не найден", "finished edit-c -" };
        // The result is a JSON string, so there is no index to match: the call is over and none of
        // its three edits is confirmed.
        QTest::newRow("a batch whose result is not an object fails every edit")
            << QList { tool("propose_edits", kThreeEdits, R"("сбой")") }
            << QStringList { "failed - -", "failed - -", "failed - -" };
        // The 7 gives no line, so two elements show one pending correction.
        QTest::newRow("a batch still running is pending; non-objects keep their place")
            << QList { tool("propose_edits", R"({"edits":[7,{"anchorQuote":"А"}]})", std::nullopt) }
            << QStringList { "pending - -" };
        // A single proposal has its id or error at the top level of the result. The last call has
        // both an id and the error flag, and the flag wins: it reads as failed although edit-2 is
        // still shown.
        QTest::newRow("a single proposal: running, done, refused by the tool, marked as an error")
            << QList { tool("propose_edit", R"({"anchorQuote":"А","replacement":"Б"})", std::nullopt),
                   tool("propose_edit", R"({"anchorQuote":"А"})", R"({"editId":"edit-1"})"),
                   tool("propose_append", R"({"content":"Текст"})", R"({"error":"Глава не найдена"})"),
                   tool("propose_edit", R"({"anchorQuote":"А"})", R"({"editId":"edit-2"})", true) }
            << QStringList { "pending - -", "finished edit-1 -", "failed - Глава не найдена", "failed edit-2 -" };
        // The model gets the limit's type name in front of its message; the author does not.
        QTest::newRow("a proposal over the run's limit") << QList {
            tool("propose_edit", R"({"anchorQuote":"А"})",
                R"({"error":"AgentLimitExceeded: Больше 24 вызовов инструментов за один запуск."})")
        } << QStringList { "failed - Больше 24 вызовов инструментов за один запуск." };
        // The type name is also cut from errors inside a batch, and for a standard library type as
        // well as for the project's own.
        QTest::newRow("a batch edit failed by another library")
            << QList { tool("propose_edits", R"({"edits":[{"anchorQuote":"А"}]})",
                   R"({"errors":[{"index":0,"error":"runtime_error: нет места"}]})") }
            << QStringList { "failed - нет места" };
    }

    void timelineEntries()
    {
        QFETCH(QList<AgentRunTimelineItem>, timeline);
        QFETCH(QStringList, expected);
        QCOMPARE(shown(agentRunEntries(timeline)), expected);
    }

    // The fields of the proposal reach the card: kinds, quotes, append text and reason.
    void correctionFields()
    {
        // The result confirms no edit, so the fields checked below can come only from the call's
        // arguments. The list stays in a variable because first refers into it.
        const QList<AgentRunEntry> batch = agentRunEntries({ tool("propose_edits", kThreeEdits, R"({"edits":[]})") });
        const auto &first = std::get<AgentCorrectionActivity>(batch.at(0).value);
        QCOMPARE(first.kind, BookEditKind::replace);
        QCOMPARE(first.anchorQuote, QStringLiteral("Было"));
        QCOMPARE(first.replacement, QStringLiteral("Стало"));
        QCOMPARE(first.reason, QStringLiteral("Точнее"));
        QCOMPARE(std::get<AgentCorrectionActivity>(batch.at(1).value).kind, BookEditKind::delete_);
        QCOMPARE(std::get<AgentCorrectionActivity>(batch.at(2).value).kind, BookEditKind::insert);

        // The arguments say delete, but the tool name decides: propose_append gives an append, and
        // its content becomes the replacement.
        const QList<AgentRunEntry> append = agentRunEntries(
            { tool("propose_append", R"({"content":"Конец.","kind":"delete"})", R"({"editId":"edit-9"})") });
        const auto &appended = std::get<AgentCorrectionActivity>(append.at(0).value);
        QCOMPARE(appended.kind, BookEditKind::append);
        QVERIFY(appended.isAppend);
        QCOMPARE(appended.replacement, QStringLiteral("Конец."));
        QVERIFY(appended.canOpen());

        // An archived correction has its kind as a string and the append flag apart from it. The
        // string "append" comes out as replace, so code that must recognise an archived append has
        // to ask isAppend, not kind.
        const AgentCorrectionActivity archived = AgentCorrectionActivity::fromArchived(
            AgentChatCorrection("edit-5", "append", "Цитата", "Новое", "", true));
        QCOMPARE(archived.kind, BookEditKind::replace);
        QVERIFY(archived.isAppend);
        QVERIFY(archived.canOpen());
        QVERIFY(!archived.failed);
    }

    // A name without a label of its own falls back to itself with underscores turned into spaces.
    void toolLabels()
    {
        QCOMPARE(agentToolLabel("move_page_to_chapter"), QStringLiteral("перенести страницу в другую главу"));
        QCOMPARE(agentToolLabel("list_widgets"), QStringLiteral("list widgets"));
    }

    // Each kind of failure, made as its producer makes it, against the error card: the heading
    // is chosen by the kind, and the line below is the failure's own words with no type name.
    void errorCards_data()
    {
        QTest::addColumn<std::optional<AgentFailure>>("failure");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("detail");
        const QString connection = "Соединение с сервером модели оборвалось. Написанное сохранено — попробуйте ещё раз.";
        const QString key = "Сервер отклонил API-токен. Проверьте его в настройках агента.";
        const QString failed = "Агент завершил работу с ошибкой.";
        using K = AgentFailureKind;
        QTest::newRow("timeout") << std::optional(AgentFailure::timeout(180))
                                 << "Модель не ответила вовремя. Попробуйте ещё раз."
                                 << "Модель не ответила";
        QTest::newRow("connection closed")
            << std::optional(AgentFailure(K::connection, "Сервер модели оборвал соединение."))
            << connection << "Сервер модели оборвал соединение.";
        QTest::newRow("certificate")
            << std::optional(
                   AgentFailure(K::certificate, "Сертификат сервера модели не прошёл проверку."))
            << connection << "Сертификат сервера модели не прошёл проверку.";
        // The failure has 401 as its text and as its status, yet the kind takes precedence over
        // both.
        QTest::newRow("connection wins over 401")
            << std::optional(AgentFailure(K::connection, "401", 401)) << connection << "401";
        QTest::newRow("key") << std::optional(
            AgentFailure::http(401, "Сервер модели ответил кодом 401: Authentication Fails."))
                             << key << "Сервер модели ответил кодом 401: Authentication Fails.";
        // Status 400 names no cause by itself, so the heading comes from the word Unauthorized in
        // the message. The second balance row works the same way.
        QTest::newRow("key in the provider's words")
            << std::optional(
                   AgentFailure::http(400, "Сервер модели ответил кодом 400: Unauthorized."))
            << key << "Сервер модели ответил кодом 400: Unauthorized.";
        QTest::newRow("balance") << std::optional(
            AgentFailure::http(402, "GigaChat вернул ошибку 402."))
                                 << "На счёте провайдера модели закончились средства."
                                 << "GigaChat вернул ошибку 402.";
        QTest::newRow("balance in the provider's words")
            << std::optional(AgentFailure::http(
                   400, "Сервер модели ответил кодом 400: Insufficient Balance."))
            << "На счёте провайдера модели закончились средства."
            << "Сервер модели ответил кодом 400: Insufficient Balance.";
        QTest::newRow("rate") << std::optional(
            AgentFailure::http(429, "Сервер модели ответил кодом 429."))
                              << "Слишком много запросов подряд — подождите немного и повторите."
                              << "Сервер модели ответил кодом 429.";
        QTest::newRow("server error")
            << std::optional(AgentFailure::http(500, "Сервер модели ответил кодом 500.")) << failed
            << "Сервер модели ответил кодом 500.";
        // A status number inside other words is not a status.
        QTest::newRow("401 in a message")
            << std::optional(AgentFailure(K::other, "Глава 401 не найдена.")) << failed
            << "Глава 401 не найдена.";
        QTest::newRow("redirect") << std::optional(
            AgentFailure(K::redirect, "Сервер модели перенаправил запрос на другой адрес."))
                                  << failed << "Сервер модели перенаправил запрос на другой адрес.";
        QTest::newRow("limit") << std::optional(AgentFailure::fromException(
            AgentLimitExceeded("Больше 24 вызовов инструментов за один запуск.")))
                               << failed << "Больше 24 вызовов инструментов за один запуск.";
        QTest::newRow("provider") << std::optional(
            AgentFailure(K::provider, "Нет клиента для провайдера «x»."))
                                  << failed << "Нет клиента для провайдера «x».";
        QTest::newRow("another library")
            << std::optional(AgentFailure::fromException(std::runtime_error("disk"))) << failed
            << "disk";
        // Without a failure there is still a card with the general heading; the empty detail is
        // not compared, since the label must be absent.
        QTest::newRow("none") << std::optional<AgentFailure>() << failed << QString();
    }

    void errorCards()
    {
        QFETCH(std::optional<AgentFailure>, failure);
        QFETCH(QString, heading);
        QFETCH(QString, detail);
        QCOMPARE(agentErrorText(failure), heading);
        // unique_ptr deletes the card and its child labels on each way out, including the returns
        // hidden in QCOMPARE and QVERIFY.
        std::unique_ptr<QWidget> card(makeAgentErrorCard(failure, {}));
        QCOMPARE(card->findChild<QLabel *>("agent-error-heading")->text(), heading);
        auto *line = card->findChild<QLabel *>("agent-error-detail");
        // The detail label exists exactly when there is a failure, so past the early return
        // failure holds a value and can be dereferenced.
        QCOMPARE(line != nullptr, failure.has_value());
        if (!line)
            return;
        QCOMPARE(line->text(), detail);
        // The log still names the type; the card never does.
        if (!failure->typeName().isEmpty())
            QVERIFY(failure->toString().startsWith(failure->typeName() + ": "));
        // Catches names such as AgentLimitExceeded and runtime_error, while ordinary Latin words
        // such as Authentication Fails pass.
        static const QRegularExpression typeName(
            QStringLiteral("[A-Za-z]+(Exception|Exceeded|_error)"));
        QVERIFY2(!line->text().contains(typeName), qPrintable(line->text()));
    }

    void sessionDate()
    {
        // The time is built in the machine's own zone and stored as UTC, so the label must convert
        // it back. The expected text is therefore the same in whatever zone the tests run.
        const QDateTime local(QDate(2026, 3, 5), QTime(9, 7), QTimeZone::systemTimeZone());
        QCOMPARE(agentSessionDate(UtcTime::fromDateTime(local)), QStringLiteral("05.03 09:07"));
    }
};

MORVANE_TEST(TestAgentRunEntries)
#include "tst_agent_run_entries.moc"
