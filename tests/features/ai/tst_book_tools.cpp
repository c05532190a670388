/*
 * Exercises the agent's book tools by tool name and JSON arguments, with the JSON answer compared
 * as text or parsed. A test slot builds its own ToolBook, sends calls through it and, where it
 * matters, also looks at the editor, session, task list or memory store to see that the answer
 * matches the state. buildBookToolRegistry turns one set of dependencies into the tool list, so
 * leaving out the history or adding a memory changes which tools exist. The order of calls within
 * a slot matters, since later answers depend on what earlier calls created, moved or refused.
 */
#include "agent_test_doubles.h"
#include "book_tool_doubles.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/ai/presentation/agent_labels.h"
#include "features/memory/application/book_memory.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// Keeps nothing: load gives an empty list, and save drops the entries and only counts the call.
// What list_memories shows after remember therefore comes from BookMemory itself, and saves tells
// how often it wrote.
class ToolsMemory : public MemoryStore
{
public:
    QFuture<QList<MemoryEntry>> load() override { return QtFuture::makeReadyFuture(QList<MemoryEntry>()); }
    QFuture<void> save(const QList<MemoryEntry> &) override
    {
        ++saves;
        return QtFuture::makeReadyFuture();
    }
    int saves = 0;
};

// Keeps the registry's order, so a comparison checks the place of each tool and not just its
// presence.
QStringList namesOf(const MorvaneToolRegistry &registry)
{
    QStringList names;
    for (const MorvaneToolPointer &tool : registry.tools())
        names.append(tool->name());
    return names;
}

// The 34 tools of a book without history or memory, in registry order. Positions matter: index 7
// is list_chapters, and the history tools go in before index 22, search_book, so a tool added
// above that point shifts the numbers used in registryOrderAndRisks.
const QStringList kBookTools {
    "ask_author", "get_current_datetime", "read_writing_guide", "get_project_info", "get_open_chapter",
    "open_chapter", "list_text_diagnostics", "list_chapters", "read_chapter", "create_chapter",
    "create_chapters", "rename_chapter", "rename_chapters", "move_chapter", "delete_chapter", "list_pages",
    "create_page", "move_page", "move_page_to_chapter", "move_pages_to_chapter", "delete_page", "delete_pages",
    "search_book", "list_notes", "create_note", "propose_edit", "propose_edits", "propose_append",
    "replace_text", "list_edits", "withdraw_edit", "list_tasks", "create_task", "archive_tasks",
};
// Registered only when the dependencies carry a history; the seven stand together between
// delete_pages and search_book.
const QStringList kHistoryTools { "list_history", "read_chapter_snapshot", "diff_chapter_snapshot",
    "diff_history_snapshot", "restore_page", "restore_chapter", "restore_book" };
// Registered when the dependencies carry a memory, after the book's own tools and before the
// appended ones.
const QStringList kMemoryTools { "remember", "list_memories", "forget_memory" };

} // namespace

