/*
 * Calls the agent's editing tools on a test book and compares the exact JSON they answer with, and
 * often the text left in the open chapter. ToolBook supplies the editor, the session and a fake
 * edits service that records its calls, and tools are mostly called by name through it. Two tests
 * go round that: the runaway pattern calls the replacing function directly to set a short time
 * limit, and the anchor test puts in the real edits service over a temporary folder. setBlocks
 * lays out the chapter beforehand, and textsOf reads it back.
 */
#include "book_tool_doubles.h"
#include "features/ai/application/regex_replace.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edits_service.h"
#include "features/edits/infrastructure/workspace_edits_store_io.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// The open chapter's blocks, one per text.
void setBlocks(MorvaneEditorController &editor, const QStringList &texts)
{
    // The first text overwrites what block c1-b1 holds, so the list must not be empty. QVERIFY
    // leaves by a bare return: the helper has to stay void, and after a failure the calling test
    // still goes on.
    QVERIFY(editor.replaceTextRange(QStringLiteral("c1-b1"), 0, int(editor.blocks().first().text().size()), texts.first()));
    QString previous = QStringLiteral("c1-b1");
    for (qsizetype i = 1; i < texts.size(); ++i) {
        // Each block goes after the one made before it; inserting after c1-b1 every time would
        // reverse the order.
        const std::optional<QString> id = editor.createPageAfter({ previous });
        QVERIFY(id);
        // The range 0 to 0 replaces nothing, so this fills the new block by insertion.
        QVERIFY(editor.replaceTextRange(*id, 0, 0, texts[i]));
        previous = *id;
    }
}

// The bar marks where blocks meet, so an expected text also shows which block was changed. Texts
// used with it should not contain a bar themselves.
QString textsOf(const MorvaneEditorController &editor)
{
    QStringList texts;
    for (const MorvaneBlock &block : editor.blocks())
        texts.append(block.text());
    return texts.join(u'|');
}

} // namespace

