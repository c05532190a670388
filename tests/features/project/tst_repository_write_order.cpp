// Repository operations that run at once on one working folder: each keeps the folder's write
// order, so nothing asked for is lost, and closing the folder waits for all of them. The write
// queue is held while the operations are asked for, so each race plays out the same way.
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "repository_book_fixture.h"
#include "support/dead_process.h"
#include "support/file_bytes.h"
#include "support/open_descriptors.h"
#include "support/test_registry.h"

#include <QDir>
#include <QPromise>
#include <QTest>

using namespace morvane;
using test::await;
using test::Book;
using test::chapter;

namespace {

template<typename T>
QString writeFailureOf(QFuture<T> future)
{
    test::settle(future);
    return test::failureMessage(future);
}

QString textAt(Book &book, const QString &snapshotId, const QString &chapterId)
{
    const std::optional<MorvaneDocument> stored
        = await(book.repository->readChapterAt(*book.session, snapshotId, chapterId));
    return stored ? stored->blocks().first().text() : QString();
}

QStringList changedChapters(Book &book)
{
    QStringList ids;
    for (const WorkingChange &change : await(book.repository->readWorkingChanges(*book.session)))
        ids.append(change.documentId().value_or(QString()));
    return ids;
}

} // namespace

class TestRepositoryWriteOrder : public QObject
{
    Q_OBJECT

private slots:
    void closingWaitsForASaveStillOnItsWay_data()
    {
        QTest::addColumn<bool>("fixate");
        QTest::newRow("save") << false;
        QTest::newRow("save and fixation") << true;
    }

    void closingWaitsForASaveStillOnItsWay()
    {
        QFETCH(bool, fixate);
        for (int round = 0; round < 4; ++round) {
            Book book;
            const QString folder = book.session->workspacePath();
            ProjectWriteQueue &queue = ProjectWriteQueue::of(folder);
            const QString text = QStringLiteral("Дописано перед закрытием, круг %1").arg(round);
            queue.hold();
            const QFuture<void> saved
                = book.repository->save(*book.session, chapter("c2", "Глава c2", text));
            const QFuture<bool> fixed = fixate
                ? book.repository->fixateChanges(*book.session, QStringLiteral("Круг %1").arg(round))
                : QtFuture::makeReadyFuture(true);
            QObject context;
            const QFuture<void> closed = closeWorkingFolder(folder, &context);
            if (round % 2 == 1)
                QTest::qWait(20);
            queue.release();
            QVERIFY(test::settle(closed));
            QCOMPARE(test::failureMessage(closed), QString());
            QCOMPARE(writeFailureOf(saved), QString());
            QVERIFY(!QDir(folder).exists());
            QCOMPARE(book.chapterInFile("c2"), text);
            QCOMPARE(writeFailureOf(fixed), QString());
            QVERIFY(fixed.result());
            if (fixate)
                QCOMPARE(book.commitMessagesInFile().first(), QStringLiteral("Круг %1").arg(round));
        }
    }

    void aBookRestoreComesAfterTheSavesAskedForBeforeIt()
    {
        Book book;
        const QString fixed = await(book.repository->readHistory(*book.session)).first().id();
        ProjectWriteQueue &queue = ProjectWriteQueue::of(book.session->workspacePath());
        for (int round = 0; round < 3; ++round) {
            const QString text = QStringLiteral("Правка перед возвратом книги, круг %1").arg(round);
            queue.hold();
            const QFuture<void> saved
                = book.repository->save(*book.session, chapter("c2", "Глава c2", text));
            const QFuture<BookOutline> restored
                = book.repository->restoreBook(*book.session, fixed);
            queue.release();
            QCOMPARE(writeFailureOf(saved), QString());
            QCOMPARE(writeFailureOf(restored), QString());

            // The save is in the safety snapshot, and the file holds the restored book.
            const ProjectHistoryEntry safety
                = await(book.repository->readHistory(*book.session)).first();
            QCOMPARE(safety.description(),
                     QStringLiteral("перед восстановлением книги из снимка"));
            QCOMPARE(textAt(book, safety.id(), "c2"), text);
            QCOMPARE(book.chapterInFile("c2"), QStringLiteral("Текст c2"));
        }
    }