// Qt Test runs each private slot as a test; a slot with a matching _data slot runs once per row,
// with QFETCH reading the row's columns. As the ToolBook is local to the slot, every row starts
// from the same book and task ids begin again at task-1.
class TestBookTools : public QObject
{
    Q_OBJECT

private slots:
    void registryOrderAndRisks()
    {
        ToolBook book;
        BookToolDependencies bare = book.dependencies();
        // Without a history its seven tools drop out and the others keep their order.
        bare.history = nullptr;
        QCOMPARE(namesOf(buildBookToolRegistry(bare)), kBookTools);
        QCOMPARE(namesOf(book.registry()).mid(22, 7), kHistoryTools);

        // The dependencies hold a plain pointer to the memory, so it is declared before the
        // dependencies and registries that use it and outlives them.
        BookMemory memory(std::make_shared<ToolsMemory>(), {});
        BookToolDependencies deps = book.dependencies();
        deps.memory = &memory;
        deps.appendedTools = { std::make_shared<FakeTool>(QStringLiteral("list_character_cast"), ToolRisk::readOnly) };
        const MorvaneToolRegistry full = buildBookToolRegistry(deps);
        // 34 book tools with 7 history tools in their middle, then 3 memory tools, then the
        // appended one: 45 in all.
        QCOMPARE(namesOf(full), kBookTools.mid(0, 22) + kHistoryTools + kBookTools.mid(22) + kMemoryTools
                + QStringList { "list_character_cast" });

        QMap<ToolRisk, int> risks;
        const QStringList noArguments { "get_current_datetime", "get_project_info", "get_open_chapter",
            "list_chapters", "list_pages", "list_edits", "list_memories", "list_notes", "list_tasks" };
        for (const MorvaneToolPointer &tool : full.tools()) {
            // Counted before the skip below, so the appended FakeTool is in the totals too; it is
            // the + 1 in the read-only count.
            ++risks[tool->risk()];
            if (tool->name() == QLatin1String("list_character_cast"))
                continue;
            // Every schema is an object schema whose required arguments are among its properties,
            // each with a type, and every description is written out.
            const JsonValue schemaValue = tool->inputSchema();
            // The JsonValue has a name of its own so that it stays alive for as long as schema is
            // used.
            const Json &schema = schemaValue.json();
            QCOMPARE(schema.value("type", std::string()), std::string("object"));
            QVERIFY2(schema["properties"].is_object(), qPrintable(tool->name()));
            // A schema may leave out "required"; the empty array as default makes the loop do
            // nothing then.
            for (const Json &name : schema.value("required", Json::array()))
                QVERIFY2(schema["properties"].contains(name.get<std::string>()), qPrintable(tool->name()));
            for (const auto &property : schema["properties"].items())
                QVERIFY2(property.value().contains("type"), qPrintable(tool->name()));
            QVERIFY2(tool->description().size() > 30, qPrintable(tool->name()));
            // The comparison is on the exact text, so a tool without arguments still has to send
            // an empty "properties" object, and "type" has to come first.
            if (noArguments.contains(tool->name()))
                QCOMPARE(tool->inputSchema().compactText(), QByteArray("{\"type\":\"object\",\"properties\":{}}"));
        }
        // The three totals add up to the 45 registered tools: 23 + 18 + 4. Adding a tool or
        // changing a risk means changing one of them.
        QCOMPARE(risks[ToolRisk::readOnly], 22 + 1);
        QCOMPARE(risks[ToolRisk::reversibleWrite], 18);
        QCOMPARE(risks[ToolRisk::destructive], 4);
        QCOMPARE(full.find(QStringLiteral("delete_chapter"))->risk(), ToolRisk::destructive);
        // A proposal is rated read-only, so a tool's risk cannot be told from whether its name
        // sounds like a write.
        QCOMPARE(full.find(QStringLiteral("propose_edit"))->risk(), ToolRisk::readOnly);

        // An appended tool with a book tool's name takes that tool's place.
        deps.appendedTools = { std::make_shared<FakeTool>(QStringLiteral("list_chapters"), ToolRisk::destructive) };
        const MorvaneToolRegistry replaced = buildBookToolRegistry(deps);
        // 34 + 7 + 3 = 44: the replacement adds no entry, and list_character_cast is gone because
        // appendedTools was overwritten.
        QCOMPARE(namesOf(replaced).size(), 44);
        QCOMPARE(replaced.tools()[7]->risk(), ToolRisk::destructive);
    }

    // The author never reads a tool's English name in the agent panel.
    void everyToolHasARussianLabel()
    {
        ToolBook book;
        BookMemory memory(std::make_shared<ToolsMemory>(), {});
        BookToolDependencies deps = book.dependencies();
        deps.memory = &memory;
        // Only lower-case Russian letters and spaces pass. ё lies outside the range а-я and has to
        // be listed by itself. An empty label fails, and so does a tool's own name, with its Latin
        // letters and underscores.
        static const QRegularExpression russian(QStringLiteral("^[а-яё ]+$"));
        for (const QString &name : namesOf(buildBookToolRegistry(deps)))
            QVERIFY2(russian.match(agentToolLabel(name)).hasMatch(), qPrintable(name));
    }

    void memoryTools()
    {
        ToolBook book;
        auto store = std::make_shared<ToolsMemory>();
        BookMemory memory(store, {});
        BookToolDependencies deps = book.dependencies();
        deps.memory = &memory;
        book.tools = buildBookToolRegistry(deps);
        // The id is generated, so it is read from the answer and put into the later expectations
        // instead of being written out. The spaces around the text are there to show that it is
        // stored untrimmed.
        const Json remembered = Json::parse(book.call("remember", "{\"text\":\" Автор — Андрей \"}").toStdString());
        const std::string id = remembered["memoryId"].get<std::string>();
        QVERIFY(QString::fromStdString(id).startsWith(QStringLiteral("memory-")));
        QCOMPARE(book.call("list_memories"),
            QStringLiteral("{\"memories\":[{\"id\":\"%1\",\"text\":\" Автор — Андрей \"}]}").arg(QString::fromStdString(id)));
        // An unknown id is answered with an error and changes nothing, so the count below is still
        // 1, from remember alone.
        QCOMPARE(book.call("forget_memory", "{\"memoryId\":\"memory-0-0\"}"),
            QStringLiteral("{\"error\":\"Запись памяти с таким id не найдена.\"}"));
        QCOMPARE(store->saves, 1);
        QCOMPARE(book.call("forget_memory", QStringLiteral("{\"memoryId\":\"%1\"}").arg(QString::fromStdString(id)).toUtf8().constData()),
            QStringLiteral("{\"forgotten\":true}"));
        QCOMPARE(book.call("list_memories"), QStringLiteral("{\"memories\":[]}"));
        // The second save is the successful forget_memory; listing the entries does not write.
        QCOMPARE(store->saves, 2);
    }

