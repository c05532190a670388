/*
 * Drives the history tools by name and JSON text against a book built anew in each test, and
 * compares the JSON they answer. Snapshot ids are not known beforehand, so the tests first ask
 * list_history and feed an id from its answer into the tools that read, compare and restore. They
 * lean on the order of that list: the first id is taken as the newest and the last as the oldest.
 * Where a call must not change the book, or must change it in one way, the stored chapters, the
 * open editor or the files on disk are checked as well as the answer.
 */
#include "book_tool_doubles.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/workspace/application/book_session.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// The answer goes through the JSON parser, which throws on malformed text, so a tool that answers
// something else fails the test here and not at a later field.
Json answerOf(ToolBook &book, const QString &tool, const QString &arguments)
{
    return Json::parse(book.call(tool, arguments.toUtf8().constData()).toStdString());
}

// Ids come back in the order the tool lists them, which the callers depend on for newest and
// oldest. At most 100 are asked for; a fixture with more snapshots would break the comparisons of
// ids.size() with totalCount.
QStringList snapshotIds(ToolBook &book)
{
    QStringList ids;
    const Json listed = answerOf(book, "list_history", "{\"limit\":100}");
    for (const Json &snapshot : listed["snapshots"])
        ids.append(QString::fromStdString(snapshot["snapshotId"].get<std::string>()));
    return ids;
}

// One wording for every malformed or unknown id, so the answer does not tell which check turned
// the id down.
const QString kUnknownSnapshot = "{\"error\":\"Снимок не найден. Получите актуальный snapshotId через list_history.\"}";

} // namespace

