#include "core/base/delivered_to.h"
#include "features/ai/infrastructure/book_session_history_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/history/application/project_history_service.h"
#include "features/project/application/project_autosave.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/workspace/application/book_history_service.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/rich_editor_session.h"
#include "scripted_repository.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/manual_alarm_clock.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QStringList idsOf(const BookOutline &outline)
{
    QStringList ids;
    for (const ChapterRef &ref : outline.chapters())
        ids.append(ref.id());
    return ids;
}

QString textOf(const MorvaneDocument &chapter)
{
    QStringList texts;
    for (const MorvaneBlock &block : chapter.blocks())
        texts.append(block.text());
    return texts.join('|');
}

using test::ManualClock;

// Returns once the event loop has run whatever was posted before this call, and `turns` turns of
// its own after that: what those posted in their turns has come by then.
void letTurnsPass(int turns)
{
    bool passed = false;
    std::function<void(int)> post = [&](int left) {
        QTimer::singleShot(0, [&post, &passed, left] {
            if (left == 0)
                passed = true;
            else
                post(left - 1);
        });
    };
    post(turns);
    test::waitUntil([&] { return passed; });
}

// A book of `chapters` chapters with its outline loaded and c1 open, every repository call of the
// session going through a script.
struct SessionFixture
{
    explicit SessionFixture(int chapters = 3)
        : book(chapters)
        , repository(book.repository())
    {
        resultOf(session->loadOutline());
        repository.calls.clear();
    }

    MorvaneEditorController &editor() const { return *session->documentController(); }
    // Replaces the text of the open chapter's first paragraph.
    bool type(const QString &text) const
    {
        const MorvaneBlock &block = editor().blocks().constLast();
        return editor().replaceTextRange(block.id(), 0, int(block.length()), text);
    }
    void waitUntilIdle() const { QTRY_VERIFY(!session->isBusy()); }

    // Puts `file` in place of the chapter's file, or removes it when there is none; answers the
    // file's path.
    QString damage(const QString &chapterId, const std::optional<QByteArray> &file) const
    {
        const QString path = QDir(book.session().workspacePath())
                                 .filePath(ProjectWorkspace::documentPath(chapterId));
        const bool done = file ? test::writeFileBytes(path, *file) : QFile::remove(path);
        if (!done)
            qFatal("the chapter's file could not be damaged");
        return path;
    }

    // The clock of the editor set made last (the open chapter's, once attached).
    ManualClock &clock() const { return *clocks.constLast(); }

    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    std::shared_ptr<QList<QPointer<ManualClock>>> clockList
        = std::make_shared<QList<QPointer<ManualClock>>>();
    const QList<QPointer<ManualClock>> &clocks = *clockList;
    std::unique_ptr<BookSession> session = std::make_unique<BookSession>(
        book.session(), repository,
        BookSession::Options{std::chrono::milliseconds(60000), {}, [list = clockList] {
                                 auto clock = std::make_unique<ManualClock>();
                                 list->append(clock.get());
                                 return std::unique_ptr<AlarmClock>(std::move(clock));
                             }});
};

} // namespace