    // Offsets are in seconds: 5 * 3600 + 1800 = 19800 gives +05:30. The half hours are there for
    // the minutes part, and the negative row checks that -12600 becomes -03:30, with the sign on
    // the whole offset and not on the minutes as well.
    void currentDateTime_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("answer");
        QTest::newRow("five and a half ahead")
            << 5 * 3600 + 1800
            << "{\"iso\":\"2026-05-01T10:30:00.000+05:30\",\"date\":\"2026-05-01\",\"time\":\"10:30\",\"weekday\":\"пятница\",\"timezoneOffset\":\"+05:30\"}";
        QTest::newRow("three and a half behind")
            << -(3 * 3600 + 1800)
            << "{\"iso\":\"2026-05-01T10:30:00.000-03:30\",\"date\":\"2026-05-01\",\"time\":\"10:30\",\"weekday\":\"пятница\",\"timezoneOffset\":\"-03:30\"}";
    }
    void currentDateTime()
    {
        QFETCH(int, offset);
        QFETCH(QString, answer);
        ToolBook book;
        // The clock is set before the call, so the answer depends on this moment and zone and not
        // on the machine's.
        book.now = QDateTime(QDate(2026, 5, 1), QTime(10, 30), QTimeZone(offset));
        QCOMPARE(book.call("get_current_datetime"), answer);
    }

    // Due dates need the date grounded in the same run; the clock forgets every run once it
    // holds 256.
    void dueDatesNeedTheDateFirst()
    {
        ToolBook book;
        const QString ungrounded = QStringLiteral(
            "{\"error\":\"Текущая дата не проверена. Сначала вызовите get_current_datetime, затем повторите create_task.\"}");
        // Refused because this run has not asked for the date yet. The refusal uses up no id: the
        // next task is task-1.
        QCOMPARE(book.call("create_task", "{\"title\":\"Сдать главу\",\"dueInDays\":1}"), ungrounded);
        // A task without a due date needs no grounding.
        QCOMPARE(book.call("create_task", "{\"title\":\"Без срока\"}"), QStringLiteral("{\"taskId\":\"task-1\"}"));
        book.call("get_current_datetime");
        // Grounded now: 1 May plus one day gives 2 May.
        QCOMPARE(book.call("create_task", "{\"title\":\"Сдать главу\",\"dueInDays\":1,\"priority\":\"high\"}"),
            QStringLiteral("{\"taskId\":\"task-2\",\"dueDate\":\"2026-05-02\"}"));
        QCOMPARE(book.tasks.tasks.last().priority(), BookTaskPriority::high);
        // A due date is stored as the midnight that begins the day, here in UTC+3, and not as the
        // current time moved by a day.
        QCOMPARE(book.tasks.tasks.last().dueDate()->toDateTime(),
            QDateTime(QDate(2026, 5, 2), QTime(0, 0), QTimeZone(3 * 3600)));
        // Grounding belongs to one run: the first run's date does not help run-2.
        QCOMPARE(book.call("create_task", "{\"title\":\"Сдать главу\",\"dueInDays\":1}", QStringLiteral("run-2")), ungrounded);

        // The first run and these 255 make 256, which fills the clock. run-last is the one that
        // makes it forget them all, and it is then the only run grounded.
        for (int run = 0; run < 255; ++run)
            book.call("get_current_datetime", "{}", QStringLiteral("run-x%1").arg(run));
        book.call("get_current_datetime", "{}", QStringLiteral("run-last"));
        // The first run was grounded earlier and has now been forgotten, so it is refused again,
        // while run-last is served below.
        QCOMPARE(book.call("create_task", "{\"title\":\"Т\",\"dueInDays\":1}"), ungrounded);
        QCOMPARE(book.call("create_task", "{\"title\":\"Т\",\"dueInDays\":1}", QStringLiteral("run-last")),
            QStringLiteral("{\"taskId\":\"task-3\",\"dueDate\":\"2026-05-02\"}"));
    }

    void taskArguments_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("both") << "{\"title\":\"Т\",\"dueDate\":\"2026-05-03\",\"dueInDays\":1}"
                              << "{\"error\":\"Передайте либо dueDate, либо dueInDays, но не оба.\"}";
        // One day beyond the largest allowed value; the next row is one below the smallest.
        QTest::newRow("too far") << "{\"title\":\"Т\",\"dueInDays\":3651}" << "{\"error\":\"dueInDays должен быть от 0 до 3650.\"}";
        QTest::newRow("negative") << "{\"title\":\"Т\",\"dueInDays\":-1}" << "{\"error\":\"dueInDays должен быть от 0 до 3650.\"}";
        // 2028 is a leap year and 2027 is not, so the same 29 February is taken here and refused
        // in "common year".
        QTest::newRow("leap day") << "{\"title\":\"Т\",\"dueDate\":\"2028-02-29\"}" << "{\"taskId\":\"task-1\",\"dueDate\":\"2028-02-29\"}";
        const QString dateError = "{\"error\":\"dueDate должен быть датой в формате ГГГГ-ММ-ДД.\"}";
        QTest::newRow("common year") << "{\"title\":\"Т\",\"dueDate\":\"2027-02-29\"}" << dateError;
        QTest::newRow("thirtieth of February") << "{\"title\":\"Т\",\"dueDate\":\"2028-02-30\"}" << dateError;
        // The date is not trimmed, unlike the chapterId of open_chapter: a leading space makes it
        // invalid.
        QTest::newRow("spaces") << "{\"title\":\"Т\",\"dueDate\":\" 2028-02-01\"}" << dateError;
        // Zero is a valid distance and means the current day.
        QTest::newRow("today") << "{\"title\":\"Т\",\"dueInDays\":0}" << "{\"taskId\":\"task-1\",\"dueDate\":\"2026-05-01\"}";
    }
    void taskArguments()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, answer);
        ToolBook book;
        // Grounds the run first, so that the rows test the arguments and do not stop at the
        // unchecked date.
        book.call("get_current_datetime");
        QCOMPARE(book.call("create_task", arguments.toUtf8().constData()), answer);
    }

    void archiveTasks()
    {
        ToolBook book;
        book.call("create_task", "{\"title\":\"a\"}");
        // A repeated id refuses the whole call. The same goes for a value that is not a string,
        // with the same message, and neither archives anything: task-1 is still there for the last
        // call.
        QCOMPARE(book.call("archive_tasks", "{\"taskIds\":[\"task-1\",\"task-1\"]}"),
            QStringLiteral("{\"error\":\"Все taskIds должны быть уникальными строками.\"}"));
        QCOMPARE(book.call("archive_tasks", "{\"taskIds\":[\"task-1\",5]}"),
            QStringLiteral("{\"error\":\"Все taskIds должны быть уникальными строками.\"}"));
        QCOMPARE(book.call("archive_tasks", "{\"taskIds\":[]}"), QStringLiteral("{\"error\":\"Передайте от 1 до 100 id задач.\"}"));
        // An unknown id does not stop the others; the answer sorts the ids into archived and not
        // found.
        QCOMPARE(book.call("archive_tasks", "{\"taskIds\":[\"task-1\",\"b\"]}"),
            QStringLiteral("{\"archivedCount\":1,\"archivedTaskIds\":[\"task-1\"],\"notFoundTaskIds\":[\"b\"]}"));
        // An archived task no longer appears in the list.
        QCOMPARE(book.call("list_tasks"), QStringLiteral("{\"tasks\":[]}"));
    }

    void openChapter_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("open");
        // The id is trimmed before the check, so spaces alone count as empty. On either error the
        // chapter that was open, c1, stays open.
        QTest::newRow("blank") << "{\"chapterId\":\"  \"}"
                               << "{\"error\":\"Пустой chapterId. Возьмите идентификатор из list_chapters.\"}" << "c1";
        QTest::newRow("unknown") << "{\"chapterId\":\"c9\"}"
                                 << "{\"error\":\"Не удалось открыть главу «c9». Сверьте идентификатор через list_chapters и повторите.\"}"
                                 << "c1";
        // The spaces around c2 are trimmed away, and the answer gives the clean id.
        QTest::newRow("another") << "{\"chapterId\":\" c2 \"}" << "{\"success\":true,\"openChapterId\":\"c2\"}" << "c2";
        // Opening the chapter that is already open is a success and not an error.
        QTest::newRow("the open one") << "{\"chapterId\":\"c1\"}" << "{\"success\":true,\"openChapterId\":\"c1\"}" << "c1";
    }
    void openChapter()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, answer);
        QFETCH(QString, open);
        ToolBook book;
        QCOMPARE(book.call("open_chapter", arguments.toUtf8().constData()), answer);
        QCOMPARE(book.session->openChapterId(), open);
        // Asks the tool as well as the session, since the text has to come from the chapter now
        // open.
        QCOMPARE(book.call("get_open_chapter"),
            QStringLiteral("{\"chapterId\":\"%1\",\"text\":\"Текст %1\"}").arg(open));
    }

    // The windows are cut from a chapter of 30000 units. A next of -1 means that nothing follows:
    // hasMore is false and nextOffset is left out.
    void readChapterWindows_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("next");
        QTest::newRow("defaults") << "{\"chapterId\":\"c1\"}" << 0 << 12000 << 12000;
        // A maxChars out of range is moved to the nearest limit instead of being refused: 200
        // becomes 1000.
        QTest::newRow("at least 1000") << "{\"chapterId\":\"c1\",\"maxChars\":200}" << 0 << 1000 << 1000;
        // 90000 is lowered to 50000, which is still more than the chapter, so the answer is the
        // whole 30000.
        QTest::newRow("at most 50000") << "{\"chapterId\":\"c1\",\"maxChars\":90000}" << 0 << 30000 << -1;
        // Half a window before 100 would be 100 - 6000, below zero, so the window starts at 0 and
        // keeps its full length.
        QTest::newRow("around near the start") << "{\"chapterId\":\"c1\",\"around\":100}" << 0 << 12000 << 12000;
        // The window is centred: 20000 - 12000 / 2 = 14000, and it ends at 26000, which is the
        // next offset. The offset of 3 is ignored.
        QTest::newRow("around wins over offset") << "{\"chapterId\":\"c1\",\"around\":20000,\"offset\":3}" << 14000 << 12000 << 26000;
        // An offset past the end is moved to the end and gives an empty text, not an error.
        QTest::newRow("offset past the end") << "{\"chapterId\":\"c1\",\"offset\":40000}" << 30000 << 0 << -1;
        // The largest signed 64-bit number. The start is 30000 and not 24000, so half the window
        // is taken off before the result is limited to the chapter's length.
        QTest::newRow("huge around") << "{\"chapterId\":\"c1\",\"around\":9223372036854775807}" << 30000 << 0 << -1;
    }
    void readChapterWindows()
    {
        QFETCH(QString, arguments);
        QFETCH(int, offset);
        QFETCH(int, length);
        QFETCH(int, next);
        ToolBook book;
        QString text;
        // Each piece is 7 units long, so 4286 of them give 30002, and truncate takes off the last
        // two. The changing digit makes neighbouring pieces differ, so a window that is a few
        // units off does not compare equal.
        for (int i = 0; text.size() < 30000; ++i)
            text += QStringLiteral("Слово%1 ").arg(i % 10);
        text.truncate(30000);
        // The range 0 to 8 is the whole starting text, "Текст c1", so the chapter is exactly the
        // text built above.
        QVERIFY(book.editor().replaceTextRange(QStringLiteral("c1-b1"), 0, 8, text));
        const Json answer = Json::parse(book.call("read_chapter", arguments.toUtf8().constData()).toStdString());
        QCOMPARE(QString::fromStdString(answer.begin().key()), QStringLiteral("chapterId"));
        QCOMPARE(answer["offset"].get<int>(), offset);
        QCOMPARE(QString::fromStdString(answer["text"].get<std::string>()), text.mid(offset, length));
        QCOMPARE(answer["hasMore"].get<bool>(), next >= 0);
        // The key has to be absent at the end of the chapter, not present with a null or a -1.
        QCOMPARE(answer.contains("nextOffset"), next >= 0);
        if (next >= 0)
            QCOMPARE(answer["nextOffset"].get<int>(), next);
        QCOMPARE(book.call("read_chapter", "{\"chapterId\":\"c9\"}"), QStringLiteral("{\"error\":\"В книге нет такой главы.\"}"));
    }

    void listChaptersAndSearch()
    {
        ToolBook book;
        // Sixteen units, which is the characterCount expected below. The edit is made in the
        // editor and not saved here, so the list and the search both have to see the text as it
        // stands there.
        QVERIFY(book.editor().replaceTextRange(QStringLiteral("c1-b1"), 0, 8, QStringLiteral("Маяк светит. Ещё")));
        QCOMPARE(book.call("list_chapters"),
            QStringLiteral("{\"chapters\":[{\"id\":\"c1\",\"title\":\"Глава c1\",\"characterCount\":16},"
                           "{\"id\":\"c2\",\"title\":\"Глава c2\",\"characterCount\":8},{\"id\":\"c3\",\"title\":\"Глава c3\",\"characterCount\":8}]}"));
        // A limit of 0 still gives one match, so it is raised and not taken as "none". The quote
        // is the sentence alone, while the context goes on to the text after it.
        QCOMPARE(book.call("search_book", "{\"query\":\"маяк\",\"limit\":0}"),
            QStringLiteral("{\"matches\":[{\"chapterId\":\"c1\",\"chapterTitle\":\"Глава c1\",\"quote\":\"Маяк светит.\",\"context\":\"Маяк светит. Ещё\",\"offset\":0}]}"));
        QCOMPARE(book.call("search_book", "{\"query\":\"а и ?\"}"), QStringLiteral("{\"matches\":[]}"));
    }

    void spellingFindings()
    {
        ToolBook book;
        // The misspelt word takes units 5 to 9 and its sentence, "Двва три!", 5 to 14. The whole
        // text is 22 units, the range replaced further down.
        QVERIFY(book.editor().replaceTextRange(QStringLiteral("c1-b1"), 0, 8, QStringLiteral("Раз. Двва три! Четыре?")));
        book.diagnostics->misspelt.insert(QStringLiteral("Двва"), { QStringLiteral("Два"), QStringLiteral("Дива") });
        // The diagnosticId spells the engine, start and end, so 5:9 goes with offset 5 and length
        // 4. Each recommendation carries a ready correction that replaces the whole sentence,
        // because the sentence is the anchor: "Двва три!" becomes "Два три!".
        QCOMPARE(book.call("list_text_diagnostics"),
            QStringLiteral(
                "{\"chapterId\":\"c1\",\"chapterTitle\":\"Глава c1\",\"total\":1,\"offset\":0,\"items\":[{\"diagnosticId\":\"hunspell:5:9\","
                "\"kind\":\"spelling\",\"severity\":\"error\",\"ruleId\":\"unknown-word\",\"engineId\":\"hunspell\",\"offset\":5,\"length\":4,"
                "\"text\":\"Двва\",\"message\":\"Неизвестное слово «Двва».\",\"anchorQuote\":\"Двва три!\",\"anchorOccurrence\":0,"
                "\"recommendations\":[{\"replacement\":\"Два\",\"correction\":{\"kind\":\"replace\",\"anchorQuote\":\"Двва три!\","
                "\"anchorOccurrence\":0,\"replacement\":\"Два три!\",\"reason\":\"Неизвестное слово «Двва».\"}},"
                "{\"replacement\":\"Дива\",\"correction\":{\"kind\":\"replace\",\"anchorQuote\":\"Двва три!\",\"anchorOccurrence\":0,"
                "\"replacement\":\"Дива три!\",\"reason\":\"Неизвестное слово «Двва».\"}}]}]}"));
        // Paging: past the end there is nothing more.
        QCOMPARE(book.call("list_text_diagnostics", "{\"offset\":1}"),
            QStringLiteral("{\"chapterId\":\"c1\",\"chapterTitle\":\"Глава c1\",\"total\":1,\"offset\":1,\"items\":[]}"));
        const QString limits = QStringLiteral("{\"error\":\"offset должен быть не меньше 0, limit — от 1 до 200.\"}");
        // Unlike read_chapter, this tool refuses a value out of range instead of moving it to the
        // limit.
        QCOMPARE(book.call("list_text_diagnostics", "{\"limit\":0}"), limits);
        QCOMPARE(book.call("list_text_diagnostics", "{\"limit\":201}"), limits);
        QCOMPARE(book.call("list_text_diagnostics", "{\"offset\":-1}"), limits);

        // The same sentence twice before the word's own: the third copy is occurrence 2.
        QVERIFY(book.editor().replaceTextRange(QStringLiteral("c1-b1"), 0, 22, QStringLiteral("Ой двва. Ой двва. Ой двва.")));
        book.diagnostics->misspelt.clear();
        // The word is in lower case as in the new text, and has no suggestions, so a finding has
        // to come out without them too.
        book.diagnostics->misspelt.insert(QStringLiteral("двва"), {});
        // The words start at 3, 12 and 21. Skipping two findings leaves the last one, and as it is
        // the last of three there is no nextOffset even though the limit was reached.
        const Json found = Json::parse(book.call("list_text_diagnostics", "{\"offset\":2,\"limit\":1}").toStdString());
        QCOMPARE(found["items"][0]["anchorQuote"].get<std::string>(), std::string("Ой двва."));
        QCOMPARE(found["items"][0]["anchorOccurrence"].get<int>(), 2);
        QVERIFY(!found.contains("nextOffset"));

        book.diagnostics->stale = true;
        // The range 3 to 31 ends beyond the text of 26 units, so no anchor can be cut. The item
        // stays in the list with its id and message, and an error takes the place of the anchor
        // and corrections. The expected key order also relies on Json keeping keys as they came
        // instead of sorting them.
        QCOMPARE(QString::fromStdString(Json::parse(book.call("list_text_diagnostics", "{\"limit\":1}").toStdString())["items"][0].dump()),
            QStringLiteral("{\"diagnosticId\":\"hunspell:3:31\",\"message\":\"Неизвестное слово «двва».\",\"error\":\"Диапазон диагностики устарел.\"}"));
    }

    void chapterStructure()
    {
        ToolBook book;
        // c2 already stands at index 1: moving a chapter to its own place succeeds and leaves the
        // order alone.
        QCOMPARE(book.call("move_chapter", "{\"chapterId\":\"c2\",\"newIndex\":1}"),
            QStringLiteral("{\"success\":true,\"chapterId\":\"c2\",\"openChapterId\":\"c1\",\"chapters\":[{\"index\":0,\"id\":\"c1\",\"title\":\"Глава c1\"},"
                           "{\"index\":1,\"id\":\"c2\",\"title\":\"Глава c2\"},{\"index\":2,\"id\":\"c3\",\"title\":\"Глава c3\"}]}"));
        // With three chapters the valid indexes are 0 to 2. A refused call still reports the open
        // chapter, so the agent can correct itself from the answer.
        QVERIFY(book.call("move_chapter", "{\"chapterId\":\"c2\",\"newIndex\":3}")
                    .startsWith(QStringLiteral("{\"error\":\"Индекс 3 вне структуры из 3 глав.\",\"success\":false,\"openChapterId\":\"c1\"")));
        QVERIFY(book.call("move_chapter", "{\"chapterId\":\"c9\",\"newIndex\":0}")
                    .startsWith(QStringLiteral("{\"error\":\"В книге нет такой главы.\",\"success\":false")));
        // A chapter the book does not hold is refused in the author's words, without the id the
        // agent made up: the agent passes the answer on.
        for (const char *call : { "rename_chapter", "delete_chapter" }) {
            // Both tools get the same arguments; delete_chapter has no use for the title.
            const QString answer = book.call(call, "{\"chapterId\":\"chapter-7f3a\",\"title\":\"Х\"}");
            QVERIFY2(answer.startsWith(QStringLiteral("{\"error\":\"В книге нет такой главы.\",\"success\":false")),
                qPrintable(answer));
            QVERIFY(!answer.contains(QStringLiteral("7f3a")));
        }
        // From here on the order is c3, c1, c2, which the index used after rename_chapters depends
        // on.
        QVERIFY(book.call("move_chapter", "{\"chapterId\":\"c3\",\"newIndex\":0}").contains("\"chapters\":[{\"index\":0,\"id\":\"c3\""));
        QVERIFY(book.call("create_chapter", "{\"title\":\"   \"}")
                    .startsWith(QStringLiteral("{\"error\":\"Название главы не может быть пустым.\",\"success\":false")));
        QVERIFY(book.call("rename_chapter", "{\"chapterId\":\"c1\",\"title\":\" \"}")
                    .startsWith(QStringLiteral("{\"error\":\"Название главы не может быть пустым.\"")));

        // A title that is not a string does not stop the batch: the chapter is created all the
        // same, and its entry simply has no title.
        const Json created = Json::parse(book.call("create_chapters", "{\"titles\":[\"А\",5,\"Б\"]}").toStdString());
        QCOMPARE(created["success"].get<bool>(), true);
        QCOMPARE(created["createdCount"].get<int>(), 3);
        QVERIFY(!created["created"][1].contains("title"));
        QCOMPARE(created["created"][2]["title"].get<std::string>(), std::string("Б"));
        // The last chapter created is the one left open.
        QVERIFY(created["openChapterId"] == created["created"][2]["chapterId"]);
        QCOMPARE(created["chapters"].size(), std::size_t(6));

        // Renames are applied one by one, so one bad entry makes success false but does not undo
        // the others. Every error carries the index of its entry in the request.
        const QString renamed = book.call("rename_chapters",
            "{\"renames\":[{\"chapterId\":\"c1\",\"title\":\"Начало\"},{\"chapterId\":\"c2\"},{\"chapterId\":\"c9\",\"title\":\"Х\"}]}");
        QCOMPARE(renamed,
            QStringLiteral("{\"success\":false,\"renamedCount\":1,\"renamed\":[{\"index\":0,\"chapterId\":\"c1\"}],\"errors\":["
                           "{\"index\":1,\"error\":\"Нужны строковые chapterId и title.\"},{\"index\":2,\"error\":\"В книге нет такой главы.\"}]}"));
        // c1 is at index 1 because c3 was moved in front of it.
        QCOMPARE(book.session->outline().chapters()[1].title(), QStringLiteral("Начало"));

        QString many = QStringLiteral("{\"titles\":[");
        // 51 titles, one above the limit. Each adds a comma after itself, and chop takes off the
        // last one, which would make the JSON invalid.
        for (int i = 0; i < 51; ++i)
            many += QStringLiteral("\"Г%1\",").arg(i);
        many.chop(1);
        many += QStringLiteral("]}");
        QCOMPARE(book.call("create_chapters", many.toUtf8().constData()),
            QStringLiteral("{\"error\":\"За один вызов можно создать не больше 50 глав.\"}"));
        QCOMPARE(book.call("create_chapters", "{\"titles\":[]}"),
            QStringLiteral("{\"error\":\"Передайте titles — непустой список названий глав.\"}"));
        // Still the 3 chapters of the start and the 3 created above: the batch that was too long
        // was refused as a whole, and the blank title made no chapter.
        QCOMPARE(book.session->outline().chapters().size(), 6);
    }

    // A book keeps at least one chapter. The refusal lists the chapters, which shows that c1 is
    // still there.
    void onlyChapterIsNotDeleted()
    {
        ToolBook book(1);
        QCOMPARE(book.call("delete_chapter", "{\"chapterId\":\"c1\"}"),
            QStringLiteral("{\"error\":\"Нельзя удалить единственную главу книги.\",\"success\":false,\"openChapterId\":\"c1\","
                           "\"chapters\":[{\"index\":0,\"id\":\"c1\",\"title\":\"Глава c1\"}]}"));
    }

    void pages()
    {
        ToolBook book;
        MorvaneEditorController &editor = book.editor();
        // No layout from the editor: the chapter is one page.
        QCOMPARE(book.call("list_pages"),
            QStringLiteral("{\"chapterId\":\"c1\",\"pages\":[{\"index\":0,\"pageId\":\"c1-b1\",\"blockIds\":[\"c1-b1\"],\"preview\":\"Текст c1\","
                           "\"characterCount\":8,\"isEmpty\":true}]}")
                .replace(QStringLiteral("true"), QStringLiteral("false")));
        QCOMPARE(book.call("delete_page", "{\"pageId\":\"c1-b1\"}"),
            QStringLiteral("{\"error\":\"Нельзя удалить единственную страницу главы.\",\"success\":false,\"chapterId\":\"c1\",\"pages\":["
                           "{\"index\":0,\"pageId\":\"c1-b1\",\"blockIds\":[\"c1-b1\"],\"preview\":\"Текст c1\",\"characterCount\":8,\"isEmpty\":false}]}"));
        // Moving the only page away would leave the chapter without pages, so it is refused just
        // as deleting it is.
        QVERIFY(book.call("move_page_to_chapter", "{\"pageId\":\"c1-b1\",\"targetChapterId\":\"c2\"}")
                    .startsWith(QStringLiteral("{\"error\":\"Нельзя перенести единственную страницу главы.")));

        const Json created = Json::parse(book.call("create_page", "{\"afterPageId\":\"c1-b1\"}").toStdString());
        QCOMPARE(created["success"].get<bool>(), true);
        const QString blank = QString::fromStdString(created["pageId"].get<std::string>());
        QCOMPARE(created["pages"].size(), std::size_t(2));
        QVERIFY(created["pages"][1]["pageId"] == created["pageId"]);
        QCOMPARE(created["pages"][1]["isEmpty"].get<bool>(), true);

        // A stale layout is ignored; one that covers the chapter is taken as it is.
        book.layout = { { QStringLiteral("c1-b1") }, { QStringLiteral("gone") } };
        // The block "gone" is not in the chapter, so this layout is dropped and the pages are
        // worked out as they were without one.
        QCOMPARE(Json::parse(book.call("list_pages").toStdString())["pages"].size(), std::size_t(2));
        book.layout = { { QStringLiteral("c1-b1"), blank } };
        // Both blocks on one page: the count goes from two to one, which shows that the layout is
        // used.
        QCOMPARE(Json::parse(book.call("list_pages").toStdString())["pages"].size(), std::size_t(1));
        book.layout = { { QStringLiteral("c1-b1") }, { blank } };

        QCOMPARE(Json::parse(book.call("move_page", "{\"pageId\":\"c1-b1\",\"newIndex\":0}").toStdString())["success"].get<bool>(), true);
        // With two pages the valid indexes are 0 and 1.
        QVERIFY(book.call("move_page", "{\"pageId\":\"c1-b1\",\"newIndex\":2}")
                    .startsWith(QStringLiteral("{\"error\":\"Индекс 2 вне структуры из 2 страниц.\"")));
        // A page with text is not deleted directly: the agent is told to propose the removal of
        // the text first. Only the blank page below can go.
        QVERIFY(book.call("delete_page", "{\"pageId\":\"c1-b1\"}")
                    .startsWith(QStringLiteral("{\"error\":\"Страница содержит текст. Сначала предложите его удаление через корректировку.\"")));
        QVERIFY(book.call("delete_page", "{\"pageId\":\"nope\"}").startsWith(QStringLiteral("{\"error\":\"Страница с id «nope» не найдена.\"")));
        // The blank page is deleted although the second entry is not a string. The error has index
        // 1, its place in the request.
        const QString deleted = book.call("delete_pages", QStringLiteral("{\"pageIds\":[\"%1\",7]}").arg(blank).toUtf8().constData());
        QVERIFY2(deleted.startsWith(QStringLiteral("{\"success\":false,\"deletedCount\":1,\"deleted\":[{\"index\":0,\"pageId\":\"%1\"}],"
                                                   "\"errors\":[{\"index\":1,\"error\":\"pageId должен быть строкой.\"}],\"chapterId\":\"c1\"")
                                        .arg(blank)),
            qPrintable(deleted));
        // Only c1-b1 is left, so the deletion reached the editor and not just the answer.
        QCOMPARE(editor.blocks().size(), 1);
        book.layout.clear();
    }

    void movePagesToChapters()
    {
        ToolBook book;
        // The new page starts with an empty block, whose id is returned; that is why the text goes
        // in at 0, 0. Without any result the dereference would be invalid.
        const QString second = *book.editor().createPageAfter({ QStringLiteral("c1-b1") });
        QVERIFY(book.editor().replaceTextRange(second, 0, 0, QStringLiteral("Вторая страница")));
        const QString third = *book.editor().createPageAfter({ second });
        QVERIFY(book.editor().replaceTextRange(third, 0, 0, QStringLiteral("Третья страница")));
        // Two good moves, an unknown page and an entry without a target. The byte array behind
        // constData lives until the whole expression ends, so the pointer is valid during the
        // call.
        const QString answer = book.call("move_pages_to_chapter",
            QStringLiteral("{\"moves\":[{\"pageId\":\"%1\",\"targetChapterId\":\"c2\"},{\"pageId\":\"%2\",\"targetChapterId\":\"c3\"},"
                           "{\"pageId\":\"zz\",\"targetChapterId\":\"c3\"},{\"pageId\":\"%1\"}]}")
                .arg(second, third)
                .toUtf8()
                .constData());
        const Json result = Json::parse(answer.toStdString());
        QCOMPARE(result["movedCount"].get<int>(), 2);
        QCOMPARE(result["moved"][1]["targetChapterId"].get<std::string>(), std::string("c3"));
        QCOMPARE(result["errors"].size(), std::size_t(2));
        // The entry without a target comes second among the errors, after the unknown page, in the
        // order of the request.
        QCOMPARE(result["errors"][1]["error"].get<std::string>(), std::string("Нужны строковые pageId и targetChapterId."));
        QCOMPARE(result["chapterId"].get<std::string>(), std::string("c1"));
        QCOMPARE(result["pages"].size(), std::size_t(1));
        // Moving pages into other chapters does not open them: the agent's answer and the session
        // both stay with c1, which has one page left.
        QCOMPARE(book.session->openChapterId(), QStringLiteral("c1"));
        // The page arrives at the end of the target chapter, and in the stored book, though c3 was
        // not opened.
        QCOMPARE(book.book.storedChapter(QStringLiteral("c3")).blocks().last().text(), QStringLiteral("Третья страница"));
    }
};

// The test class is declared in a .cpp, so moc's output has to be included below it for Q_OBJECT
// to link.
MORVANE_TEST(TestBookTools)
#include "tst_book_tools.moc"