class TestHistoryTools : public QObject
{
    Q_OBJECT

private slots:
    // Ids from the model reach neither git nor a path unless they are a listed snapshot's full
    // id and a safe chapter id.
    void modelIdsAreChecked_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QString>("answer");
        const QStringList tools { "read_chapter_snapshot", "diff_chapter_snapshot", "diff_history_snapshot",
            "restore_chapter", "restore_book" };
        // In turn: too short for a full id, the right length but not hexadecimal, well formed but
        // naming no snapshot, a path, and a git revision expression.
        const QStringList bad { "abc123", QString(40, u'g'), QString(40, u'0'), "../x", "HEAD~1" };
        for (const QString &tool : tools) {
            // Five tools by five ids give 25 rows. The name takes eight characters of the id,
            // enough to tell the rows apart without printing all forty.
            for (const QString &snapshot : bad)
                QTest::addRow("%s %s", qPrintable(tool), qPrintable(snapshot.left(8))) << tool << snapshot << "c1" << kUnknownSnapshot;
        }
        // "newest" is a placeholder: the book does not exist while the rows are built, so the test
        // swaps in a real id. The snapshot is then valid and the chapter id alone decides the
        // answer.
        QTest::newRow("read, unsafe chapter") << "read_chapter_snapshot" << "newest" << "../x"
                                              << "{\"error\":\"В этом снимке такой главы ещё не было.\"}";
        QTest::newRow("restore, unsafe chapter") << "restore_chapter" << "newest" << "../x"
                                                 << "{\"error\":\"В книге нет такой главы.\"}";
        QTest::newRow("diff, revspec chapter") << "diff_chapter_snapshot" << "newest" << "HEAD~1"
                                               << "{\"error\":\"Сравнение недоступно: в снимке нет этой главы, либо pageId не найден в открытой главе.\"}";
    }
    void modelIdsAreChecked()
    {
        QFETCH(QString, tool);
        QFETCH(QString, snapshot);
        QFETCH(QString, chapter);
        QFETCH(QString, answer);
        ToolBook book;
        if (snapshot == QLatin1String("newest"))
            snapshot = snapshotIds(book).first();
        // Both ids are sent to every tool, also to those that work on the whole book. The
        // two-argument arg() fills both places in one pass, so a percent sign in an id would not
        // be taken for a place.
        const QString result = book.call(tool,
            QStringLiteral("{\"snapshotId\":\"%1\",\"chapterId\":\"%2\"}").arg(snapshot, chapter).toUtf8().constData());
        // The expected text loses its closing brace before the comparison, so an answer may carry
        // more fields after the error and still match.
        QVERIFY2(result.startsWith(answer.chopped(answer.endsWith(u'}') ? 1 : 0)), qPrintable(result));
        // The restoring tools are among the rows, so a refusal must also leave the stored chapter
        // as it was.
        QCOMPARE(book.book.storedChapter(QStringLiteral("c1")).blocks().first().text(), QStringLiteral("Текст c1"));
    }

    void listingAndReading()
    {
        ToolBook book;
        const QStringList ids = snapshotIds(book);
        QVERIFY2(!ids.isEmpty(), qPrintable(book.call("list_history")));
        // A limit of 0 is raised to 1 and not refused, unlike the negative offset below.
        // totalCount still counts every match, not the page returned.
        const Json one = answerOf(book, "list_history", "{\"limit\":0}");
        QCOMPARE(one["count"].get<int>(), 1);
        QCOMPARE(one["totalCount"].get<int>(), ids.size());
        // In sorted order "count" would come before "totalCount", so this holds only while the
        // JSON type keeps the order in which the fields were written.
        QCOMPARE(QString::fromStdString(one.begin().key()), QStringLiteral("totalCount"));
        QCOMPARE(book.call("list_history", "{\"offset\":-1}"), QStringLiteral("{\"error\":\"offset не может быть отрицательным.\"}"));
        QCOMPARE(book.call("list_history", "{\"from\":\"вчера\"}"),
            QStringLiteral("{\"error\":\"from должен быть датой или временем в формате ISO 8601.\"}"));
        // The two ends may differ in form: a bare date is compared with a full time, and May 2 is
        // later than 10:00 on May 1.
        QCOMPARE(book.call("list_history", "{\"from\":\"2026-05-02\",\"to\":\"2026-05-01T10:00:00Z\"}"),
            QStringLiteral("{\"error\":\"Начало периода from не может быть позже to.\"}"));
        // With the same bare date at both ends the period must cover the whole day. Were "to" read
        // as midnight, the snapshots made today would fall outside it.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(answerOf(book, "list_history", QStringLiteral("{\"from\":\"%1\",\"to\":\"%1\"}").arg(today))["totalCount"].get<int>(),
            ids.size());
        QCOMPARE(answerOf(book, "list_history", "{\"to\":\"2000-01-01\"}")["totalCount"].get<int>(), 0);
        QCOMPARE(answerOf(book, "list_history", "{\"chapterId\":\"нет\"}")["totalCount"].get<int>(), 0);

        const Json read = answerOf(book, "read_chapter_snapshot",
            QStringLiteral("{\"snapshotId\":\"%1\",\"chapterId\":\"c2\"}").arg(ids.first()));
        QCOMPARE(read.dump(), std::string("{\"chapterId\":\"c2\",\"title\":\"Глава c2\",\"offset\":0,\"text\":\"Текст c2\",\"hasMore\":false}"));

        // The oldest snapshot has nothing before it, so its answer leaves out previousSnapshotId
        // and its text shows as added.
        const Json oldest = answerOf(book, "diff_history_snapshot", QStringLiteral("{\"snapshotId\":\"%1\"}").arg(ids.last()));
        QVERIFY(!oldest.contains("previousSnapshotId"));
        QVERIFY(oldest["changedChapterCount"].get<int>() >= 1);
        QCOMPARE(oldest["chapters"][0]["segments"][0]["kind"].get<std::string>(), std::string("added"));
    }

    // A rollback keeps the text it replaces in the history, even text never saved as a version.
    void restoresKeepTheCurrentText_data()
    {
        // The target column is the name of the argument that carries the id, because one tool
        // takes a chapter and the other a page.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("target");
        QTest::newRow("chapter") << "restore_chapter" << "chapterId";
        QTest::newRow("page") << "restore_page" << "pageId";
    }
    void restoresKeepTheCurrentText()
    {
        QFETCH(QString, tool);
        QFETCH(QString, target);
        ToolBook book;
        // The newest snapshot holds the chapters as the fixture wrote them.
        const QString first = snapshotIds(book).first();
        // "Текст c1" is 8 characters long, so the range 0 to 8 replaces the whole paragraph, in
        // the editor and without a save.
        QVERIFY(book.editor().replaceTextRange(QStringLiteral("c1-b1"), 0, 8, QStringLiteral("Несохранённая правка")));
        const Json diff = answerOf(book, "diff_chapter_snapshot",
            QStringLiteral("{\"snapshotId\":\"%1\",\"chapterId\":\"c1\",\"pageId\":\"c1-b1\"}").arg(first));
        // The comparison must see the text in the open editor; the stored file still equals the
        // snapshot and would show no change.
        QCOMPARE(diff["hasChanges"].get<bool>(), true);

        const QString id = target == QLatin1String("pageId") ? QStringLiteral("c1-b1") : QStringLiteral("c1");
        QCOMPARE(book.call(tool, QStringLiteral("{\"snapshotId\":\"%1\",\"%2\":\"%3\"}").arg(first, target, id).toUtf8().constData()),
            QStringLiteral("{\"restored\":true}"));
        QCOMPARE(book.editor().blocks().first().text(), QStringLiteral("Текст c1"));
        bool kept = false;
        for (const QString &snapshot : snapshotIds(book)) {
            const Json old = answerOf(book, "read_chapter_snapshot",
                QStringLiteral("{\"snapshotId\":\"%1\",\"chapterId\":\"c1\"}").arg(snapshot));
            // value() gives an empty string where an answer has no text field, so a snapshot that
            // cannot be read is passed over and does not end the search.
            kept = kept || old.value("text", std::string()) == std::string("Несохранённая правка");
        }
        QVERIFY(kept);
    }

    // A chapter deleted since the snapshot is not brought back behind the book's structure: the
    // tool answers why, and no file of it is written.
    void aDeletedChapterIsNotRestored()
    {
        ToolBook book;
        const QString first = snapshotIds(book).first();
        QVERIFY(resultOf(book.session->deleteChapter(QStringLiteral("c2"))));
        // The snapshot still holds c2, so the refusal comes from the present structure of the book
        // and not from the history.
        QCOMPARE(book.call("restore_chapter",
                     QStringLiteral("{\"snapshotId\":\"%1\",\"chapterId\":\"c2\"}").arg(first).toUtf8().constData()),
            QStringLiteral("{\"error\":\"В книге нет такой главы.\"}"));
        QCOMPARE(book.book.storedOrder(), (QStringList { "c1", "c3" }));
        QCOMPARE(book.session->outline().chapters().size(), 2);
        QVERIFY(!QFileInfo::exists(QDir(book.book.session().workspacePath())
                                       .filePath(ProjectWorkspace::documentPath("c2"))));
    }

    // The open chapter's file cannot be written: what the agent is told, and what the author
    // reads of the save, names the chapter by its title, never its file or its id.
    void aChapterThatCannotBeWrittenIsNamedByItsTitle_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("title");
        // The rename expects the new title: by the time the save fails the chapter is already
        // called that.
        QTest::newRow("rename") << "rename_chapter" << R"({"chapterId":"c1","title":"Море"})"
                                << "Море";
        QTest::newRow("delete") << "delete_chapter" << R"({"chapterId":"c1"})" << "Глава c1";
        QTest::newRow("restore") << "restore_chapter"
                                 << R"({"chapterId":"c1","snapshotId":"%1"})" << "Глава c1";
        // An empty tool name marks the row that saves directly, without a tool call.
        QTest::newRow("text added, then saved") << "" << "" << "Глава c1";
    }
    void aChapterThatCannotBeWrittenIsNamedByItsTitle()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, title);
        ToolBook book;
        const QString first = snapshotIds(book).first();
        const QString file = QDir(book.book.session().workspacePath())
                                 .filePath(ProjectWorkspace::documentPath("c1"));
        // A folder in the file's place makes the write fail without depending on the access rights
        // of the account that runs the test.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        // A length of 0 at position 0 inserts and replaces nothing. It leaves the open chapter
        // with text that still has to be written.
        QVERIFY(book.editor().replaceTextRange(
            QStringLiteral("c1-b1"), 0, 0, QStringLiteral("Новое начало. ")));

        const QString expected
            = QStringLiteral("Не удалось сохранить главу «%1»: на этом месте папка, а не файл.")
                  .arg(title);
        if (tool.isEmpty()) {
            QVERIFY(!resultOf(book.session->autosave()->saveNow()));
            QCOMPARE(book.session->autosave()->lastError().value_or(QString()), expected);
            return;
        }
        // Only the restore row has a place for the snapshot id; arg() leaves the other texts
        // unchanged.
        const QString answer = book.call(tool, arguments.arg(first).toUtf8().constData());
        QVERIFY2(answer.startsWith(QStringLiteral(R"({"error":"%1")").arg(expected)),
            qPrintable(answer));
        QVERIFY2(!answer.contains(QStringLiteral(".json")), qPrintable(answer));
    }
};

MORVANE_TEST(TestHistoryTools)
#include "tst_history_tools.moc"