class TestEditTools : public QObject
{
    Q_OBJECT

private slots:
    void replaceText_data()
    {
        // The answer is compared as text, so the order of the JSON keys and the wording of the
        // notes are part of what is checked.
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");

        // Two blocks of 300 give 600 matches. Neither block passes 500 by itself, so the limit has
        // to be counted over the whole chapter.
        const QString many = QStringLiteral("а").repeated(300);
        QTest::newRow("600 matches need a limit")
            << QStringList { many, many } << "{\"pattern\":\"а\",\"replacement\":\"о\"}"
            << "{\"error\":\"Шаблон совпадает больше 500 раз — это почти наверняка ошибка. Сузьте pattern или передайте maxReplacements явно.\"}"
            << many + u'|' + many;
        // An explicit limit may go above 500. The samples stop at five, and there is no note about
        // the limit, because 600 matches leave nothing over.
        QTest::newRow("600 with a limit of 600")
            << QStringList { many, many } << "{\"pattern\":\"а\",\"replacement\":\"о\",\"maxReplacements\":600}"
            << "{\"replacedCount\":600,\"blocksAffected\":2,\"samples\":[{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"}]}"
            << QStringLiteral("о").repeated(300) + u'|' + QStringLiteral("о").repeated(300);
        // Of 16 matches 10 are replaced: all 8 in the first block and 2 in the second. The other 6
        // remain, so the note appears.
        QTest::newRow("the first 10 in order")
            << QStringList { QStringLiteral("а").repeated(8), QStringLiteral("а").repeated(8) }
            << "{\"pattern\":\"а\",\"replacement\":\"о\",\"maxReplacements\":10,\"caseSensitive\":false}"
            << "{\"replacedCount\":10,\"blocksAffected\":2,\"samples\":[{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"},{\"was\":\"а\",\"becomes\":\"о\"}],\"note\":\"Достигнут лимит maxReplacements.\"}"
            << QStringLiteral("оооооооо|ооаааааа");
        // Exactly 500 still passes without a limit; the refusal starts at 501. The empty
        // replacement deletes every letter and leaves an empty block.
        QTest::newRow("exactly 500 without a limit")
            << QStringList { QStringLiteral("а").repeated(500) } << "{\"pattern\":\"а\",\"replacement\":\"\",\"preview\":false}"
            << "{\"replacedCount\":500,\"blocksAffected\":1,\"samples\":[{\"was\":\"а\",\"becomes\":\"\"},{\"was\":\"а\",\"becomes\":\"\"},{\"was\":\"а\",\"becomes\":\"\"},{\"was\":\"а\",\"becomes\":\"\"},{\"was\":\"а\",\"becomes\":\"\"}]}"
            << QString();
        // Four backslashes here become two in the JSON and one in the pattern, which is then \w
        // and has to match Cyrillic letters. The space lies outside both groups, so it disappears.
        // What remains, a space and one word, cannot match again.
        QTest::newRow("swap Cyrillic words")
            << QStringList { QStringLiteral("Мама мыла раму.") } << "{\"pattern\":\"(\\\\w+) (\\\\w+)\",\"replacement\":\"$2$1\"}"
            << "{\"replacedCount\":1,\"blocksAffected\":1,\"samples\":[{\"was\":\"Мама мыла\",\"becomes\":\"мылаМама\"}]}"
            << QStringLiteral("мылаМама раму.");
        // After the C++ and JSON escapes the replacement is a backslash followed by $1, which
        // gives a literal $1 and not a group.
        QTest::newRow("escaped dollar")
            << QStringList { QStringLiteral("цена") } << "{\"pattern\":\"цена\",\"replacement\":\"\\\\$1\"}"
            << "{\"replacedCount\":1,\"blocksAffected\":1,\"samples\":[{\"was\":\"цена\",\"becomes\":\"$1\"}]}" << QStringLiteral("$1");
        // There is no group 9, so $9 adds nothing. $12 is read as group 1 followed by the digit 2,
        // giving a2, and the last dollar has no digit after it and stays. Together that makes
        // [a2$].
        QTest::newRow("group past the count, one digit read")
            << QStringList { QStringLiteral("ab") } << "{\"pattern\":\"(a)(b)\",\"replacement\":\"[$9$12$]\"}"
            << "{\"replacedCount\":1,\"blocksAffected\":1,\"samples\":[{\"was\":\"ab\",\"becomes\":\"[a2$]\"}]}" << QStringLiteral("[a2$]");
        // The pattern also matches nothing at all, for instance before the a. Such matches are
        // neither replaced nor counted, so just xx and x turn into dashes.
        QTest::newRow("empty matches are skipped")
            << QStringList { QStringLiteral("axxbx") } << "{\"pattern\":\"x*\",\"replacement\":\"-\"}"
            << "{\"replacedCount\":2,\"blocksAffected\":1,\"samples\":[{\"was\":\"xx\",\"becomes\":\"-\"},{\"was\":\"x\",\"becomes\":\"-\"}]}"
            << QStringLiteral("a-b-");
        // All six words are counted, although five samples are shown, and the count has its own
        // key, wouldReplace. $0 stands for the whole match.
        QTest::newRow("preview changes nothing")
            << QStringList { QStringLiteral("один два три четыре пять шесть") } << "{\"pattern\":\"\\\\p{L}+\",\"replacement\":\"<$0>\",\"preview\":true}"
            << "{\"preview\":true,\"wouldReplace\":6,\"blocksAffected\":1,\"samples\":[{\"was\":\"один\",\"becomes\":\"<один>\"},{\"was\":\"два\",\"becomes\":\"<два>\"},{\"was\":\"три\",\"becomes\":\"<три>\"},{\"was\":\"четыре\",\"becomes\":\"<четыре>\"},{\"was\":\"пять\",\"becomes\":\"<пять>\"}]}"
            << QStringLiteral("один два три четыре пять шесть");
        // Matching respects case unless told otherwise, so the capital letter finds nothing. That
        // is a normal answer with a note, not an error.
        QTest::newRow("nothing found")
            << QStringList { QStringLiteral("текст") } << "{\"pattern\":\"^Т\",\"replacement\":\"т\",\"multiLine\":true}"
            << "{\"replacedCount\":0,\"note\":\"Совпадений в открытой главе нет.\"}" << QStringLiteral("текст");
        // The letter is replaced by itself: the text stays the same, yet the match counts as a
        // replacement.
        QTest::newRow("case-insensitive")
            << QStringList { QStringLiteral("Текст") } << "{\"pattern\":\"^т\",\"replacement\":\"Т\",\"caseSensitive\":false}"
            << "{\"replacedCount\":1,\"blocksAffected\":1,\"samples\":[{\"was\":\"Т\",\"becomes\":\"Т\"}]}" << QStringLiteral("Текст");
        // Zero is refused; it means neither no limit nor no work.
        QTest::newRow("a limit of nothing")
            << QStringList { QStringLiteral("текст") } << "{\"pattern\":\"т\",\"replacement\":\"Т\",\"maxReplacements\":0}"
            << "{\"error\":\"maxReplacements должен быть не меньше 1.\"}" << QStringLiteral("текст");
        // The limit is checked for a preview too, even though a preview changes nothing.
        QTest::newRow("a negative limit")
            << QStringList { QStringLiteral("текст") } << "{\"pattern\":\"т\",\"replacement\":\"Т\",\"maxReplacements\":-3,\"preview\":true}"
            << "{\"error\":\"maxReplacements должен быть не меньше 1.\"}" << QStringLiteral("текст");
        // The words after the colon come from the regular expression engine, so they stay in
        // English and depend on its wording.
        QTest::newRow("bad pattern")
            << QStringList { QStringLiteral("текст") } << "{\"pattern\":\"(\",\"replacement\":\"\"}"
            << "{\"error\":\"Некорректное регулярное выражение: missing closing parenthesis\"}" << QStringLiteral("текст");
    }
    void replaceText()
    {
        QFETCH(QStringList, blocks);
        QFETCH(QString, arguments);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        ToolBook book;
        setBlocks(book.editor(), blocks);
        // Read after setBlocks, so that whatever laying out the text does to the count is not
        // blamed on the tool.
        const int keyboardAsked = book.editor().focusRequests();
        QCOMPARE(book.call("replace_text", arguments.toUtf8().constData()), answer);
        QCOMPARE(textsOf(book.editor()), after);
        // The author may be typing elsewhere while the agent works: its change never calls the
        // keyboard into the text.
        QCOMPARE(book.editor().focusRequests(), keyboardAsked);
    }

    // A pattern that backtracks without end is stopped and changes nothing.
    void runawayPatternStops()
    {
        ToolBook book;
        // The exclamation mark keeps $ from matching after the run of letters, so the engine tries
        // the ways to split 28 letters between the two pluses, and their number doubles with each
        // letter.
        const QString text = QStringLiteral("a").repeated(28) + u'!';
        // Many blocks show that the time limit covers the whole search: 200 ms for every block
        // could add up to 40 * 200 ms = 8 s, well over the 2 s allowed below.
        constexpr int kBlocks = 40;
        setBlocks(book.editor(), QStringList(kBlocks, text));
        const std::function<MorvaneEditorController *()> controller = [&book] { return &book.editor(); };
        QElapsedTimer timer;
        timer.start();
        // Called directly and not by the tool's name, because the time limit is an argument of
        // this function.
        const QFuture<JsonValue> answer = book_tools::replaceInOpenChapter(controller,
            JsonValue(Json::parse(R"({"pattern":"(a+)+$","replacement":"x"})")), &book.run,
            std::chrono::milliseconds(200));
        QVERIFY(settle(answer));
        QVERIFY(timer.elapsed() < 2000);
        // The 0.2 s in the message is the 200 ms passed above.
        QCOMPARE(QString::fromUtf8(answer.result().compactText()),
            QStringLiteral("{\"error\":\"Поиск по шаблону не уложился в 0.2 с и остановлен, текст не изменён. Упростите pattern.\"}"));
        // No block may be changed, not even one searched before the time ran out.
        QCOMPARE(textsOf(book.editor()), QStringList(kBlocks, text).join(u'|'));
    }

    void proposals()
    {
        ToolBook book;
        // The fake service answers that these quotes are not found and accepts others.
        book.edits.missing = { QStringLiteral("нет такого") };
        QCOMPARE(book.call("propose_edit", "{\"kind\":\"append\",\"anchorQuote\":\"Текст\"}"),
            QStringLiteral("{\"error\":\"kind должен быть replace, insert или delete.\"}"));
        // The earlier call with an unknown kind used up no number, so this one gets edit-1.
        QCOMPARE(book.call("propose_edit", "{\"kind\":\"replace\",\"anchorQuote\":\" Текст \"}"),
            QStringLiteral("{\"editId\":\"edit-1\"}"));
        // The quote reaches the service with its spaces, not trimmed; the replacement left out of
        // the call arrives as an empty string, and the chapter is the open one.
        QCOMPARE(book.edits.calls.last().quote, QStringLiteral(" Текст "));
        QCOMPARE(book.edits.calls.last().replacement, QString());
        QCOMPARE(book.edits.calls.last().chapterId, QStringLiteral("c1"));
        QCOMPARE(book.call("propose_edit", "{\"kind\":\"delete\",\"anchorQuote\":\"нет такого\"}"),
            QStringLiteral("{\"error\":\"Цитата не найдена в открытой главе.\"}"));

        QString many = QStringLiteral("{\"edits\":[");
        // Twenty-one corrections are one more than a batch may hold.
        for (int i = 0; i < 21; ++i)
            many += QStringLiteral("{\"kind\":\"delete\",\"anchorQuote\":\"т\"},");
        // Removes the comma after the last correction, which JSON does not allow.
        many.chop(1);
        many += QStringLiteral("]}");
        const int before = int(book.edits.calls.size());
        QCOMPARE(book.call("propose_edits", many.toUtf8().constData()),
            QStringLiteral("{\"error\":\"Передайте от 1 до 20 корректировок.\"}"));
        // An oversized batch is refused whole: none of its corrections reaches the service, not
        // even the first twenty.
        QCOMPARE(book.edits.calls.size(), before);
        // One bad correction does not stop the others: the first is created, and the five errors
        // keep their positions in the list. The last is well formed and fails at the service, the
        // rest fail on their format. The id is edit-3 because the quote not found above used up a
        // number too.
        QCOMPARE(book.call("propose_edits",
                     "{\"edits\":[{\"kind\":\"insert\",\"anchorQuote\":\"а\",\"replacement\":\"б\",\"anchorOccurrence\":2},"
                     "{\"kind\":\"replace\",\"anchorQuote\":\"а\",\"anchorOccurrence\":-1},5,{\"kind\":\"replace\",\"anchorQuote\":\"\"},"
                     "{\"kind\":\"replace\",\"anchorQuote\":\"а\",\"reason\":3},{\"kind\":\"delete\",\"anchorQuote\":\"нет такого\"}]}"),
            QStringLiteral("{\"createdCount\":1,\"edits\":[{\"index\":0,\"editId\":\"edit-3\"}],\"errors\":["
                           "{\"index\":1,\"error\":\"Некорректные replacement, reason или anchorOccurrence.\"},"
                           "{\"index\":2,\"error\":\"Некорректный формат правки.\"},"
                           "{\"index\":3,\"error\":\"Нужны kind и непустой anchorQuote.\"},"
                           "{\"index\":4,\"error\":\"Некорректные replacement, reason или anchorOccurrence.\"},"
                           "{\"index\":5,\"error\":\"Цитата не найдена в открытой главе.\"}]}"));
        // The size taken before the refused batch is the index of the first call made after it,
        // the insert with occurrence 2.
        QCOMPARE(book.edits.calls[before].occurrence, 2);

        QCOMPARE(book.call("propose_append", "{\"content\":\"\"}"), QStringLiteral("{\"error\":\"content пуст.\"}"));
        QCOMPARE(book.call("propose_append", "{\"content\":\"Новый абзац\",\"afterPageId\":\"c1-b1\"}"),
            QStringLiteral("{\"editId\":\"edit-append\",\"afterPageId\":\"c1-b1\"}"));
        // An unknown page is no failure: the paragraph goes to the end of the chapter, and the
        // note tells the model not to propose it again. The answer leaves out afterPageId, unlike
        // the one above.
        QCOMPARE(book.call("propose_append", "{\"content\":\"Новый абзац\",\"afterPageId\":\"выдумка\"}"),
            QStringLiteral("{\"editId\":\"edit-append\",\"note\":\"Переданный afterPageId в главе не найден, текст поставлен в конец "
                           "главы. Корректировка создана — не повторяйте её; pageId берите из list_pages.\"}"));
        QCOMPARE(book.call("withdraw_edit", "{\"editId\":\"edit-9\"}"),
            QStringLiteral("{\"error\":\"Корректировка с таким id не найдена.\"}"));
        QCOMPARE(book.call("withdraw_edit", "{\"editId\":\"edit-1\"}"), QStringLiteral("{\"withdrawn\":true}"));
    }

    // Both proposal tools read which match of the quote is meant by one rule: a negative number
    // is a malformed argument, a match past the last is the quote not found, and either way the
    // text stays as it was; never another match in its place.
    void anchorOccurrences_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("occurrence"); // the argument's JSON; empty when not given
        QTest::addColumn<QString>("error"); // empty when the edit is proposed
        QTest::addColumn<QString>("after");
        const QString first = QStringLiteral("Снег падал. Дождь шёл долго.");
        const QString second = QStringLiteral("Дождь шёл. Снег падал долго.");
        const QString unchanged = QStringLiteral("Дождь шёл. Дождь шёл долго.");
        const QString notFound = QStringLiteral("Цитата не найдена в открытой главе.");
        const QString malformed = QStringLiteral("Некорректные replacement, reason или anchorOccurrence.");
        // Both tools get the same rows, so a difference between them in reading the number fails a
        // row.
        for (const char *tool : { "propose_edit", "propose_edits" }) {
            const auto row = [tool](const char *name) -> QTestData & { return QTest::addRow("%s, %s", tool, name); };
            row("not given") << tool << QString() << QString() << first;
            // Occurrences are counted from 0. The text holds the quote twice, so 0 and 1 are valid
            // and 2 is the first one past the end.
            row("the first") << tool << "0" << QString() << first;
            row("the last") << tool << "1" << QString() << second;
            row("past the last") << tool << "2" << notFound << unchanged;
            row("before the first") << tool << "-1" << malformed << unchanged;
            // This is minus 2 to the power 32, whose low 32 bits are all zero. Cut down to a
            // 32-bit integer it would become 0 and quietly pick the first match.
            row("far below") << tool << "-4294967296" << malformed << unchanged;
            // The same trap on the positive side: cut to 32 bits it would also read as 0, while
            // the right answer is that the quote is not found.
            row("beyond any chapter") << tool << "4294967296" << notFound << unchanged;
        }
    }
    void anchorOccurrences()
    {
        QFETCH(QString, tool);
        QFETCH(QString, occurrence);
        QFETCH(QString, error);
        QFETCH(QString, after);
        const bool found = error.isEmpty();
        ToolBook book;
        setBlocks(book.editor(), { QStringLiteral("Дождь шёл. Дождь шёл долго.") });
        // Declared before the store that works in it, so the folder is removed after the store is
        // gone.
        QTemporaryDir folder;
        // The real service is used here because the fake one records the occurrence but does not
        // look it up in the text.
        BookEdits stored { WorkspaceEditsStore(folder.path()) };
        QVERIFY(settle(stored.load()));
        // The service gets functions and not values, so it can ask the book for its editor and
        // open chapter when it needs them.
        WorkspaceEditsService edits(
            stored, [&book] { return book.session->documentController(); },
            [&book] { return std::optional(book.session->openChapterId()); });
        BookToolDependencies dependencies = book.dependencies();
        dependencies.edits = &edits;
        // The registry has to be built again for the tools to use the new service.
        book.tools = buildBookToolRegistry(dependencies);

        QString correction = QStringLiteral(R"({"kind":"replace","anchorQuote":"Дождь шёл","replacement":"Снег падал")");
        // The number is pasted in as raw JSON, so values beyond 32 bits reach the tool unchanged.
        // The closing brace comes after this optional field.
        if (!occurrence.isEmpty())
            correction += QStringLiteral(R"(,"anchorOccurrence":)") + occurrence;
        correction += u'}';
        const bool batch = tool == QLatin1String("propose_edits");
        const QString arguments = batch ? QStringLiteral(R"({"edits":[)") + correction + QStringLiteral("]}") : correction;
        const Json answer = Json::parse(book.call(tool, arguments.toUtf8().constData()).toStdString());
        if (batch) {
            QCOMPARE(answer["createdCount"].get<int>(), found ? 1 : 0);
            // The errors key is present just when something failed; a batch that fully succeeds
            // has no empty list.
            QCOMPARE(answer.contains("errors"), !found);
            if (!found)
                QCOMPARE(json::toQString(answer["errors"][0]["error"].get<std::string>()), error);
        } else {
            QCOMPARE(answer.contains("editId"), found);
            if (!found)
                QCOMPARE(json::toQString(answer["error"].get<std::string>()), error);
        }
        // A proposal already shows in the text of the block, so a found quote is seen replaced
        // here, and the row tells which of the two it was.
        QCOMPARE(textsOf(book.editor()), after);
    }

    void notes()
    {
        ToolBook book;
        QCOMPARE(book.call("create_note", "{\"anchorQuote\":\"Текст c1\",\"text\":\"Проверить\"}"),
            QStringLiteral("{\"noteId\":\"note-1\"}"));
        // A note whose quote is not in the chapter gets the same error text as a proposal.
        QCOMPARE(book.call("create_note", "{\"anchorQuote\":\"Чужое\",\"text\":\"Проверить\"}"),
            QStringLiteral("{\"error\":\"Цитата не найдена в открытой главе.\"}"));
    }
};

MORVANE_TEST(TestEditTools)
#include "tst_edit_tools.moc"
