#include "agent_test_doubles.h"

#include "features/ai/presentation/agent_cards.h"
#include "features/ai/presentation/agent_labels.h"
#include "features/ai/presentation/agent_run_entries.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimeZone>

using namespace morvane;
using namespace morvane::test;

namespace {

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
            const auto &correction = std::get<AgentCorrectionActivity>(entry.value);
            lines.append(QStringLiteral("%1 %2 %3")
                    .arg(correction.failed ? "failed" : correction.completed ? "finished" : "pending",
                        correction.editId.value_or("-"), correction.error.value_or("-")));
        }
    }
    return lines;
}

const char *kThreeEdits = R"({"edits":[
    {"chapterId":"c1","kind":"replace","anchorQuote":"Было","replacement":"Стало","reason":"Точнее"},
    {"chapterId":"c1","kind":"delete","anchorQuote":"Лишнее"},
    {"chapterId":"c1","kind":"insert","anchorQuote":"После","replacement":"Новое"}]})";

} // namespace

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
        QTest::newRow("another tool between them splits the rows")
            << QList { tool("read_chapter"), tool("search_book"), tool("read_chapter", "{}", std::nullopt) }
            << QStringList { "Готово: прочитать главу", "Готово: найти в книге", "Выполняю: прочитать главу" };
        QTest::newRow("a question shows no row and does not join its neighbours")
            << QList { tool("list_notes"), tool("ask_author"), tool("list_notes") }
            << QStringList { "Готово: посмотреть заметки", "Готово: посмотреть заметки" };
        QTest::newRow("blank text is left out but keeps its number")
            << QList { text("  \n"), tool("open_chapter"), text("Открыл главу.") }
            << QStringList { "Готово: открыть главу", "agent-run-text-1: Открыл главу." };
        QTest::newRow("a batch with a failure in the middle")
            << QList { tool("propose_edits", kThreeEdits,
                   R"({"edits":[{"index":0,"editId":"edit-a"},{"index":2,"editId":"edit-c"}],
                       "errors":[{"index":1,"error":"Фрагмент не найден"}]})") }
            << QStringList { "finished edit-a -", "failed - Фрагмент не найден", "finished edit-c -" };
        QTest::newRow("a batch whose result is not an object fails every edit")
            << QList { tool("propose_edits", kThreeEdits, R"("сбой")") }
            << QStringList { "failed - -", "failed - -", "failed - -" };
        QTest::newRow("a batch still running is pending; non-objects keep their place")
            << QList { tool("propose_edits", R"({"edits":[7,{"anchorQuote":"А"}]})", std::nullopt) }
            << QStringList { "pending - -" };
        QTest::newRow("a single proposal: running, done, refused by the tool, marked as an error")
            << QList { tool("propose_edit", R"({"anchorQuote":"А","replacement":"Б"})", std::nullopt),
                   tool("propose_edit", R"({"anchorQuote":"А"})", R"({"editId":"edit-1"})"),
                   tool("propose_append", R"({"content":"Текст"})", R"({"error":"Глава не найдена"})"),
                   tool("propose_edit", R"({"anchorQuote":"А"})", R"({"editId":"edit-2"})", true) }
            << QStringList { "pending - -", "finished edit-1 -", "failed - Глава не найдена", "failed edit-2 -" };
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
        const QList<AgentRunEntry> batch = agentRunEntries({ tool("propose_edits", kThreeEdits, R"({"edits":[]})") });
        const auto &first = std::get<AgentCorrectionActivity>(batch.at(0).value);
        QCOMPARE(first.kind, BookEditKind::replace);
        QCOMPARE(first.anchorQuote, QStringLiteral("Было"));
        QCOMPARE(first.replacement, QStringLiteral("Стало"));
        QCOMPARE(first.reason, QStringLiteral("Точнее"));
        QCOMPARE(std::get<AgentCorrectionActivity>(batch.at(1).value).kind, BookEditKind::delete_);
        QCOMPARE(std::get<AgentCorrectionActivity>(batch.at(2).value).kind, BookEditKind::insert);

        const QList<AgentRunEntry> append = agentRunEntries(
            { tool("propose_append", R"({"content":"Конец.","kind":"delete"})", R"({"editId":"edit-9"})") });
        const auto &appended = std::get<AgentCorrectionActivity>(append.at(0).value);
        QCOMPARE(appended.kind, BookEditKind::append);
        QVERIFY(appended.isAppend);
        QCOMPARE(appended.replacement, QStringLiteral("Конец."));
        QVERIFY(appended.canOpen());

        const AgentCorrectionActivity archived = AgentCorrectionActivity::fromArchived(
            AgentChatCorrection("edit-5", "append", "Цитата", "Новое", "", true));
        QCOMPARE(archived.kind, BookEditKind::replace);
        QVERIFY(archived.isAppend);
        QVERIFY(archived.canOpen());
        QVERIFY(!archived.failed);
    }

    void toolLabels()
    {
        QCOMPARE(agentToolLabel("move_page_to_chapter"), QStringLiteral("перенести страницу в другую главу"));
        QCOMPARE(agentToolLabel("list_widgets"), QStringLiteral("list widgets"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        const QString connection = "Соединение с сервером модели оборвалось. Написанное сохранено — попробуйте ещё раз.";
        QTest::newRow("timeout") << AgentFailure::timeout(180).toString() << "Модель не ответила вовремя. Попробуйте ещё раз.";
        QTest::newRow("connection wins over 401") << "HttpException: 401 Connection closed" << connection;
        QTest::newRow("handshake") << "HandshakeException: сертификат" << connection;
        QTest::newRow("key") << "HttpException: 401" << "Сервер отклонил API-токен. Проверьте его в настройках агента.";
        QTest::newRow("balance") << "HttpException: Insufficient Balance" << "На счёте провайдера модели закончились средства.";
        QTest::newRow("rate") << "HttpException: 429" << "Слишком много запросов подряд — подождите немного и повторите.";
        QTest::newRow("other") << "ProviderException: странно" << "Агент завершил работу с ошибкой.";
        QTest::newRow("none") << QString() << "Агент завершил работу с ошибкой.";
    }

    void errorTexts()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QCOMPARE(agentErrorText(failure), expected);
    }

    void sessionDate()
    {
        const QDateTime local(QDate(2026, 3, 5), QTime(9, 7), QTimeZone::systemTimeZone());
        QCOMPARE(agentSessionDate(UtcTime::fromDateTime(local)), QStringLiteral("05.03 09:07"));
    }
};

MORVANE_TEST(TestAgentRunEntries)
#include "tst_agent_run_entries.moc"