class TestBookSession : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheEntryChapterAndReadsTheOutline()
    {
        test::ProjectBookFixture book;
        BookSession session(book.session(), book.repository());
        QCOMPARE(idsOf(session.outline()), QStringList{"c1"});
        QCOMPARE(session.openChapterId(), QStringLiteral("c1"));
        QCOMPARE(textOf(session.documentController()->document()), QStringLiteral("Текст c1"));
        QCOMPARE(session.editor()->document(), session.documentController()->document());
        resultOf(session.loadOutline());
        QCOMPARE(idsOf(session.outline()), (QStringList{"c1", "c2", "c3"}));
        QVERIFY(!session.isBusy());
    }

    // Requests made while a chapter is read wait; only the last one is served afterwards.
    void chapterRequestsCoalesceAndTheLastWins()
    {
        SessionFixture f(4);
        f.repository.hold("readChapter");
        QStringList attached{"c1"};
        connect(f.session.get(), &BookSession::changed, f.session.get(), [&] {
            if (attached.value(attached.size() - 1) != f.session->openChapterId())
                attached.append(f.session->openChapterId());
        });

        f.session->openChapter("c2");
        QVERIFY(f.session->isBusy());
        QFuture<void> second = f.session->openChapter("c3");
        QFuture<void> third = f.session->openChapter("c4");
        QVERIFY(second.isFinished() && third.isFinished()); // only recorded
        QCOMPARE(f.session->requestedChapterId(), QString("c4"));
        f.repository.release("readChapter");

        QTRY_COMPARE(f.session->openChapterId(), QStringLiteral("c4"));
        f.waitUntilIdle();
        QCOMPARE(attached, (QStringList{"c1", "c2", "c4"}));
        QCOMPARE(f.repository.calls.filter("readChapter"),
                 (QStringList{"readChapter c2", "readChapter c4"}));
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c4"));
    }

    void aRequestForWhatIsAlreadySelectedChangesNothing()
    {
        SessionFixture f;
        QSignalSpy changes(f.session.get(), &BookSession::changed);
        resultOf(f.session->openChapter("c1"));
        QCOMPARE(changes.count(), 0);

        f.repository.hold("readChapter");
        f.session->openChapter("c2");
        changes.clear();
        f.session->openChapter("c2");
        QCOMPARE(changes.count(), 0);
        // The open chapter asked for again clears the pending request; the read under way
        // still ends with its chapter attached.
        f.session->openChapter("c3");
        f.session->openChapter("c1");
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);
        f.repository.release("readChapter");
        f.waitUntilIdle();
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QCOMPARE(f.repository.count("readChapter"), 1);
    }

    void onlyAChapterOfTheOutlineIsOpened_data()
    {
        QTest::addColumn<QString>("chapterId");
        QTest::newRow("unknown") << "c9";
        QTest::newRow("a path") << "../c2";
        QTest::newRow("empty") << "";
        QTest::newRow("a file of the folder") << "manifest.json";
    }
    void onlyAChapterOfTheOutlineIsOpened()
    {
        QFETCH(QString, chapterId);
        SessionFixture f;
        resultOf(f.session->openChapter(chapterId));
        QCOMPARE(f.session->lastError(), QString("В книге нет такой главы."));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);
        QCOMPARE(f.repository.calls, QStringList());
    }

    // The chapter left behind is written with what the author typed, its editor takes no more
    // keystrokes, and it is let go once the next chapter is attached.
    void switchingFlushesAndThenReleasesTheChapterLeft()
    {
        SessionFixture f;
        QVERIFY(f.type("Новый текст первой главы"));
        QPointer<MorvaneEditorController> left = &f.editor();
        f.repository.hold("save");
        resultOf(f.session->openChapter("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QVERIFY(left); // alive while its flush runs
        QVERIFY(!left->replaceTextRange("c1-b1", 0, 5, "Потеря"));
        QCOMPARE(f.session->autosave()->status(), SaveStatus::saving); // the flush, shown
        f.repository.release("save");
        QTRY_VERIFY(!left);
        QTRY_COMPARE(f.session->autosave()->status(), SaveStatus::saved);
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Новый текст первой главы"));
        QCOMPARE(f.session->lastError(), std::nullopt);
    }

    // Back in the chapter before its text reached the disk: the words typed come back with it,
    // and nothing older is written over them afterwards.
    void returningBeforeTheFlushLandsKeepsTheWordsTyped()
    {
        SessionFixture f;
        QVERIFY(f.type("Последние слова первой главы"));
        f.repository.hold("save");
        resultOf(f.session->openChapter("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QFuture<void> back = f.session->openChapter("c1");
        QTest::qWait(50);
        QVERIFY(!back.isFinished()); // waits for the chapter's own save
        f.repository.release("save");
        resultOf(back);
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(textOf(f.editor().document()).section('|', -1),
                 QStringLiteral("Последние слова первой главы"));
        QVERIFY(resultOf(f.session->saveBeforeClosing()));
        QCOMPARE(textOf(f.book.storedChapter("c1")).section('|', -1),
                 QStringLiteral("Последние слова первой главы"));
    }

    void aFailedFlushIsReportedAndTheSwitchStands()
    {
        SessionFixture f;
        QVERIFY(f.type("Несохранённое"));
        f.repository.failNext("save", "Диск полон.");
        resultOf(f.session->openChapter("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QTRY_COMPARE(f.session->lastError(), QString("Диск полон."));
        QTRY_COMPARE(f.session->autosave()->status(), SaveStatus::failed);
    }

    void aFailedReadKeepsThePreviousChapter()
    {
        SessionFixture f;
        QVERIFY(f.type("Свой текст"));
        f.repository.failNext("readChapter", "Не удалось прочитать главу: файл повреждён.");
        resultOf(f.session->openChapter("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);
        QCOMPARE(f.session->lastError(),
                 QString("Не удалось прочитать главу: файл повреждён."));
        QVERIFY(f.type("И дальше печатается"));
    }

    // A chapter whose file cannot be read stays in the book, marked with why; asking for it
    // leaves the author in the chapter that is open, told in words that name neither its file
    // nor its id, and its bytes and its place stay as they were through the saves that follow.
    // Restored from the history, it reads again.
    void anUnreadableChapterIsMarkedAndKeptAsItIs_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<QString>("reason");
        using Cause = ChapterUnreadableException::Cause;
        QTest::newRow("cut in half") << std::optional<QByteArray>("{\"schemaVersion\":1,\"id\":")
                                     << chapterUnreadableReason(Cause::notJson);
        QTest::newRow("not an object")
            << std::optional<QByteArray>("[1,2,3]") << chapterUnreadableReason(Cause::notAChapter);
        QTest::newRow("removed") << std::optional<QByteArray>()
                                 << chapterUnreadableReason(Cause::missing);
    }
    void anUnreadableChapterIsMarkedAndKeptAsItIs()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(QString, reason);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        const QString path = f.damage("c2", file);

        resultOf(f.session->openChapter("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);
        const ChapterRef &listed = f.session->outline().chapters().at(1);
        QCOMPARE(listed.id(), QStringLiteral("c2"));
        QCOMPARE(listed.unreadableReason(), reason);
        const QString told = f.session->lastError().value_or(QString());
        QVERIFY2(told.startsWith(u"Главу") && told.endsWith(reason), qPrintable(told));
        QVERIFY2(!told.contains(u"content/") && !told.contains(u".json"), qPrintable(told));

        // The book goes on around it: typed, saved, a chapter added and moved.
        QVERIFY(f.type("Дальше"));
        QVERIFY(resultOf(f.session->autosave()->saveNow(true)));
        QVERIFY(resultOf(f.session->createChapter()).has_value());
        QVERIFY(resultOf(f.session->moveChapter("c3", 0)));
        QCOMPARE(test::readFileBytes(path), file.value_or("<missing>"));
        QVERIFY(f.book.storedOrder().contains("c2"));
        QVERIFY(f.session->outline().isUnreadable("c2"));

        QVERIFY(resultOf(f.session->restoreChapter("c2", first)));
        QVERIFY(!f.session->outline().isUnreadable("c2"));
        resultOf(f.session->openChapter("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c2"));
    }

    // The author may let a chapter that cannot be read go: it is deleted like any other, the
    // safety snapshot taken first keeping what its file held.
    void anUnreadableChapterCanBeDeleted_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::newRow("cut in half") << std::optional<QByteArray>("{\"schemaVersion\":1,\"id\":");
        QTest::newRow("no blocks")
            << std::optional<QByteArray>("{\"id\": \"c2\", \"title\": \"Вторая\"}");
        QTest::newRow("removed") << std::optional<QByteArray>();
    }
    void anUnreadableChapterCanBeDeleted()
    {
        QFETCH(std::optional<QByteArray>, file);
        SessionFixture f;
        const QString path = f.damage("c2", file);
        QVERIFY(resultOf(f.session->deleteChapter("c2")));
        QCOMPARE(idsOf(f.session->outline()), (QStringList { "c1", "c3" }));
        QCOMPARE(f.book.storedOrder(), (QStringList { "c1", "c3" }));
        QVERIFY(!QFile::exists(path));
    }

    // Where the book opens a chapter of its own choosing (the one after a deleted chapter, the
    // book read again from disk), a chapter that cannot be read is passed over for the next one.
    void theNextReadableChapterOpensInPlaceOfAnUnreadableOne_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("deleting the open chapter") << "delete";
        QTest::newRow("reading the book again") << "reload";
    }
    void theNextReadableChapterOpensInPlaceOfAnUnreadableOne()
    {
        QFETCH(QString, operation);
        SessionFixture f(4);
        const QString damaged = QStringLiteral("{\"schemaVersion\":1,\"id\":\"c");
        f.damage("c2", damaged.toUtf8());
        if (operation == "reload")
            f.damage("c1", damaged.toUtf8());
        if (operation == "delete")
            QVERIFY(resultOf(f.session->deleteChapter("c1")));
        else
            resultOf(f.session->reloadFromDisk());
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c3"));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c3"));
        QVERIFY(f.session->outline().isUnreadable("c2"));
        QVERIFY(f.editor().acceptsEdits());
    }

    void createChapterNamesAndNumbersIt_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("heading");
        QTest::newRow("no title") << std::optional<QString>() << "Глава 4";
        QTest::newRow("spaces around") << std::optional<QString>("  Пролог ") << "Пролог";
        QTest::newRow("only spaces") << std::optional<QString>("   ") << "Глава 4";
    }
    void createChapterNamesAndNumbersIt()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, heading);
        SessionFixture f;
        QVERIFY(f.type("Текст перед новой главой"));
        const std::optional<QString> id = resultOf(f.session->createChapter(title));
        QVERIFY(id && id->startsWith("chapter-"));
        QCOMPARE(f.session->openChapterId(), *id);
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3", *id}));
        QCOMPARE(f.session->outline().chapters().last().title(), heading);
        const MorvaneDocument stored = f.book.storedChapter(*id);
        QCOMPARE(stored.title(), heading);
        QCOMPARE(textOf(stored), "ГЛАВА IV|" + heading + "|");
        QCOMPARE(stored.blocks().at(0).id(), *id + "-label");
        QCOMPARE(stored.blocks().at(1).id(), *id + "-title");
        QCOMPARE(stored.blocks().at(2).id(), *id + "-paragraph-001");
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Текст перед новой главой"));
        QCOMPARE(f.book.storedOrder().last(), *id);
        QVERIFY(f.editor().acceptsEdits());
    }

    void aFailedCreateLeavesNothingBehind()
    {
        SessionFixture f;
        QVERIFY(f.type("Мой абзац"));
        f.repository.failNext("addChapter", "Не удалось записать файл.");
        QSignalSpy changes(f.session.get(), &BookSession::changed);
        QCOMPARE(resultOf(f.session->createChapter()), std::nullopt);
        QVERIFY(changes.count() > 0);
        QCOMPARE(f.session->lastError(), QString("Не удалось записать файл."));
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Мой абзац"));
        QVERIFY(f.type("Мой абзац, дописанный"));
        resultOf(f.session->autosave()->saveNow());
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Мой абзац, дописанный"));
    }

    // While one operation runs, every other one asked meanwhile waits its turn and then runs,
    // in the order they were asked, each on the book as the ones before it left it; the editor
    // takes no keystroke until the last one has ended.
    void whileBusyEveryOperationWaitsItsTurnAndTheEditorWaits()
    {
        SessionFixture f;
        f.repository.hold("reorderChapters");
        const QFuture<bool> move = f.session->moveChapter("c1", 2);
        QVERIFY(f.session->isBusy());
        QVERIFY(!f.type("Во время записи"));
        const QFuture<bool> renamed = f.session->renameChapter("c2", "Новое");
        // Asked while the order is c2, c3, c1: placed at its turn in that order.
        const QFuture<bool> movedAgain = f.session->moveChapter("c3", 0);
        const QFuture<bool> deleted = f.session->deleteChapter("c2");
        const QFuture<std::optional<QString>> created = f.session->createChapter();
        const QFuture<bool> imported
            = f.session->importChapter(test::oneParagraphChapter("c7", "Т", "т"));
        const QFuture<void> reloaded = f.session->reloadFromDisk();
        QCOMPARE(idsOf(f.session->outline()), (QStringList { "c2", "c3", "c1" }));
        QCOMPARE(f.repository.calls, QStringList { "reorderChapters c2,c3,c1" });
        QCOMPARE(f.session->lastError(), std::nullopt);
        f.repository.release("reorderChapters");

        QVERIFY(resultOf(move));
        QVERIFY(resultOf(renamed));
        QVERIFY(resultOf(movedAgain));
        QVERIFY(resultOf(deleted));
        const std::optional<QString> made = resultOf(created);
        QVERIFY(made);
        QVERIFY(resultOf(imported));
        resultOf(reloaded);
        f.waitUntilIdle();
        QCOMPARE(f.session->lastError(), std::nullopt);
        QStringList writes = f.repository.calls;
        writes.removeIf([](const QString &call) {
            return !call.startsWith(u"reorder") && !call.startsWith(u"delete")
                && !call.startsWith(u"add") && call != u"save c2" && call != u"readOutline";
        });
        QCOMPARE(writes,
            (QStringList { "reorderChapters c2,c3,c1", "save c2", "reorderChapters c3,c2,c1",
                "deleteChapter c2", "addChapter " + *made, "addChapter c7", "readOutline" }));
        const QStringList order { "c3", "c1", *made, "c7" };
        QCOMPARE(idsOf(f.session->outline()), order);
        QCOMPARE(f.book.storedOrder(), order);
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c7"));
        QVERIFY(f.type("После записи"));
    }

    // An operation that waited is checked at its turn against the book as the one before it
    // left it, and refused then with why: here the chapter it names was deleted meanwhile.
    void aWaitingOperationMeetsTheBookAsItWasLeft_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("rename") << "rename";
        QTest::newRow("move") << "move";
        QTest::newRow("delete") << "delete";
        QTest::newRow("move a page there") << "move a page";
        QTest::newRow("restore it") << "restore";
        QTest::newRow("restore it from the history") << "restore from the history";
        QTest::newRow("restore it by the agent") << "restore by the agent";
    }
    void aWaitingOperationMeetsTheBookAsItWasLeft()
    {
        QFETCH(QString, operation);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.editor().splitBlock("c1-b1", 5));
        const QString page = f.editor().blocks().constLast().id();
        f.repository.hold("deleteChapter");
        const QFuture<bool> deleting = f.session->deleteChapter("c2");
        QVERIFY(f.session->isBusy());
        std::function<bool()> answered;
        // What a caller that hears a failure in words of its own was told.
        std::optional<QString> told;
        if (operation == "rename") {
            answered
                = [future = f.session->renameChapter("c2", "Другое")] { return resultOf(future); };
        } else if (operation == "move") {
            answered = [future = f.session->moveChapter("c2", 0)] { return resultOf(future); };
        } else if (operation == "delete") {
            answered = [future = f.session->deleteChapter("c2")] { return resultOf(future); };
        } else if (operation == "restore") {
            answered
                = [future = f.session->restoreChapter("c2", first)] { return resultOf(future); };
        } else if (operation == "restore from the history") {
            std::shared_ptr<ProjectHistoryService> history
                = makeBookHistoryService(*f.session, f.repository);
            answered = [&told, history, future = history->restoreChapter("c2", first)] {
                told = test::failureOf(future);
                return told->isEmpty();
            };
        } else if (operation == "restore by the agent") {
            auto agent
                = std::make_shared<BookSessionHistoryService>(*f.session, f.repository, nullptr);
            answered = [&told, agent, future = agent->restoreChapter("c2", first)] {
                const BookHistoryActionResult result = resultOf(future);
                told = result.message;
                return result.success;
            };
        } else {
            answered = [future = f.session->movePageToChapter({ page }, "c2")] {
                return resultOf(future).has_value();
            };
        }
        f.repository.release("deleteChapter");
        QVERIFY(resultOf(deleting));
        QVERIFY(!answered());
        f.waitUntilIdle();
        QCOMPARE(f.session->lastError(), QString("В книге нет такой главы."));
        if (told)
            QCOMPARE(*told, QString("В книге нет такой главы."));
        QCOMPARE(f.repository.count("restoreChapter"), 0);
        QVERIFY(!QFileInfo::exists(QDir(f.book.session().workspacePath())
                                       .filePath(ProjectWorkspace::documentPath("c2"))));
        QCOMPARE(idsOf(f.session->outline()), (QStringList { "c1", "c3" }));
        QCOMPARE(f.book.storedOrder(), (QStringList { "c1", "c3" }));
        QCOMPARE(f.repository.count("save"), 0);
        QCOMPARE(f.repository.count("reorderChapters"), 0);
        QCOMPARE(f.repository.count("saveChapterTransfer"), 0);
        QCOMPARE(f.repository.count("deleteChapter"), 1);
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
    }

    // A page operation that waited runs only on the page the author chose: restored meanwhile,
    // the page is neither moved nor restored over, and the author is told why; left as it was
    // by the operation before, it runs.
    void aWaitingPageOperationRunsOnlyOnThePageChosen_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("restoredMeanwhile");
        QTest::newRow("a page moved, the chapter restored before") << "move" << true;
        QTest::newRow("a page moved, the chapters reordered before") << "move" << false;
        QTest::newRow("a page restored, the chapter restored before") << "restore" << true;
        QTest::newRow("a page restored, the chapters reordered before") << "restore" << false;
    }
    void aWaitingPageOperationRunsOnlyOnThePageChosen()
    {
        QFETCH(QString, operation);
        QFETCH(bool, restoredMeanwhile);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.editor().splitBlock("c1-b1", 5));
        const QString split = f.editor().blocks().constLast().id();
        QVERIFY(f.type("Сейчас"));
        const QString running = restoredMeanwhile ? "restoreChapter" : "reorderChapters";
        f.repository.hold(running);
        const QFuture<bool> before = restoredMeanwhile ? f.session->restoreChapter("c1", first)
                                                       : f.session->moveChapter("c3", 0);
        QVERIFY(f.session->isBusy());
        std::function<bool()> answered;
        if (operation == "move") {
            answered = [future = f.session->movePageToChapter({ split }, "c2")] {
                return resultOf(future).has_value();
            };
        } else {
            answered = [future = f.session->restoreSceneFromVersion(
                            { "c1-b1" }, test::oneParagraphChapter("c1", "Глава c1", "Тогда"))] {
                return resultOf(future);
            };
        }
        f.repository.release(running);
        QVERIFY(resultOf(before));
        QCOMPARE(answered(), !restoredMeanwhile);
        f.waitUntilIdle();
        if (restoredMeanwhile) {
            QCOMPARE(f.session->lastError(),
                QString("Пока книга была занята, страница изменилась. Выберите её и повторите "
                        "действие."));
            QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
            QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c1"));
            QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Текст c1"));
            QCOMPARE(textOf(f.book.storedChapter("c2")), QStringLiteral("Текст c2"));
        } else if (operation == "move") {
            QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
            QCOMPARE(textOf(f.book.storedChapter("c2")), QStringLiteral("Текст c2|Сейчас"));
        } else {
            QCOMPARE(textOf(f.editor().document()), QStringLiteral("Тогда|Сейчас"));
            QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Тогда|Сейчас"));
        }
    }

    // The book goes idle, and listeners hear so, only once no operation waits: an operation a
    // listener starts then holds the book alone, and one asked while it runs waits for it
    // instead of being handed the book beside it.
    void anOperationStartedAsTheBookGoesIdleHoldsItAlone()
    {
        SessionFixture f;
        f.repository.hold("reorderChapters");
        const QFuture<bool> moved = f.session->moveChapter("c3", 0);
        QVERIFY(f.session->isBusy());
        QObject listener;
        std::optional<QFuture<bool>> deleted;
        std::optional<QFuture<bool>> renamed;
        QObject::connect(f.session.get(), &BookSession::changed, &listener, [&] {
            if (f.session->isBusy() || deleted)
                return;
            f.repository.hold("deleteChapter");
            deleted = f.session->deleteChapter("c2");
            renamed = f.session->renameChapter("c3", "Иначе");
        });
        f.repository.release("reorderChapters");
        QVERIFY(resultOf(moved));
        QVERIFY(deleted && renamed);
        // Whatever the move's end posted has had its turns.
        letTurnsPass(4);
        QVERIFY(f.session->isBusy());
        QVERIFY(!renamed->isFinished());
        QVERIFY(!f.repository.calls.contains("readChapter c3"));
        QVERIFY(!f.repository.calls.contains("save c3"));

        f.repository.release("deleteChapter");
        QVERIFY(resultOf(*deleted));
        QVERIFY(resultOf(*renamed));
        f.waitUntilIdle();
        QCOMPARE(f.session->lastError(), std::nullopt);
        QStringList writes = f.repository.calls;
        writes.removeIf([](const QString &call) { return call.startsWith(u"read"); });
        QCOMPARE(writes,
            (QStringList { "reorderChapters c3,c1,c2", "deleteChapter c2", "save c3" }));
        QCOMPARE(idsOf(f.session->outline()), (QStringList { "c3", "c1" }));
        QCOMPARE(f.book.storedChapter("c3").title(), QStringLiteral("Иначе"));
    }

    // Whoever awaited an operation hears its own outcome: the operation that waited behind it
    // starts only after that, so that its refusal does not stand in `lastError` in place of the
    // failure of the one before.
    void eachCallerHearsItsOwnOperationsWord()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        f.repository.hold("reorderChapters");
        const QFuture<bool> moved = f.session->moveChapter("c3", 0);
        f.repository.failNext("restoreBook", "Снимок не читается.");
        QObject listener;
        std::optional<QString> heardByTheRestore;
        const QFuture<bool> restored = f.session->restoreBook(first);
        deliveredTo(&listener, restored).andThen([&](bool done) {
            QVERIFY(!done);
            heardByTheRestore = f.session->lastError();
        });
        const QFuture<bool> refused = f.session->moveChapter("c9", 0);
        f.repository.release("reorderChapters");
        QVERIFY(resultOf(moved));
        QVERIFY(!resultOf(restored));
        QVERIFY(!resultOf(refused));
        QTRY_VERIFY(heardByTheRestore);
        QCOMPARE(*heardByTheRestore, QStringLiteral("Снимок не читается."));
        QCOMPARE(f.session->lastError(), QString("В книге нет такой главы."));
    }

    // Every refusal says why, so that the author is never refused without a word.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("renaming a chapter not in the book") << "rename c9"
                                                            << "В книге нет такой главы.";
        QTest::newRow("renaming to nothing") << "rename empty"
                                             << "Название главы не может быть пустым.";
        QTest::newRow("moving a chapter not in the book") << "move c9"
                                                          << "В книге нет такой главы.";
        QTest::newRow("deleting a chapter not in the book") << "delete c9"
                                                            << "В книге нет такой главы.";
        QTest::newRow("restoring a chapter not in the book") << "restore c9"
                                                             << "В книге нет такой главы.";
        QTest::newRow("a page to a chapter not in the book") << "page c9"
                                                             << "В книге нет такой главы.";
        QTest::newRow("a page to its own chapter") << "page c1"
                                                   << "Страница уже в этой главе.";
    }
    void refusalsSayWhy()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        SessionFixture f;
        bool done = true;
        if (operation == "rename c9")
            done = resultOf(f.session->renameChapter("c9", "Куда-то"));
        else if (operation == "rename empty")
            done = resultOf(f.session->renameChapter("c2", "  "));
        else if (operation == "move c9")
            done = resultOf(f.session->moveChapter("c9", 0));
        else if (operation == "delete c9")
            done = resultOf(f.session->deleteChapter("c9"));
        else if (operation == "restore c9")
            done = resultOf(f.session->restoreChapter("c9", QString(40, u'a')));
        else
            done = resultOf(f.session->movePageToChapter({ "c1-b1" }, operation.section(' ', 1)))
                       .has_value();
        QVERIFY(!done);
        QCOMPARE(f.session->lastError(), message);
        QCOMPARE(f.repository.calls, QStringList());
        QVERIFY(!f.session->isBusy());
    }

    void renameChapter_data()
    {
        QTest::addColumn<QString>("chapterId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("written");
        QTest::newRow("the open one") << "c1" << " Начало " << true << true;
        QTest::newRow("another one") << "c2" << "Середина" << true << true;
        QTest::newRow("same title after trimming") << "c2" << "  Глава c2 " << true << false;
        QTest::newRow("unknown") << "c9" << "Куда-то" << false << false;
        QTest::newRow("empty title") << "c2" << "  " << false << false;
    }
    void renameChapter()
    {
        QFETCH(QString, chapterId);
        QFETCH(QString, title);
        QFETCH(bool, result);
        QFETCH(bool, written);
        SessionFixture f;
        QVERIFY(f.type("Текст, набранный до переименования"));
        QCOMPARE(resultOf(f.session->renameChapter(chapterId, title)), result);
        QCOMPARE(f.repository.count("save") > 0, written);
        if (!written)
            return;
        QCOMPARE(f.session->outline().chapters().at(f.session->outline().indexOf(chapterId)).title(),
                 title.trimmed());
        QCOMPARE(f.book.storedChapter(chapterId).title(), title.trimmed());
        QCOMPARE(f.editor().document().title(), chapterId == "c1" ? title.trimmed() : "Глава c1");
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст, набранный до переименования"));
    }

    void moveChapter_data()
    {
        QTest::addColumn<QString>("chapterId");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("written");
        QTest::newRow("beyond the end") << "c1" << 9 << QStringList{"c2", "c3", "c1"} << true;
        QTest::newRow("negative") << "c3" << -4 << QStringList{"c3", "c1", "c2"} << true;
        QTest::newRow("its own place") << "c2" << 1 << QStringList{"c1", "c2", "c3"} << false;
    }
    void moveChapter()
    {
        QFETCH(QString, chapterId);
        QFETCH(int, index);
        QFETCH(QStringList, order);
        QFETCH(bool, written);
        SessionFixture f;
        QVERIFY(resultOf(f.session->moveChapter(chapterId, index)));
        QCOMPARE(idsOf(f.session->outline()), order);
        QCOMPARE(f.book.storedOrder(), order);
        QCOMPARE(f.repository.count("reorderChapters"), written ? 1 : 0);
    }

    void aFailedMovePutsTheOutlineBack()
    {
        SessionFixture f;
        f.repository.failNext("reorderChapters", "Не удалось записать порядок глав.");
        QVERIFY(!resultOf(f.session->moveChapter("c1", 2)));
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(f.session->lastError(), QString("Не удалось записать порядок глав."));
    }

    void deleteChapter_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("openAfter");
        QTest::newRow("the open first one") << "c1" << "c1" << "c2";
        QTest::newRow("the open last one") << "c3" << "c3" << "c2";
        QTest::newRow("another one") << "c1" << "c2" << "c1";
    }
    void deleteChapter()
    {
        QFETCH(QString, open);
        QFETCH(QString, deleted);
        QFETCH(QString, openAfter);
        SessionFixture f;
        resultOf(f.session->openChapter(open));
        f.waitUntilIdle();
        QVERIFY(f.type("Несохранённый текст " + open));
        QVERIFY(resultOf(f.session->deleteChapter(deleted)));
        QCOMPARE(f.session->openChapterId(), openAfter);
        QVERIFY(!idsOf(f.session->outline()).contains(deleted));
        QVERIFY(!f.book.storedOrder().contains(deleted));
        QVERIFY(f.editor().acceptsEdits());
        if (open != deleted)
            return;
        // The safety snapshot holds what the author saw in the chapter deleted.
        const QList<ProjectHistoryEntry> history
            = resultOf(f.book.repository().readHistory(f.book.session()));
        QCOMPARE(history.first().title(), QStringLiteral("Страховочная фиксация"));
        const std::optional<MorvaneDocument> secured = resultOf(f.book.repository().readChapterAt(
            f.book.session(), history.first().id(), open));
        QVERIFY(secured);
        QCOMPARE(textOf(*secured), "Несохранённый текст " + open);
    }

    void deleteRefusals()
    {
        SessionFixture one(1);
        QVERIFY(!resultOf(one.session->deleteChapter("c1")));
        QCOMPARE(one.session->lastError(), QString("Нельзя удалить единственную главу книги."));
        SessionFixture f;
        QVERIFY(!resultOf(f.session->deleteChapter("c9")));
        QCOMPARE(f.repository.calls, QStringList());
    }

    void aFailedDeleteKeepsTheChapterAndItsText()
    {
        SessionFixture f;
        QVERIFY(f.type("Пока не сохранено"));
        QPointer<ManualClock> clock = &f.clock();
        f.repository.failNext("deleteChapter", "Не удалось удалить главу.");
        QVERIFY(!resultOf(f.session->deleteChapter("c1")));
        QCOMPARE(f.session->lastError(), QString("Не удалось удалить главу."));
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Пока не сохранено"));
        QVERIFY(f.editor().acceptsEdits());
        QCOMPARE(f.book.storedOrder(), (QStringList{"c1", "c2", "c3"}));
        // Its timed save, stopped for the deletion, runs again.
        clock->advance(std::chrono::minutes(1));
        QTRY_VERIFY(f.repository.calls.contains("save c1"));
    }

    // Deleting the open chapter stops its autosave's timer first: on a book whose snapshot and
    // packing outlast the quiet period, a timed save would write the deleted chapter back.
    void deletingTheOpenChapterStopsItsTimedSave()
    {
        SessionFixture f;
        QVERIFY(f.type("Несохранённый текст"));
        QPointer<ManualClock> oldClock = &f.clock();
        QVERIFY(oldClock->isAlarmSet());
        f.repository.hold("deleteChapter");
        const QFuture<bool> deleted = f.session->deleteChapter("c1");
        QTRY_VERIFY(f.repository.calls.contains("deleteChapter c1"));
        QVERIFY(!oldClock->isAlarmSet());
        oldClock->advance(std::chrono::minutes(5));
        f.repository.release("deleteChapter");
        QVERIFY(resultOf(deleted));
        QCOMPARE(f.repository.count("save"), 0);
        QVERIFY(!f.book.storedOrder().contains("c1"));
        QVERIFY(!QFile::exists(ProjectWorkspace(f.book.session().workspacePath())
                                   .absolutePath(ProjectWorkspace::documentPath("c1"))));
    }

    void importChapterOpensIt()
    {
        SessionFixture f;
        QVERIFY(f.type("Перед импортом"));
        QVERIFY(resultOf(f.session->importChapter(
            test::oneParagraphChapter("chapter-word", "Из Word", "Импортированный текст"))));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("chapter-word"));
        QCOMPARE(idsOf(f.session->outline()).last(), QStringLiteral("chapter-word"));
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Перед импортом"));

        f.repository.failNext("save", "Нет доступа к файлу.");
        QVERIFY(f.type("Несохраняемое"));
        QVERIFY(!resultOf(
            f.session->importChapter(test::oneParagraphChapter("chapter-two", "Два", "два"))));
        QCOMPARE(f.session->lastError(), QString("Нет доступа к файлу."));
        QCOMPARE(f.repository.count("addChapter"), 1);
    }

    // The import adds one chapter to the outline the session holds: the other chapters are not
    // read back from their files, which for a long book took seconds of the window's time and
    // made one damaged chapter fail the import of a chapter already written.
    void importChapterKeepsTheOutlineItHas()
    {
        SessionFixture f;
        const ProjectWorkspace workspace(f.book.session().workspacePath());
        QFile damaged(workspace.absolutePath(ProjectWorkspace::documentPath("c2")));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("{ не JSON");
        damaged.close();

        QVERIFY(resultOf(f.session->importChapter(
            test::oneParagraphChapter("chapter-word", "Из Word", "Импортированный текст"))));
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3", "chapter-word"}));
        QCOMPARE(f.session->outline().chapters().constLast().title(), QStringLiteral("Из Word"));
        QCOMPARE(f.session->lastError(), std::nullopt);
    }

    void movePageToChapterFollowsThePage()
    {
        SessionFixture f;
        QVERIFY(f.editor().splitBlock("c1-b1", 5));
        const QString moved = f.editor().blocks().last().id();
        const std::optional<PageTransferResult> result
            = resultOf(f.session->movePageToChapter({moved}, "c2"));
        QCOMPARE(result, PageTransferResult("c2", moved));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c2| c1"));
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Текст"));
        QCOMPARE(textOf(f.book.storedChapter("c2")), QStringLiteral("Текст c2| c1"));
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3"}));
    }

    void movePageRefusals()
    {
        SessionFixture f;
        QCOMPARE(resultOf(f.session->movePageToChapter({"c1-b1"}, "c1")), std::nullopt);
        QCOMPARE(resultOf(f.session->movePageToChapter({"c1-b1"}, "c9")), std::nullopt);
        QCOMPARE(f.repository.calls, QStringList());
        QCOMPARE(resultOf(f.session->movePageToChapter({"c1-b1"}, "c2")), std::nullopt);
        QCOMPARE(f.session->lastError(), QString("Нельзя перенести последнюю страницу главы."));
        QCOMPARE(f.repository.count("saveChapterTransfer"), 0);
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
    }

    void restoreSceneFromVersion_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("none of them existed") << QStringList{"c1-new"} << false << "Сейчас|Новое";
        QTest::newRow("some existed") << QStringList{"c1-b1", "c1-new"} << true << "Тогда|Новое";
    }
    void restoreSceneFromVersion()
    {
        QFETCH(QStringList, page);
        QFETCH(bool, result);
        QFETCH(QString, text);
        SessionFixture f;
        const MorvaneDocument version = test::oneParagraphChapter("c1", "Глава c1", "Тогда");
        QVERIFY(f.type("Сейчас"));
        QVERIFY(f.editor().insertBlockAfter(QString("c1-b1"), "Новое"));
        const QString added = f.editor().blocks().last().id();
        page.replaceInStrings("c1-new", added);
        QCOMPARE(resultOf(f.session->restoreSceneFromVersion(
                     QSet<QString>(page.begin(), page.end()), version)),
                 result);
        QCOMPARE(textOf(f.editor().document()), text);
        QCOMPARE(textOf(f.book.storedChapter("c1")), text);
        if (!result)
            QCOMPARE(f.session->lastError(),
                     QString("В этой версии выбранной страницы ещё не было."));
    }

    void reloadFromDiskOpensTheFirstChapterWhenTheOpenOneIsGone()
    {
        SessionFixture f;
        resultOf(f.session->openChapter("c3"));
        f.waitUntilIdle();
        QVERIFY(resultOf(f.book.repository().deleteChapter(f.book.session(), "c3")).chapters().size()
                == 2);
        resultOf(f.session->reloadFromDisk());
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2"}));
    }

    void savingBeforeClosingWaitsAndForces()
    {
        SessionFixture f;
        f.repository.hold("reorderChapters");
        f.session->moveChapter("c1", 2);
        QFuture<bool> closing = f.session->saveBeforeClosing();
        QTest::qWait(20);
        QVERIFY(!closing.isFinished());
        f.repository.release("reorderChapters");
        QVERIFY(resultOf(closing));
        // The move reached the project file, and the chapter is unchanged: nothing to write.
        QCOMPARE(f.repository.calls.last(), QStringLiteral("reorderChapters c2,c3,c1"));

        QVERIFY(f.type("Последние слова"));
        f.repository.failNext("save", "Диск отключён.");
        QVERIFY(!resultOf(f.session->saveBeforeClosing()));
        QCOMPARE(f.session->lastError(), QString("Не удалось сохранить главу: диск отключён."));
    }

    // Closing writes what changed, and an unchanged chapter too when the project file may lack
    // something; a book with nothing to save is left without a write, so a full disk cannot
    // keep one more working folder behind.
    void closingWritesOnlyWhatTheFileMayLack_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("fileLags");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing to save") << false << false << false;
        QTest::newRow("the chapter changed") << true << false << true;
        QTest::newRow("the file lags behind") << false << true << true;
    }
    void closingWritesOnlyWhatTheFileMayLack()
    {
        QFETCH(bool, changed);
        QFETCH(bool, fileLags);
        QFETCH(bool, written);
        SessionFixture f;
        if (changed)
            QVERIFY(f.type("Последние слова"));
        f.repository.setFileLagging(fileLags);
        const QByteArray before = test::readFileBytes(f.book.session().filePath());
        QVERIFY(resultOf(f.session->saveBeforeClosing()));
        QCOMPARE(f.repository.count("save"), written ? 1 : 0);
        QCOMPARE(test::readFileBytes(f.book.session().filePath()) != before, written);
    }

    void afterDisposeNothingHappens()
    {
        SessionFixture f;
        f.session->dispose();
        QSignalSpy changes(f.session.get(), &BookSession::changed);
        QCOMPARE(f.session->documentController(), nullptr);
        resultOf(f.session->openChapter("c2"));
        QCOMPARE(resultOf(f.session->createChapter()), std::nullopt);
        QVERIFY(!resultOf(f.session->renameChapter("c2", "Иначе")));
        QVERIFY(!resultOf(f.session->moveChapter("c2", 0)));
        QVERIFY(!resultOf(f.session->deleteChapter("c2")));
        resultOf(f.session->reloadFromDisk());
        resultOf(f.session->loadOutline());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(f.repository.calls, QStringList());
    }

    // The owner may let go of the session while a read runs; the read's end touches nothing.
    void destroyingTheSessionDuringARead()
    {
        SessionFixture f;
        f.repository.hold("readChapter");
        QFuture<void> open = f.session->openChapter("c2");
        f.session.reset();
        f.repository.release("readChapter");
        QTRY_VERIFY(open.isFinished());
    }

    // Restoring the open chapter is one operation of the book: the text typed before it goes
    // into the safety snapshot, nothing typed while it runs lands anywhere, and the editor ends
    // with the restored text, so its next save cannot bring the older text back.
    void restoringTheOpenChapterThroughTheHistory()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.type("Несохранённая правка"));
        const auto history = makeBookHistoryService(*f.session, f.repository);
        f.repository.hold("restoreChapter");
        const QFuture<void> restored = history->restoreChapter("c1", first);
        QTRY_VERIFY(f.repository.calls.contains("restoreChapter c1"));
        QVERIFY(f.session->isBusy());
        QVERIFY(!f.type("Набрано во время восстановления"));
        f.repository.release("restoreChapter");
        resultOf(restored);
        f.waitUntilIdle();

        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c1"));
        QVERIFY(f.editor().acceptsEdits());
        QVERIFY(resultOf(f.session->autosave()->saveNow(true)));
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Текст c1"));
        const ProjectHistoryEntry safety
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst();
        const std::optional<MorvaneDocument> kept = resultOf(
            f.book.repository().readChapterAt(f.book.session(), safety.id(), "c1"));
        QVERIFY(kept);
        QCOMPARE(textOf(*kept), QStringLiteral("Несохранённая правка"));
    }

    // The agent compares a whole chapter with a snapshot word by word: in a chapter of 5,000
    // words, two words edited are two words added and two removed, wherever they are.
    void theAgentsChapterDiffFindsTwoEditsInALongChapter()
    {
        SessionFixture f;
        QStringList words;
        const QStringList sentence = QStringLiteral(
            "Отец молча смотрел в окно, за которым темнели поля и дальний лес.").split(u' ');
        while (words.size() < 5000)
            words += sentence;
        QVERIFY(f.type(words.join(u' ')));
        QVERIFY(resultOf(f.session->autosave()->saveNow(true)));
        QVERIFY(resultOf(f.book.repository().fixateChanges(f.book.session(), "Длинная глава")));
        const QString snapshot
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        words[700] = QStringLiteral("светлом");
        words[4300] = QStringLiteral("ближнем");
        QVERIFY(f.type(words.join(u' ')));

        BookSessionHistoryService agent(*f.session, f.repository, nullptr);
        const std::optional<BookHistoryDiff> diff
            = resultOf(agent.diffWithCurrent("c1", snapshot, std::nullopt));
        QVERIFY(diff);
        QCOMPARE(diff->wordsAdded, 2);
        QCOMPARE(diff->wordsRemoved, 2);
    }

    // The agent's restore is the same one operation: typing while it runs is refused rather
    // than dropped by a reload, and the editor ends with the restored text.
    void theAgentRestoresTheOpenChapterInOneOperation()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.type("Несохранённая правка"));
        BookSessionHistoryService agent(*f.session, f.repository, nullptr);
        f.repository.hold("restoreChapter");
        const QFuture<BookHistoryActionResult> restored = agent.restoreChapter("c1", first);
        QTRY_VERIFY(f.repository.calls.contains("restoreChapter c1"));
        QVERIFY(!f.type("Набрано во время восстановления"));
        f.repository.release("restoreChapter");
        QVERIFY(resultOf(restored).success);
        f.waitUntilIdle();
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c1"));
        QVERIFY(f.editor().acceptsEdits());

        f.repository.failNext("restoreChapter", "Снимок не читается.");
        QCOMPARE(resultOf(agent.restoreChapter("c1", first)).message,
                 std::optional(QStringLiteral("Снимок не читается.")));
    }

    // The agent's restore of the whole book is one operation of the book too: what was typed
    // before goes into the safety snapshot, nothing typed while it runs lands anywhere, no other
    // operation slips in between the restore and the reopening, and the success it answers is
    // the restored text open in the editor.
    void theAgentRestoresTheBookInOneOperation()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.type("Несохранённая правка"));
        BookSessionHistoryService agent(*f.session, f.repository, nullptr);
        f.repository.hold("restoreBook");
        f.repository.hold("reorderChapters");
        const QFuture<BookHistoryActionResult> restored = agent.restoreBook(first);
        QTRY_VERIFY(f.repository.calls.contains("restoreBook"));
        QVERIFY(f.session->isBusy());
        QVERIFY(!f.type("Набрано во время восстановления"));
        // Asked while the book is restored, a move waits for the restored book and moves in it.
        const QFuture<bool> moved = f.session->moveChapter("c3", 0);
        f.repository.release("restoreBook");
        QVERIFY(resultOf(restored).success);
        f.repository.release("reorderChapters");
        QVERIFY(resultOf(moved));
        f.waitUntilIdle();

        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(idsOf(f.session->outline()), (QStringList { "c3", "c1", "c2" }));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c1"));
        QVERIFY(f.editor().acceptsEdits());
        QVERIFY(resultOf(f.session->autosave()->saveNow(true)));
        QCOMPARE(textOf(f.book.storedChapter("c1")), QStringLiteral("Текст c1"));
        const ProjectHistoryEntry safety
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst();
        const std::optional<MorvaneDocument> kept = resultOf(
            f.book.repository().readChapterAt(f.book.session(), safety.id(), "c1"));
        QVERIFY(kept);
        QCOMPARE(textOf(*kept), QStringLiteral("Несохранённая правка"));
    }

    // Asked while another operation runs, the book's restore waits for it and then restores;
    // it never answers success with the old text still open.
    void aBookRestoreAskedWhileBusyWaitsItsTurn()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        BookSessionHistoryService agent(*f.session, f.repository, nullptr);
        f.repository.hold("reorderChapters");
        const QFuture<bool> moved = f.session->moveChapter("c3", 0);
        QVERIFY(f.session->isBusy());
        const QFuture<BookHistoryActionResult> restored = agent.restoreBook(first);
        QTRY_VERIFY(f.repository.calls.contains("readHistory"));
        QVERIFY(!f.repository.calls.contains("restoreBook"));
        f.repository.release("reorderChapters");
        QVERIFY(resultOf(moved));
        QVERIFY(resultOf(restored).success);
        f.waitUntilIdle();
        QCOMPARE(f.repository.calls.filter("restoreBook"), QStringList{"restoreBook"});
        // The order the snapshot had is back, on disk and in the outline.
        QCOMPARE(idsOf(f.session->outline()), (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(idsOf(resultOf(f.book.repository().readOutline(f.book.session()))),
                 (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Текст c1"));
    }

    // However many operations wait for the book, each runs in its turn, in the order they asked:
    // none of them wakes with another only to find the book taken and give up without a word.
    void everyWaitingOperationRunsInItsTurn()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(resultOf(f.session->renameChapter("c2", "Ливень")));
        f.repository.calls.clear();
        f.repository.hold("reorderChapters");
        const QFuture<bool> moved = f.session->moveChapter("c3", 0);
        QVERIFY(f.session->isBusy());
        const QFuture<bool> chapter = f.session->restoreChapter("c2", first);
        const QFuture<bool> book = f.session->restoreBook(first);
        const QFuture<bool> chapterAgain = f.session->restoreChapter("c3", first);
        f.repository.release("reorderChapters");

        QVERIFY(resultOf(moved));
        QVERIFY(resultOf(chapter));
        QVERIFY(resultOf(book));
        QVERIFY(resultOf(chapterAgain));
        f.waitUntilIdle();
        QCOMPARE(f.session->lastError(), std::nullopt);
        QStringList writes = f.repository.calls;
        writes.removeIf([](const QString &call) { return !call.startsWith(u"re"); });
        writes.removeIf([](const QString &call) { return call.startsWith(u"read"); });
        QCOMPARE(writes,
            (QStringList { "reorderChapters c3,c1,c2", "restoreChapter c2", "restoreBook",
                "restoreChapter c3" }));
        QCOMPARE(f.session->outline().chapters().at(f.session->outline().indexOf("c2")).title(),
            QStringLiteral("Глава c2"));
        QCOMPARE(idsOf(f.session->outline()), (QStringList { "c1", "c2", "c3" }));
    }

    // The agent's restore may find the book closed while it checks the snapshot: it answers
    // that, and touches no session.
    void theAgentsRestoreMeetsABookClosedWhileItChecksTheSnapshot_data()
    {
        QTest::addColumn<QString>("restore");
        QTest::newRow("the book") << "book";
        QTest::newRow("a chapter") << "chapter";
    }
    void theAgentsRestoreMeetsABookClosedWhileItChecksTheSnapshot()
    {
        QFETCH(QString, restore);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        BookSessionHistoryService agent(*f.session, f.repository, nullptr);
        f.repository.hold("readHistory");
        const QFuture<BookHistoryActionResult> restored
            = restore == "book" ? agent.restoreBook(first) : agent.restoreChapter("c2", first);
        QTRY_VERIFY(f.repository.calls.contains("readHistory"));
        f.session.reset();
        f.repository.release("readHistory");
        const BookHistoryActionResult result = resultOf(restored);
        QVERIFY(!result.success);
        QCOMPARE(result.message, std::optional(QStringLiteral("Книга закрыта.")));
        QCOMPARE(f.repository.count("restoreBook") + f.repository.count("restoreChapter"), 0);
    }

    // A listener may let the book go whenever it hears of a change: as an operation takes the
    // book, or as one ends and hands it to the next. Nothing runs on in the session after that,
    // and every operation waiting answers its negative result.
    void aListenerMayLetTheBookGoAtAnyTurn_data()
    {
        QTest::addColumn<bool>("atAHandOver");
        QTest::newRow("as an operation takes the book") << false;
        QTest::newRow("as one hands the book to the next") << true;
    }
    void aListenerMayLetTheBookGoAtAnyTurn()
    {
        QFETCH(bool, atAHandOver);
        SessionFixture f;
        QObject listener;
        const auto letGoOnNextChange = [&] {
            QObject::connect(
                f.session.get(), &BookSession::changed, &listener, [&] { f.session->dispose(); });
        };
        if (!atAHandOver) {
            letGoOnNextChange();
            QVERIFY(!resultOf(f.session->renameChapter("c1", "Начало")));
            QCOMPARE(f.repository.calls, QStringList());
            QCOMPARE(f.book.storedChapter("c1").title(), QStringLiteral("Глава c1"));
            return;
        }
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        f.repository.hold("reorderChapters");
        const QFuture<bool> moved = f.session->moveChapter("c3", 0);
        const QFuture<bool> restored = f.session->restoreChapter("c2", first);
        const QFuture<bool> renamed = f.session->renameChapter("c1", "Начало");
        letGoOnNextChange();
        f.repository.release("reorderChapters");
        resultOf(moved);
        QVERIFY(f.session->isDisposed());
        QVERIFY(!resultOf(restored));
        QVERIFY(!resultOf(renamed));
        QCOMPARE(f.repository.calls, QStringList { "reorderChapters c3,c1,c2" });
        QCOMPARE(f.book.storedOrder(), (QStringList { "c3", "c1", "c2" }));
    }

    // Every kind of operation waits behind a restore and answers in its turn; then the book is
    // let go at once, as the program lets it go: the session, the agent's history service, the
    // working folder, while what the operations let go of is still on its way. Nothing of it
    // touches memory already freed (run under AddressSanitizer, many times over).
    void everyKindOfOperationWaitsBehindARestoreAndTheBookIsThenLetGo()
    {
        auto f = std::make_unique<SessionFixture>();
        BookSession &session = *f->session;
        const QString first
            = resultOf(f->book.repository().readHistory(f->book.session())).constFirst().id();
        QVERIFY(f->type("Правка"));
        auto agent = std::make_unique<BookSessionHistoryService>(session, f->repository, nullptr);
        f->repository.hold("restoreChapter");
        const QFuture<bool> restored = session.restoreChapter("c1", first);
        test::waitUntil([&] { return f->repository.calls.contains("restoreChapter c1"); });
        QVERIFY(session.isBusy());

        const QFuture<void> opened = session.openChapter("c2");
        const QFuture<std::optional<QString>> created = session.createChapter();
        const QFuture<bool> renamed = session.renameChapter("c2", "Иначе");
        const QFuture<bool> moved = session.moveChapter("c3", 0);
        const QFuture<bool> deleted = session.deleteChapter("c3");
        const QFuture<bool> imported
            = session.importChapter(test::oneParagraphChapter("c7", "Седьмая", "Текст c7"));
        // The page chosen is the open chapter's, which the restore replaces meanwhile.
        const QFuture<std::optional<PageTransferResult>> pageMoved
            = session.movePageToChapter({ "c1-b1" }, "c2");
        const QFuture<bool> sceneRestored = session.restoreSceneFromVersion(
            { "c1-b1" }, test::oneParagraphChapter("c1", "Глава c1", "Тогда"));
        const QFuture<void> reread = session.reloadOpenChapter();
        const QFuture<bool> chapterRestored = session.restoreChapter("c2", first);
        const QFuture<BookHistoryActionResult> agentsChapter = agent->restoreChapter("c2", first);
        const QFuture<bool> bookRestored = session.restoreBook(first);
        const QFuture<BookHistoryActionResult> agentsBook = agent->restoreBook(first);
        const QFuture<bool> takenBack = session.takeBackKeptText(
            QDir(f->book.session().workspacePath()).filePath("нет-такой-папки"));
        const QFuture<void> reloaded = session.reloadFromDisk();
        const QFuture<bool> savedBeforeClosing = session.saveBeforeClosing();
        f->repository.release("restoreChapter");

        QVERIFY(resultOf(restored));
        resultOf(opened);
        QVERIFY(resultOf(created));
        QVERIFY(resultOf(renamed));
        QVERIFY(resultOf(moved));
        QVERIFY(resultOf(deleted));
        QVERIFY(resultOf(imported));
        QVERIFY(!resultOf(pageMoved));
        QVERIFY(!resultOf(sceneRestored));
        resultOf(reread);
        QVERIFY(resultOf(chapterRestored));
        QVERIFY(resultOf(agentsChapter).success);
        QVERIFY(resultOf(bookRestored));
        QVERIFY(resultOf(agentsBook).success);
        QVERIFY(!resultOf(takenBack));
        resultOf(reloaded);
        QVERIFY(resultOf(savedBeforeClosing));

        const QString folder = f->book.session().workspacePath();
        QObject closing;
        f->session.reset();
        agent.reset();
        resultOf(closeWorkingFolder(folder, &closing));
        f.reset();
    }

    // The outline's scan reads a chapter only as far as its title: one known to be damaged past
    // it stays marked when the book is read again or restored, unless the restore mended it.
    void anUnreadableMarkOutlivesTheBookReadAgain_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("staysUnreadable");
        QTest::newRow("read again from disk") << "reload" << true;
        QTest::newRow("restored to a version where it reads") << "restore" << false;
    }
    void anUnreadableMarkOutlivesTheBookReadAgain()
    {
        QFETCH(QString, operation);
        QFETCH(bool, staysUnreadable);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        f.damage("c2", QByteArray("{\"id\": \"c2\", \"title\": \"Вторая\"}"));
        resultOf(f.session->openChapter("c2"));
        QVERIFY(f.session->outline().isUnreadable("c2"));
        const QString reason = f.session->outline().chapters().at(1).unreadableReason();
        if (operation == "reload")
            resultOf(f.session->reloadFromDisk());
        else
            QVERIFY(resultOf(f.session->restoreBook(first)));
        f.waitUntilIdle();
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.session->outline().isUnreadable("c2"), staysUnreadable);
        if (staysUnreadable)
            QCOMPARE(f.session->outline().chapters().at(1).unreadableReason(), reason);
    }

    // A book restore that fails answers the failure and leaves the open text and editor as they
    // were; one that cannot save the open chapter first restores nothing.
    void aFailedBookRestoreSaysWhyAndKeepsTheText_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("the restore") << "restoreBook" << "Снимок не читается.";
        QTest::newRow("the save before it") << "save" << "Диск отключён.";
    }
    void aFailedBookRestoreSaysWhyAndKeepsTheText()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.type("Моя правка"));
        BookSessionHistoryService agent(*f.session, f.repository, nullptr);
        f.repository.failNext(failing, message);
        const BookHistoryActionResult result = resultOf(agent.restoreBook(first));
        QVERIFY(!result.success);
        QCOMPARE(result.message.value_or(QString()), message);
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Моя правка"));
        QVERIFY(f.editor().acceptsEdits());
        QCOMPARE(f.repository.count("restoreBook"), failing == "restoreBook" ? 1 : 0);
    }

    // A restore writes the chapter back as the version had it, title included: a rename made
    // since is undone in the file, and the outline shows the version's title at once, whether
    // the chapter is open or not, and whether the author or the agent restores it.
    void aRestoredChapterTakesTheVersionsTitle_data()
    {
        QTest::addColumn<QString>("chapterId");
        QTest::addColumn<bool>("byTheAgent");
        QTest::newRow("the open chapter") << "c1" << false;
        QTest::newRow("another chapter") << "c2" << false;
        QTest::newRow("the open chapter, by the agent") << "c1" << true;
    }
    void aRestoredChapterTakesTheVersionsTitle()
    {
        QFETCH(QString, chapterId);
        QFETCH(bool, byTheAgent);
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(resultOf(f.session->renameChapter(chapterId, "Ливень")));
        QCOMPARE(f.session->outline().chapters().at(f.session->outline().indexOf(chapterId)).title(),
                 QStringLiteral("Ливень"));

        if (byTheAgent) {
            BookSessionHistoryService agent(*f.session, f.repository, nullptr);
            QVERIFY(resultOf(agent.restoreChapter(chapterId, first)).success);
        } else {
            resultOf(makeBookHistoryService(*f.session, f.repository)
                         ->restoreChapter(chapterId, first));
        }
        f.waitUntilIdle();

        const QString versionTitle = QStringLiteral("Глава ") + chapterId;
        QCOMPARE(f.book.storedChapter(chapterId).title(), versionTitle);
        const qsizetype at = f.session->outline().indexOf(chapterId);
        QCOMPARE(f.session->outline().chapters().at(at).title(), versionTitle);
        QCOMPARE(resultOf(f.book.repository().readOutline(f.book.session())).chapters().at(at),
                 f.session->outline().chapters().at(at));
        if (chapterId == f.session->openChapterId())
            QCOMPARE(f.editor().document().title(), versionTitle);
    }

    // A failed restore leaves the open chapter's text and editor as they were, and says why.
    void aFailedRestoreKeepsTheText()
    {
        SessionFixture f;
        const QString first
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        QVERIFY(f.type("Моя правка"));
        f.repository.failNext("restoreChapter", "Снимок не читается.");
        const auto history = makeBookHistoryService(*f.session, f.repository);
        QFuture<void> restored = history->restoreChapter("c1", first);
        QString failure;
        try {
            resultOf(restored);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, QStringLiteral("Снимок не читается."));
        QCOMPARE(textOf(f.editor().document()), QStringLiteral("Моя правка"));
        QVERIFY(f.editor().acceptsEdits());
    }
};

MORVANE_TEST(TestBookSession)
#include "tst_book_session.moc"