    void aCheckOfChangesSeesTheSavesAskedForBeforeIt()
    {
        Book book;
        ProjectWriteQueue &queue = ProjectWriteQueue::of(book.session->workspacePath());
        for (int round = 0; round < 3; ++round) {
            const QString text = QStringLiteral("Правка перед фиксацией, круг %1").arg(round);
            const QString message = QStringLiteral("Фиксация %1").arg(round);
            queue.hold();
            const QFuture<void> saved
                = book.repository->save(*book.session, chapter("c1", "Глава c1", text));
            const QFuture<bool> fixed = book.repository->fixateChanges(*book.session, message);
            queue.release();
            QCOMPARE(writeFailureOf(saved), QString());
            QCOMPARE(await(fixed), true);
            const ProjectHistoryEntry last
                = await(book.repository->readHistory(*book.session)).first();
            QCOMPARE(last.title(), message);
            QCOMPARE(textAt(book, last.id(), "c1"), text);
            QCOMPARE(book.commitMessagesInFile().first(), message);

            // A version asked for right after a save sees that save as unfixed.
            queue.hold();
            const QFuture<void> resaved = book.repository->save(
                *book.session, chapter("c1", "Глава c1", text + QStringLiteral(" и ещё")));
            const QFuture<void> version = book.repository->createVersion(
                *book.session, ProjectVersion(QStringLiteral("v%1").arg(round), QStringLiteral("Версия %1").arg(round)));
            queue.release();
            QCOMPARE(writeFailureOf(resaved), QString());
            QCOMPARE(writeFailureOf(version),
                     QStringLiteral("Перед созданием версии зафиксируйте изменения проекта."));
        }
    }

    void structureWritesWaitForTheirTurn_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"settings", "reorder", "transfer", "add"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }

    void structureWritesWaitForTheirTurn()
    {
        QFETCH(QString, operation);
        Book book;
        ProjectWriteQueue &queue = ProjectWriteQueue::of(book.session->workspacePath());
        const auto state = [&book] {
            return test::readFileBytes(book.workspace().absolutePath("manifest.json"))
                + test::readFileBytes(book.workspace().absolutePath("content/order.json"))
                + test::readFileBytes(book.workspace().absolutePath("content/documents/c1.json"));
        };
        const QByteArray before = state();
        queue.hold();
        QFuture<void> done;
        if (operation == "settings")
            done = book.repository->saveSettings(*book.session, "Другая", "Анна", PageSetup(),
                                                 DocumentAppearance(),
                                                 ProjectCoverChange::unchanged());
        else if (operation == "reorder")
            done = QFuture<void>(book.repository->reorderChapters(*book.session, {"c3", "c2", "c1"}));
        else if (operation == "transfer")
            done = book.repository->saveChapterTransfer(*book.session,
                                                        chapter("c1", "Глава c1", "Перенесено"),
                                                        chapter("c2", "Глава c2", "Принято"));
        else
            done = QFuture<void>(
                book.repository->addChapter(*book.session, chapter("c4", "Глава c4", "Новая")));
        // Nothing is written while the writes asked for before it have not run.
        QCOMPARE(state(), before);
        queue.release();
        QCOMPARE(writeFailureOf(done), QString());
        QVERIFY(state() != before);
    }

    void aChapterRestoreSecuresThatChapterAlone()
    {
        Book book;
        const QString fixed = await(book.repository->readHistory(*book.session)).first().id();
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Черновик c1")));
        await(book.repository->save(*book.session, chapter("c2", "Глава c2", "Черновик c2")));

        await(book.repository->restoreChapter(*book.session, fixed, "c1"));
        const ProjectHistoryEntry safety = await(book.repository->readHistory(*book.session)).first();
        QCOMPARE(safety.description(), QStringLiteral("перед восстановлением главы «Глава c1»"));
        QCOMPARE(textAt(book, safety.id(), "c1"), QStringLiteral("Черновик c1"));
        QCOMPARE(textAt(book, safety.id(), "c2"), QStringLiteral("Текст c2"));
        // The other chapter keeps its text and its uncommitted change.
        QCOMPARE(book.workspace().readDocument("c2")->blocks().first().text(),
                 QStringLiteral("Черновик c2"));
        QVERIFY(changedChapters(book).contains("c2"));
        QCOMPARE(book.chapterInFile("c1"), QStringLiteral("Текст c1"));
        QCOMPARE(book.chapterInFile("c2"), QStringLiteral("Черновик c2"));
    }

    void closingAfterAFailedSaveKeepsTheFolder()
    {
        Book book;
        const QString folder = book.session->workspacePath();
        const QString file = book.session->filePath();
        // A folder where the project file should be: the file can no longer be replaced.
        QVERIFY(QFile::remove(file) && QDir().mkdir(file));
        QVERIFY(!writeFailureOf(book.repository->save(*book.session, chapter("c2", "Глава c2", "Не дошло")))
                     .isEmpty());

        QObject context;
        const QFuture<void> kept = closeWorkingFolder(folder, &context);
        QVERIFY(test::settle(kept));
        QVERIFY(test::failureMessage(kept).contains(QDir::toNativeSeparators(folder)));
        QVERIFY(test::failureMessage(kept).startsWith(QStringLiteral("Последнее сохранение не удалось")));
        QVERIFY(QDir(folder).exists());
        QCOMPARE(book.workspace().readDocument("c2")->blocks().first().text(),
                 QStringLiteral("Не дошло"));
        // A later start does not remove it either.
        QVERIFY(WorkingFolderMarks::isUnsaved(folder));

        // Once a save gets through, the folder holds nothing the file lacks and may go.
        QVERIFY(QDir().rmdir(file));
        await(book.repository->save(*book.session, chapter("c2", "Глава c2", "Дошло")));
        const QFuture<void> closed = closeWorkingFolder(folder, &context);
        QVERIFY(test::settle(closed));
        QCOMPARE(test::failureMessage(closed), QString());
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!WorkingFolderMarks::isUnsaved(folder));
        QCOMPARE(book.chapterInFile("c2"), QStringLiteral("Дошло"));
    }

    // The project file an open book keeps, and every one its saves replaced, are closed once the
    // book is: after saves, and after a failed one, whose folder stays for its text.
    void closingTheBookLeavesNoFileOpen_data()
    {
        QTest::addColumn<bool>("lastSaveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("the last save failed") << true;
    }

    void closingTheBookLeavesNoFileOpen()
    {
        QFETCH(bool, lastSaveFails);
        Book book;
        const QString folder = book.session->workspacePath();
        const QString file = book.session->filePath();
        const QString fileFolder = QFileInfo(file).absolutePath();
        for (const QString &text : { QStringLiteral("Раз"), QStringLiteral("Два") })
            await(book.repository->save(*book.session, chapter("c2", "Глава c2", text)));
        await(ProjectWriteQueue::of(folder).whenSettled());
        QCOMPARE(test::descriptorsOpenUnder(fileFolder), 1);
        if (lastSaveFails) {
            QVERIFY(QFile::remove(file) && QDir().mkdir(file));
            QVERIFY(!writeFailureOf(book.repository->save(*book.session, chapter("c2", "Глава c2", "Три")))
                         .isEmpty());
        }

        QObject context;
        const QFuture<void> closed = closeWorkingFolder(folder, &context);
        QVERIFY(test::settle(closed));
        QCOMPARE(test::failureMessage(closed).isEmpty(), !lastSaveFails);
        QCOMPARE(QDir(folder).exists(), lastSaveFails);
        QCOMPARE(test::descriptorsOpenUnder(fileFolder), 0);
        QCOMPARE(test::descriptorsOpenUnder(folder), 0);
    }

    // A save writes its chapter beside the sealing of the file, which takes the text from the
    // save itself: the file and the folder must still agree after every save, failed ones too.
    void theFileAndTheFolderAgreeAfterEverySave()
    {
        Book book;
        const auto folderText = [&](const QString &id) {
            return await(book.repository->readChapter(*book.session, id)).blocks().first().text();
        };
        for (const QString &text : { QStringLiteral("Второй вариант"), QStringLiteral("Текст c2"),
                 QStringLiteral("Второй вариант") }) {
            await(book.repository->save(*book.session, chapter("c2", "Глава c2", text)));
            QCOMPARE(book.chapterInFile("c2"), text);
            QCOMPARE(folderText("c2"), text);
        }

        // The chapter cannot be written: the save fails and leaves the file as it was, and the
        // next one, of another chapter, packs the folder as it is.
        const QString file = book.workspace().absolutePath(ProjectWorkspace::documentPath("c3"));
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file + "/blocked"));
        QVERIFY(!writeFailureOf(book.repository->save(*book.session, chapter("c3", "Глава c3", "Потеряно")))
                     .isEmpty());
        QCOMPARE(book.chapterInFile("c3"), QStringLiteral("Текст c3"));
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Дальше")));
        QCOMPARE(book.chapterInFile("c3"), QString());
        QCOMPARE(book.chapterInFile("c1"), QStringLiteral("Дальше"));

        // Writable again: the text reaches both.
        QVERIFY(QDir(file).removeRecursively());
        await(book.repository->save(*book.session, chapter("c3", "Глава c3", "Дошло")));
        QCOMPARE(book.chapterInFile("c3"), QStringLiteral("Дошло"));
        QCOMPARE(folderText("c3"), QStringLiteral("Дошло"));
    }

    // Packings wait for the history restore; a chapter saved meanwhile is in the folder at once,
    // so that a program killed before the restore ends still leaves the text behind.
    void aSaveDuringTheHistoryRestoreWritesItsChapterAtOnce()
    {
        Book book;
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask(book.session->workspacePath(), restore.future());
        const QFuture<void> saved
            = book.repository->save(*book.session, chapter("c2", "Глава c2", "Пока история"));
        QTRY_COMPARE(
            await(book.repository->readChapter(*book.session, "c2")).blocks().first().text(),
            QStringLiteral("Пока история"));
        QVERIFY(!saved.isFinished());
        QCOMPARE(book.chapterInFile("c2"), QStringLiteral("Текст c2"));

        restore.finish();
        QCOMPARE(writeFailureOf(saved), QString());
        QCOMPARE(book.chapterInFile("c2"), QStringLiteral("Пока история"));
    }

    // A program killed while it wrote the project file leaves its temporary copy beside it, as
    // large as the book; the first save after the book is opened again removes it.
    void theFirstSaveRemovesWhatKilledSavesLeftBesideTheFile()
    {
        Book book;
        QObject context;
        await(closeWorkingFolder(book.session->workspacePath(), &context));
        const QFileInfo file(book.session->filePath());
        const QString leftover = file.dir().filePath(
            QStringLiteral(".%1.tmp-%2-Ab12Cd").arg(file.fileName()).arg(test::endedProcessId()));
        QVERIFY(test::writeFileBytes(leftover, QByteArray(1024, 'x')));

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        book.session = await(opener.open(file.filePath()));
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Снова")));
        QVERIFY(!QFile::exists(leftover));
        QCOMPARE(file.dir().entryList(QDir::Files | QDir::Hidden),
                 QStringList{file.fileName()});
        QCOMPARE(book.chapterInFile("c1"), QStringLiteral("Снова"));
    }
};

MORVANE_TEST(TestRepositoryWriteOrder)
#include "tst_repository_write_order.moc"
