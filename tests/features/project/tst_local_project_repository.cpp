/*
 * Runs LocalProjectRepository on real working folders, sealed project files and libgit2 histories.
 * The Book fixture gives a project with the chapters c1, c2 and c3; a test calls an operation,
 * waits with await or failureOf, then looks at the working folder, the project file and the
 * history. Writes of one folder pass through its ProjectWriteQueue, and the gathering of history
 * goes on after a fixation has answered, so tests that look at its outcome first wait for the
 * queue to settle. HeldCommits and HeldGathering stop the engine at a chosen point to make an
 * overlap certain.
 */
#include "core/base/background.h"
#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "features/project/domain/error_text.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "project_flow_test_support.h"
#include "repository_book_fixture.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/held_pool.h"
#include "support/image_bytes.h"
#include "support/test_registry.h"
#include "support/zip_listing.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPromise>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include <unistd.h>

using namespace morvane;
using test::await;
using test::Book;
using test::chapter;
using test::failureOf;
using test::idsOf;

namespace {

// Tells whether the project file was written anew: an unequal hash means it was, an equal one that
// it was left alone.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QByteArray coverPng()
{
    return test::pngBytes(2, 3, Qt::red);
}

// A history engine whose commits begin only when the test lets them.
class HeldCommits : public LibGit2Service
{
public:
    // Started at once, so that the future counts as running from here until the test finishes it.
    HeldCommits() { release.start(); }

    // Puts the real commit behind the release future. One finish() opens the way for good: a
    // commit asked for later passes straight through.
    QFuture<bool> commitChanges(const QString &folder, const QString &message,
                                std::function<QStringList()> beforeCommit) override
    {
        // Counted on the call and not on the commit, so a test can see that a commit was asked for
        // while it is still held.
        ++started;
        return deliveredTo(&context, release.future())
            .andThen([this, folder, message, beforeCommit] {
                // Named with its class, since a plain call would come back to this override and
                // wait again.
                return LibGit2Service::commitChanges(folder, message, beforeCommit);
            })
            .future();
    }

    QPromise<void> release;
    int started = 0;
    QObject context;
};

// A history engine whose first gathering is under way until the test ends it, having found
// nothing to gather; as the real engine does, it answers another one asked for meanwhile with
// nothing.
class HeldGathering : public LibGit2Service
{
public:
    HeldGathering() { first.start(); }

    // The first call gets the held future; a call made before endFirst() gets an empty function
    // and leaves afterFirst at 0; a call after it counts in afterFirst and does the real work.
    QFuture<std::function<void()>> gatherObjects(const QString &folder) override
    {
        ++calls;
        if (calls == 1)
            return first.future();
        // An empty function is the answer for nothing to gather.
        if (!first.future().isFinished())
            return QtFuture::makeReadyFuture(std::function<void()>());
        ++afterFirst;
        return LibGit2Service::gatherObjects(folder);
    }

    // The result has to be added before finish(), since a finished promise takes no more results.
    void endFirst()
    {
        first.addResult(std::function<void()>());
        first.finish();
    }

    QPromise<std::function<void()>> first;
    int calls = 0;
    // Asked for once the first had ended.
    int afterFirst = 0;
};

// `count` versions of c1, each rewriting a stretch of a long page, fixed one by one; their
// messages are put before `messages`.
void fixateVersions(Book &book, int count, QStringList &messages)
{
    static const QStringList vocabulary = QStringLiteral(
        "утро вечер дорога река берег письмо голос окно туман сад поле отец мать сестра брат "
        "город мост улица дождь ветер свет тень память слово песня тишина шаг взгляд рука")
                                              .split(u' ');
    // A fixed seed gives the same texts on each run, so the weight of the objects, and with it the
    // moment they are gathered, does not vary.
    std::mt19937 random(7);
    const auto page = [&] {
        QStringList words;
        for (int w = 0; w < 6000; ++w)
            words.append(vocabulary.at(int(random() % vocabulary.size())));
        return words.join(u' ');
    };
    QString text = page();
    for (int v = 0; v < count; ++v) {
        // Overwrites 200 characters at an offset of 0, 30, 60 and so on up to 29970 with 200 from
        // a new page. The pages run to about 34000 characters, so the length stays the same and
        // neighbouring versions share nearly all their text.
        text.replace(int(random() % 1000) * 30, 200, page().left(200));
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", text)));
        const QString message = QStringLiteral("Правка %1").arg(v);
        // Fixating answers false when nothing has changed, so the save above has to come first. A
        // failed QVERIFY leaves this helper only, and the calling test goes on.
        QVERIFY(await(book.repository->fixateChanges(*book.session, message)));
        // Newest first, the order in which commitMessagesInFile lists them.
        messages.prepend(message);
    }
}

// What the history section of the book's file holds.
struct HistoryInFile
{
    int packs = 0;
    int loose = 0;
    qint64 packedBytes = 0;
    qint64 looseBytes = 0;
    // Files libgit2 had not finished.
    QStringList unfinished;
};

// Reads the sealed file on disk and not the working folder, so it shows what a reopened book would
// get. A file without a history gives zeros.
HistoryInFile historyInFile(const Book &book)
{
    const std::optional<MorvaneProjectBundle> history = MrvContainerCodec().decodeHistory(
        book.fileBytes(), PrototypeProjectKeyProvider().projectKey());
    HistoryInFile found;
    if (!history)
        return found;
    for (const MorvaneProjectBundle::Entry &entry : history->entries()) {
        // Counts the .pack file alone, so that its index beside it does not make one pack look
        // like two.
        if (entry.path.startsWith(".git/objects/pack/pack-") && entry.path.endsWith(".pack")) {
            ++found.packs;
            found.packedBytes += entry.bytes.size();
        } else if (QRegularExpression("^\\.git/objects/[0-9a-f]{2}/").match(entry.path).hasMatch()) {
            // Git keeps a loose object in a folder named after the first two hex digits of its id,
            // as in .git/objects/3f/.
            ++found.loose;
            found.looseBytes += entry.bytes.size();
        }
        // A half-written pack is named pack_git2_ with an underscore, so it misses the test for
        // pack- above and is counted here alone.
        if (entry.path.contains("_git2_") || entry.path.endsWith(".lock"))
            found.unfinished.append(entry.path);
    }
    return found;
}

} // namespace

// Each test builds its own Book, so none depends on the folder, the file or the history another
// one left behind.
class TestLocalProjectRepository : public QObject
{
    Q_OBJECT

private slots:
    void savingRepacksTheProjectFile()
    {
        Book book;
        const QByteArray before = fileHash(book.session->filePath());
        await(book.repository->save(*book.session, chapter("c2", "Глава c2", "Новый текст")));
        QVERIFY(fileHash(book.session->filePath()) != before);
        QCOMPARE(await(book.repository->readChapter(*book.session, "c2")).blocks().first().text(),
                 QStringLiteral("Новый текст"));
        // The worker's reading, for the whole book, gives the same chapter and the same refusals.
        QCOMPARE(await(book.repository->readChapterInBackground(*book.session, "c2")),
                 await(book.repository->readChapter(*book.session, "c2")));
        // The refusals are compared with one another and not with a fixed text, so the wording may
        // change as long as both ways of reading change together.
        QCOMPARE(failureOf(book.repository->readChapterInBackground(*book.session, "c9")),
                 failureOf(book.repository->readChapter(*book.session, "c9")));
    }

    // A whole-book reading asks for every chapter at once: each is read on the readers' pool,
    // below the window thread and off the shared and the workers' pools, which the window's
    // painting and the saves need meanwhile. Its readers give what the reads give.
    void chaptersForTheWholeBookAreReadOnTheReadersPool()
    {
        Book book;
        QThreadPool *readers = lowPriorityPool();
        // One holder is needed for each thread of the pool: a single free reader would let the
        // chapter through.
        const int threads = readers->maxThreadCount();
        QSemaphore arrived;
        QSemaphore release;
        QList<QFuture<int>> holders;
        for (int thread = 0; thread < threads; ++thread) {
            // Each holder reports that it has a thread and then sleeps on it until the test gives
            // out a permit. The semaphores are captured by reference, so the holders have to end
            // before this function does.
            holders.append(
                runLowPriorityWorker(QStringLiteral("morvane-test-hold"), [&arrived, &release] {
                    arrived.release();
                    release.acquire();
                    return 0;
                }));
        }
        // Returns once the last reader is taken. Asking for the chapter earlier could find a free
        // thread and upset the check that it is still waiting.
        arrived.acquire(threads);
        const QFuture<MorvaneDocument> reading
            = book.repository->readChapterInBackground(*book.session, "c2");
        // The other pools have run dry, and the chapter still waits for a reader.
        QThreadPool::globalInstance()->waitForDone();
        // Had the reading been put on this pool or on the shared one, it would be done by now.
        workerPool()->waitForDone();
        QVERIFY(!reading.isFinished());
        // One permit for each holder; with fewer, the wait for the holders further down would not
        // end.
        release.release(threads);
        QCOMPARE(await(reading), await(book.repository->readChapter(*book.session, "c2")));
        // Done with the semaphores before they go.
        for (QFuture<int> &holder : holders)
            holder.waitForFinished();

        // The same reads as work to run in a task of the caller's own.
        QCOMPARE(book.repository->chapterReader(*book.session, "c2")(),
            await(book.repository->readChapter(*book.session, "c2")));
        QCOMPARE(book.repository->chapterFileReader(*book.session, "c2")().document(),
            await(book.repository->readChapter(*book.session, "c2")));
        // Making the reader for an unknown chapter does not fail. The refusal is thrown when the
        // reader is called, so the task that runs it has to catch it.
        const std::function<MorvaneDocument()> missing
            = book.repository->chapterReader(*book.session, "c9");
        QString refusal;
        try {
            missing();
        } catch (const MorvaneException &error) {
            refusal = error.message();
        }
        QCOMPARE(refusal, failureOf(book.repository->readChapter(*book.session, "c9")));
    }

    // An empty failure marks an accepted order. The last column tells whether the project file has
    // to be written again; an accepted order that changes nothing leaves it alone.
    void reordering_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("repacked");
        QTest::newRow("same order") << QStringList{"c1", "c2", "c3"} << QString() << false;
        QTest::newRow("new order") << QStringList{"c3", "c1", "c2"} << QString() << true;
        // Has the right length and known ids, so neither check alone would stop it, and c2 would
        // drop out of the book.
        QTest::newRow("duplicate of the same length")
            << QStringList{"c1", "c1", "c3"} << "Новый порядок должен содержать все главы проекта."
            << false;
        QTest::newRow("missing one") << QStringList{"c1", "c2"}
                                     << "Новый порядок должен содержать все главы проекта."
                                     << false;
        QTest::newRow("unknown one") << QStringList{"c1", "c2", "c9"}
                                     << "Новый порядок должен содержать все главы проекта."
                                     << false;
    }

    void reordering()
    {
        QFETCH(QStringList, order);
        QFETCH(QString, failure);
        QFETCH(bool, repacked);
        Book book;
        const QByteArray before = fileHash(book.session->filePath());
        QFuture<BookOutline> reordered = book.repository->reorderChapters(*book.session, order);
        // failureOf also waits for the end, which is why result() can be read below without
        // another wait.
        QCOMPARE(failureOf(reordered), failure);
        if (failure.isEmpty())
            QCOMPARE(idsOf(reordered.result()), order);
        // One comparison for both directions: a refused or unchanged order must leave the file's
        // bytes alone, a new one must alter them.
        QCOMPARE(fileHash(book.session->filePath()) != before, repacked);
    }

    // The entry passes to the following chapter, or to the one before when the last is deleted:
    // from c3 to c2, from c1 to c2. Deleting a chapter that is not the entry leaves the entry
    // where it was.
    void deletingMovesTheEntryChapter_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("newEntry");
        QTest::newRow("entry at the end") << "c3" << "c3" << "c2";
        QTest::newRow("entry at the start") << "c1" << "c1" << "c2";
        QTest::newRow("another chapter") << "c1" << "c2" << "c1";
    }

    void deletingMovesTheEntryChapter()
    {
        QFETCH(QString, entry);
        QFETCH(QString, deleted);
        QFETCH(QString, newEntry);
        Book book;
        book.workspace().updateManifest({{"entryDocumentId", json::toStd(entry)}});
        // Commits the manifest changed a line above. Left uncommitted, it would call for a safety
        // snapshot at the deletion, and the history would grow by one.
        await(book.repository->fixateChanges(*book.session, "Вход"));
        const int history = book.historySize();

        const BookOutline outline = await(book.repository->deleteChapter(*book.session, deleted));
        QVERIFY(!outline.contains(deleted));
        QCOMPARE(book.entry(), newEntry);
        // The chapter's file goes together with its place in the order.
        QVERIFY(!QFileInfo::exists(
            book.workspace().absolutePath(ProjectWorkspace::documentPath(deleted))));
        // Nothing was uncommitted, so no safety snapshot.
        QCOMPARE(book.historySize(), history);
    }

    void deletingTakesASafetySnapshotOfTheLiveText()
    {
        Book book;
        // This text was not saved before; it reaches the repository as an argument of the deletion
        // alone.
        const MorvaneDocument live = chapter("c2", "Вторая", "Несохранённая правка");
        // The outline handed in calls c2 "Вторая", while the book's file still has "Глава c2", so
        // the description below shows that the live title wins.
        const BookOutline outline = await(book.repository->deleteChapter(
            *book.session, "c2", live, BookOutline({ChapterRef("c1", "Глава c1"),
                                                    ChapterRef("c2", "Вторая"),
                                                    ChapterRef("c3", "Глава c3")})));
        QCOMPARE(idsOf(outline), (QStringList{"c1", "c3"}));
        const QList<ProjectHistoryEntry> history = await(book.repository->readHistory(*book.session));
        QCOMPARE(history.first().title(), QStringLiteral("Страховочная фиксация"));
        QCOMPARE(history.first().description(), QStringLiteral("перед удалением главы «Вторая»"));
        // The snapshot holds the live text, so the text was written to the folder before the
        // commit and the file removed after it.
        const std::optional<MorvaneDocument> kept
            = await(book.repository->readChapterAt(*book.session, history.first().id(), "c2"));
        QCOMPARE(kept, std::optional(live));
    }

    // The safety snapshot before a chapter that cannot be read is deleted names it as the book
    // lists it, and never by its id: the author reads the line in the history.
    void deletingAnUnreadableChapterNamesItByItsTitle_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("description");
        // The JSON breaks off inside a block's id. It cannot be parsed, but the title stands
        // before the break and can still be had.
        QTest::newRow("cut past its title")
            << QByteArray("{\"id\":\"c2\",\"title\":\"Вторая\",\"blocks\":[{\"id\":\"c2-")
            << "перед удалением главы «Вторая»";
        // There is no title anywhere in this file, so the description ends without a name and does
        // not fall back to the id.
        QTest::newRow("no title to be had") << QByteArray("[1, 2]") << "перед удалением главы";
    }

    void deletingAnUnreadableChapterNamesItByItsTitle()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, description);
        Book book;
        QVERIFY(test::writeFileBytes(book.workspace().absolutePath(ProjectWorkspace::documentPath("c2")),
                               file));
        // Read after the file was damaged, so the title in it is what the listing itself could
        // recover.
        const BookOutline listed = await(book.repository->readOutline(*book.session));
        const BookOutline outline
            = await(book.repository->deleteChapter(*book.session, "c2", std::nullopt, listed));
        QCOMPARE(idsOf(outline), (QStringList{"c1", "c3"}));
        const QList<ProjectHistoryEntry> history = await(book.repository->readHistory(*book.session));
        QCOMPARE(history.first().title(), QStringLiteral("Страховочная фиксация"));
        QCOMPARE(history.first().description(), description);
    }

    void deletionRefusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("onlyOneLeft");
        QTest::addColumn<QString>("failure");
        QTest::newRow("unknown") << "c9" << false << "В книге нет такой главы.";
        QTest::newRow("the last chapter") << "c1" << true << "Нельзя удалить последнюю главу проекта.";
    }

    void deletionRefusals()
    {
        QFETCH(QString, id);
        QFETCH(bool, onlyOneLeft);
        QFETCH(QString, failure);
        Book book;
        // Shortens the order alone; the files of c2 and c3 stay in the folder. What counts as the
        // last chapter is therefore decided by the order and not by the files.
        if (onlyOneLeft)
            book.workspace().writeOrder({"c1"});
        QCOMPARE(failureOf(book.repository->deleteChapter(*book.session, id)), failure);
        // Holds for both rows: a refused deletion must not have removed a file first.
        QVERIFY(QFileInfo::exists(book.workspace().absolutePath(ProjectWorkspace::documentPath("c1"))));
    }

    void fixatingChanges()
    {
        Book book;
        const QString modifiedAt
            = json::stringOr(*book.workspace().readJson("manifest.json"), "modifiedAt");
        const int history = book.historySize();
        // With nothing to commit the manifest must stay as it is. A new modifiedAt would itself be
        // a change, and each empty fixation would then leave a commit.
        QCOMPARE(await(book.repository->fixateChanges(*book.session, "Ничего")), false);
        QCOMPARE(json::stringOr(*book.workspace().readJson("manifest.json"), "modifiedAt"),
                 modifiedAt);
        QCOMPARE(book.historySize(), history);

        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Правка")));
        // After a real edit the answer is true, and the manifest's time moves with the commit.
        QCOMPARE(await(book.repository->fixateChanges(*book.session, "Переписал начало")), true);
        QVERIFY(json::stringOr(*book.workspace().readJson("manifest.json"), "modifiedAt")
                != modifiedAt);
        const ProjectHistoryEntry last = await(book.repository->readHistory(*book.session)).first();
        QCOMPARE(last.kind(), ProjectHistoryKind::fixation);
        QCOMPARE(last.title(), QStringLiteral("Переписал начало"));
    }

    // Each fixation leaves its objects loose; once they weigh enough they are gathered into one
    // pack after the save, and the file is packed again with it.
    void fixationsGatherTheHistoryIntoOnePackOfTheFile()
    {
        Book book;
        // Begins with the commits the fixture made, so the comparison at the end covers the whole
        // history and not just the twelve new versions.
        QStringList expected = book.commitMessagesInFile();
        fixateVersions(book, 12, expected);
        // The gathering and the packing after it run behind the fixations; reading the file before
        // the queue is settled could find the objects still loose.
        await(ProjectWriteQueue::of(book.session->workspacePath()).whenSettled());

        const HistoryInFile history = historyInFile(book);
        QCOMPARE(history.packs, 1);
        // Only what the last few fixations added after the gathering may still be loose: less
        // than would be gathered.
        QVERIFY(!history::gatheringDue({ history.loose, history.looseBytes }, history.packedBytes));
        QVERIFY2(history.unfinished.isEmpty(), qPrintable(history.unfinished.join(", ")));
        // Moving objects into a pack must not lose or reorder a single commit.
        QCOMPARE(book.commitMessagesInFile(), expected);
    }

    // A project file keeps no empty folders, so a history opened from one has no pack folder
    // until its first pack; the history of a reopened book is gathered as a new one's is.
    void aReopenedBookGathersItsHistoryAgain()
    {
        Book book;
        QObject context;
        // The first folder has to be gone before the file is opened again, so that the book has
        // one working folder.
        await(closeWorkingFolder(book.session->workspacePath(), &context));
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        // Replacing the session turns the fixture's helpers to the new folder.
        book.session = await(opener.open(book.session->filePath()));
        await(WorkspaceHistoryRestore::whenReady(book.session->workspacePath()));
        // Makes sure of the starting point: without this the test could pass on a pack folder that
        // was there from the beginning.
        QVERIFY(!QDir(book.session->workspacePath() + "/.git/objects/pack").exists());

        QStringList expected = book.commitMessagesInFile();
        fixateVersions(book, 12, expected);
        await(ProjectWriteQueue::of(book.session->workspacePath()).whenSettled());
        const HistoryInFile history = historyInFile(book);
        QCOMPARE(history.packs, 1);
        // The same measure as for a new book: what is still loose weighs too little to call for
        // another gathering.
        QVERIFY(!history::gatheringDue({ history.loose, history.looseBytes }, history.packedBytes));
        QCOMPARE(book.commitMessagesInFile(), expected);
    }

    // A book left right after a version is packed whole: the gathering that version asked for
    // ends, and the file is packed with it, before the working folder goes.
    void closingABookLetsItsHistoryGatheringEnd()
    {
        Book book;
        const QString folder = book.session->workspacePath();
        // A chapter that packs poorly, so that one version is enough to be gathered.
        std::mt19937 random(11);
        QString text;
        // Picks evenly from the 32 letters а to я, five bits of chance each, so no compression
        // gets 300000 of them much below 187500 bytes. That makes a single version heavy enough to
        // be gathered.
        for (int i = 0; i < 300000; ++i)
            text.append(QChar(u'а' + int(random() % 32)));
        QFuture<void> closed;
        QObject context;
        {
            // The gathering waits until the book is being closed.
            test::HeldPool held(&history::historyCountingPool());
            await(book.repository->save(*book.session, chapter("c1", "Глава c1", text)));
            QVERIFY(await(book.repository->fixateChanges(*book.session, "Длинная глава")));
            // Shows that the gathering is really held: the version is in the file already, and no
            // pack is.
            QCOMPARE(historyInFile(book).packs, 0);
            // Closing starts while the gathering is still held. The end of this block frees the
            // pool, and the closing can then run to its end.
            closed = closeWorkingFolder(folder, &context);
        }
        QVERIFY(test::settle(closed));
        QCOMPARE(test::failureMessage(closed), QString());
        // The folder may go only after the file has been packed with the gathered history, which
        // is read from the file below.
        QVERIFY(!QDir(folder).exists());
        const HistoryInFile history = historyInFile(book);
        QCOMPARE(history.packs, 1);
        // Nothing was committed after the gathering, so no object may be left outside the pack.
        QCOMPARE(history.loose, 0);
        QCOMPARE(book.commitMessagesInFile().first(), QStringLiteral("Длинная глава"));
    }

    // A book closed and at once opened again while its old folder still gathers its history:
    // the old folder's gathering ends without writing the file, which the new folder writes.
    void aBookReopenedWhileItsHistoryIsGatheredIsWrittenByItsNewFolderAlone()
    {
        Book book;
        const QString folder = book.session->workspacePath();
        std::mt19937 random(11);
        QString text;
        for (int i = 0; i < 300000; ++i)
            text.append(QChar(u'а' + int(random() % 32)));
        QFuture<void> closed;
        QObject context;
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        {
            test::HeldPool held(&history::historyCountingPool());
            await(book.repository->save(*book.session, chapter("c1", "Глава c1", text)));
            QVERIFY(await(book.repository->fixateChanges(*book.session, "Длинная глава")));
            // Cannot finish yet, because the old folder's gathering is held until the block ends.
            closed = closeWorkingFolder(folder, &context);
            const ProjectSession reopened = await(opener.open(book.session->filePath()));
            // From here the fixture's helpers mean the new folder, while the old one is known only
            // to the closing.
            book.session = reopened;
            await(WorkspaceHistoryRestore::whenReady(reopened.workspacePath()));
            // The file now holds something the old folder has never seen, which makes a late write
            // from there visible.
            await(book.repository->save(reopened, chapter("c2", "Глава c2", "Написано заново")));
        }
        QVERIFY(test::settle(closed));
        // Both folders have to be done before the file is judged: the old one through closed, the
        // new one through its queue.
        await(ProjectWriteQueue::of(book.session->workspacePath()).whenSettled());
        // A write by the old folder would have brought back its own text of c2.
        QCOMPARE(book.chapterInFile("c2"), QStringLiteral("Написано заново"));
        QCOMPARE(book.chapterInFile("c1"), text);
        // No second file may be left beside the project, such as one written under a temporary
        // name.
        QCOMPARE(QDir(book.folder.path()).entryList(QDir::Files), QStringList { "Книга.mrv" });
    }

    // A file an earlier version sealed while libgit2 was writing (a lock on the index, half a
    // pack) opens without them: the history takes commits again, and the next save drops them
    // from the file.
    void aFileHoldingLibgit2sUnfinishedFilesOpensWithoutThem()
    {
        Book book;
        QObject context;
        // Closed first, so that no queue rewrites the file while it is being altered here.
        await(closeWorkingFolder(book.session->workspacePath(), &context));
        const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
        // decode gives content and history together, so the bundle can be sealed again whole with
        // the extra entries.
        const MorvaneProjectBundle sealed = MrvContainerCodec().decode(book.fileBytes(), key);
        QList<MorvaneProjectBundle::Entry> entries = sealed.entries();
        // Git takes an index.lock as the sign that another process is writing the index and
        // refuses to commit while it lies there.
        entries.append({ ".git/index.lock", *sealed.bytesAt(".git/index") });
        entries.append({ ".git/objects/pack/pack_git2_a1B2c3", QByteArray(4000, 'p') });
        entries.append({ ".git/objects/tmp_object_git2_Zx9Qw1", QByteArray(300, 'o') });
        QFile file(book.session->filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(MrvContainerCodec().encodeInPlace(MorvaneProjectBundle(entries), key));
        file.close();
        // Makes sure that the three files really got in: the first is known by its ending, the
        // other two by _git2_ in their names.
        QCOMPARE(historyInFile(book).unfinished.size(), 3);

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        book.session = await(opener.open(book.session->filePath()));
        const QString folder = book.session->workspacePath();
        await(WorkspaceHistoryRestore::whenReady(folder));
        for (const char *path : { ".git/index.lock", ".git/objects/pack/pack_git2_a1B2c3",
                 ".git/objects/tmp_object_git2_Zx9Qw1" })
            QVERIFY2(!QFileInfo::exists(folder + u'/' + QLatin1String(path)), path);

        await(book.repository->save(*book.session, chapter("c2", "Глава c2", "После открытия")));
        // This commit would fail if the lock had come back with the history.
        QVERIFY(await(book.repository->fixateChanges(*book.session, "После открытия")));
        await(ProjectWriteQueue::of(folder).whenSettled());
        QCOMPARE(historyInFile(book).unfinished, QStringList());
        QCOMPARE(book.commitMessagesInFile().first(), QStringLiteral("После открытия"));
    }

    // A gathering asked for while one is under way is not lost: the one under way looked at the
    // history before the commits since, and may have found too little.
    void aGatheringAskedForDuringOneRunsAfterIt()
    {
        Book book;
        auto git = std::make_unique<HeldGathering>();
        // The repository takes over the engine below; this pointer stays good as long as that
        // repository lives.
        HeldGathering *held = git.get();
        // A second repository on the folder of the same book. Its queue is found by the folder's
        // path, so both share it.
        LocalProjectRepository repository(std::make_unique<MrvProjectStore>(), std::move(git),
                                          std::make_unique<PrototypeProjectKeyProvider>());
        await(repository.save(*book.session, chapter("c1", "Глава c1", "Первая правка")));
        QVERIFY(await(repository.fixateChanges(*book.session, "Первая")));
        // The first gathering has begun and stays open. The commit that follows comes too late for
        // it.
        QCOMPARE(held->calls, 1);
        await(repository.save(*book.session, chapter("c1", "Глава c1", "Вторая правка")));
        QVERIFY(await(repository.fixateChanges(*book.session, "Вторая")));

        // The first gathering ends with nothing found. If the second request had been dropped, the
        // commits would stay ungathered until some later one.
        held->endFirst();
        await(ProjectWriteQueue::of(book.session->workspacePath()).whenSettled());
        // One more gathering, on the history with both commits, and only one.
        QCOMPARE(held->afterFirst, 1);
    }

    void versionsSavedBetweenAutosavesReadBackFromTheFile()
    {
        // Each version save changes the history archive of the last one where it lies; the file
        // must still hold every version with its own text, for our reader and any other.
        Book book;
        // Gives each pair of version and edit its own text, so a version that reads back as its
        // neighbour is noticed.
        const auto text = [](int version, int edit) {
            return QStringLiteral("Версия %1, правка %2: сад молчал.").arg(version).arg(edit);
        };
        // Three versions with two saves each. Only the second edit of each goes into a commit; the
        // first lives in the project file for a while and never in the history.
        for (int version = 1; version <= 3; ++version) {
            for (int edit = 1; edit <= 2; ++edit)
                await(book.repository->save(*book.session, chapter("c1", "Глава c1", text(version, edit))));
            QVERIFY(await(book.repository->fixateChanges(
                *book.session, QStringLiteral("Версия %1").arg(version))));
        }
        // Changed back to the first version's text and saved.
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", text(1, 2))));
        QCOMPARE(book.chapterInFile("c1"), text(1, 2));

        const std::optional<MorvaneProjectBundle> history = MrvContainerCodec().decodeHistory(
            book.fileBytes(), PrototypeProjectKeyProvider().projectKey());
        QVERIFY(history);
        QTemporaryDir unpacked;
        // Unpacked into a folder of its own, so the reading below depends on the bytes in the file
        // and not on the book's working folder.
        ProjectWorkspace(unpacked.path()).restoreFrom(*history);
        LibGit2Service git;
        QStringList found;
        for (const GitSnapshot &snapshot : await(git.listSnapshots(unpacked.path()))) {
            const QString message = snapshot.message().trimmed();
            // Passes over the commits the fixture made when it created the book.
            if (!message.startsWith(QStringLiteral("Версия ")))
                continue;
            const std::optional<MorvaneDocument> c1
                = await(git.readDocumentAt(unpacked.path(), "c1", snapshot.id()));
            QVERIFY(c1);
            // The word and its space take 7 characters, so "Версия 3" gives 3, and the text
            // expected is the one of version 3, edit 2.
            QCOMPARE(c1->blocks().first().text(), text(message.mid(7).toInt(), 2));
            found.append(message);
        }
        // Also proves that the loop met all three versions; an empty history would pass each check
        // inside it.
        QCOMPARE(found, (QStringList { "Версия 3", "Версия 2", "Версия 1" }));

        const std::optional<MrvFileParts::History> section
            = MrvFileParts::readHistory(book.session->filePath());
        QVERIFY(section);
        // The section opens with the header it was read with and the byte of the history section
        // after it, the values it was sealed over.
        const QByteArray archive = MrvSectionCipher::open(section->section,
            PrototypeProjectKeyProvider().projectKey(),
            section->header + char(MrvContainerCodec::Section::history));
        // Lists the archive with Python's zip reader as well, so that a slip which our writer and
        // our reader share cannot hide.
        QCOMPARE(test::pythonZipListing(archive), test::expectedZipListing(*history));
    }

    void aVersionSaveThatCannotWriteLeavesTheLastFileAndTheNextOneHoldsBoth()
    {
        Book book;
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Первая")));
        QVERIFY(await(book.repository->fixateChanges(*book.session, "Первая")));
        // Kept to show that a failed save leaves the earlier file byte for byte.
        const QByteArray good = book.fileBytes();

        // A file where the project's folder was: nothing can be written beside the project.
        const QString folder = QFileInfo(book.session->filePath()).absolutePath();
        QVERIFY(QDir().rename(folder, folder + "-away"));
        QVERIFY(test::writeFileBytes(folder, "не папка"));
        // The save's own failure is not compared here. The call waits until the save has ended,
        // and the text is in the working folder by then.
        failureOf(book.repository->save(*book.session, chapter("c1", "Глава c1", "Вторая")));
        // The commit is made before the project file is written, so it stays in the history
        // although this call fails.
        QVERIFY(failureOf(book.repository->fixateChanges(*book.session, "Вторая"))
                    .startsWith(u"Не удалось сохранить файл"));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + "-away", folder));
        QCOMPARE(book.fileBytes(), good);

        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Третья")));
        QVERIFY(await(book.repository->fixateChanges(*book.session, "Третья")));
        // The version that missed the file is carried in by the next save, in its place between
        // the other two.
        QCOMPARE(book.commitMessagesInFile().mid(0, 3), (QStringList { "Третья", "Вторая", "Первая" }));
        QCOMPARE(book.chapterInFile("c1"), QStringLiteral("Третья"));
    }

    // A chapter's file that cannot be written is told to the author by the chapter's title and
    // why, whichever operation wrote it: the file's name and the chapter's id are for the log.
    void aChapterThatCannotBeWrittenIsNamedByItsTitle_data()
    {
        // operation picks the call, blocked the chapter whose file cannot be written, and title
        // the name the message has to give.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("title");
        QTest::newRow("save") << "save" << "c1" << "Глава c1";
        QTest::newRow("new chapter") << "add" << "c4" << "Эпилог";
        // Here the page leaves c1 and the target is the blocked one, so the message must name the
        // target and not the source.
        QTest::newRow("page moved to another chapter") << "transfer" << "c2" << "Глава c2";
        QTest::newRow("open chapter deleted") << "delete" << "c1" << "Глава c1";
        QTest::newRow("chapter restored") << "restore chapter" << "c1" << "Глава c1";
        QTest::newRow("book restored") << "restore book" << "c2" << "Глава c2";
    }
    void aChapterThatCannotBeWrittenIsNamedByItsTitle()
    {
        QFETCH(QString, operation);
        QFETCH(QString, blocked);
        QFETCH(QString, title);
        Book book;
        // Taken while the chapters are whole; the two restoring rows need a version that can be
        // read.
        const QString version = await(book.repository->readHistory(*book.session)).first().id();
        // A folder where the chapter's file goes: it cannot be put in its place.
        const QString file
            = book.workspace().absolutePath(ProjectWorkspace::documentPath(blocked));
        // A folder cannot be created where a file still lies. For c4 there is no file yet, and the
        // removal does nothing.
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));

        const MorvaneDocument c1 = chapter("c1", "Глава c1", "Новый текст");
        const ProjectSession &session = *book.session;
        LocalProjectRepository &repository = *book.repository;
        QString failure;
        // The chain ends in an else, so a row with a misspelt operation would restore the book.
        if (operation == u"save")
            failure = failureOf(repository.save(session, c1));
        else if (operation == u"add")
            failure = failureOf(repository.addChapter(
                session, chapter("c4", "Эпилог", "Конец"), std::nullopt, std::nullopt));
        else if (operation == u"transfer")
            failure = failureOf(
                repository.saveChapterTransfer(session, c1, chapter("c2", "Глава c2", "Перенос")));
        else if (operation == u"delete")
            failure = failureOf(repository.deleteChapter(session, "c1", c1, std::nullopt));
        else if (operation == u"restore chapter")
            failure = failureOf(repository.restoreChapter(session, version, "c1"));
        else
            failure = failureOf(repository.restoreBook(session, version));
        QCOMPARE(failure,
            QStringLiteral("Не удалось сохранить главу «%1»: на этом месте папка, а не файл.")
                .arg(title));
    }

    void aSaveWaitsForARunningCommit()
    {
        // A packing that read ".git" halfway through a commit would seal a broken history.
        Book book;
        auto git = std::make_unique<HeldCommits>();
        HeldCommits *held = git.get();
        LocalProjectRepository repository(std::make_unique<MrvProjectStore>(), std::move(git),
                                          std::make_unique<PrototypeProjectKeyProvider>());
        await(repository.save(*book.session, chapter("c1", "Глава c1", "Правка")));
        const QFuture<bool> fixed = repository.fixateChanges(*book.session, "Правка начала");
        // The commit is asked for through the queue and may start a moment later, so the check is
        // repeated until it has.
        QTRY_COMPARE(held->started, 1);

        const QFuture<void> saved
            = repository.save(*book.session, chapter("c2", "Глава c2", "Правка во время фиксации"));
        // Gives a save that does not wait the time to finish and be caught. It has to be waited
        // out in full, since an early look would prove nothing.
        QTest::qWait(200);
        QVERIFY(!saved.isFinished());
        // Lets the commit run; the save behind it may go on only after that.
        held->release.finish();
        QCOMPARE(await(fixed), true);
        await(saved);

        const MrvContainerCodec codec;
        QFile file(book.session->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
        // The edit made during the commit reaches the file and is not dropped for having waited.
        QVERIFY(codec.decodeContent(bytes, key)
                    .bytesAt("content/documents/c2.json")
                    ->contains("Правка во время фиксации"));
        // The file holds the history exactly as the folder has it after the commit.
        QVERIFY(*codec.decodeHistory(bytes, key) == book.workspace().toHistoryBundle());
        // Read through the fixture's own repository: the history belongs to the folder and not to
        // the object that wrote it.
        QCOMPARE(await(book.repository->readHistory(*book.session)).first().title(),
                 QStringLiteral("Правка начала"));
    }

    void aVersionNeedsFixedChanges()
    {
        Book book;
        // Saved but not fixated, which is just the state that a version refuses.
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Правка")));
        QCOMPARE(failureOf(book.repository->createVersion(
                     *book.session, ProjectVersion("version-1", "Черновик"))),
                 QStringLiteral("Перед созданием версии зафиксируйте изменения проекта."));
    }

    void coverSettings()
    {
        Book book;
        const ProjectWorkspace workspace = book.workspace();
        await(book.repository->saveSettings(*book.session, "Новое имя", "", PageSetup(),
                                            DocumentAppearance(), ProjectCoverChange::remove()));
        Json manifest = *workspace.readJson("manifest.json");
        // The key stays in the manifest with a null value, as at() would throw if it were gone.
        QVERIFY(manifest.at("cover").is_null());
        QCOMPARE(json::stringOr(manifest, "title"), QStringLiteral("Новое имя"));

        await(book.repository->saveSettings(*book.session, "Новое имя", "", PageSetup(),
                                            DocumentAppearance(),
                                            ProjectCoverChange::replace(coverPng(), coverPng())));
        manifest = *workspace.readJson("manifest.json");
        // The pictures get fixed names inside the folder, whatever their content.
        QVERIFY(manifest.at("cover")
                == ProjectCover("assets/cover.png", "assets/cover-thumb.png").toJson());
        QVERIFY(QFileInfo::exists(workspace.absolutePath("assets/cover-thumb.png")));

        await(book.repository->saveSettings(*book.session, "Новое имя", "", PageSetup(),
                                            DocumentAppearance(), ProjectCoverChange::remove()));
        // The files go as well as the manifest's entry, or the project file would go on carrying
        // them.
        QVERIFY(!QFileInfo::exists(workspace.absolutePath("assets/cover.png")));
        QVERIFY(!QFileInfo::exists(workspace.absolutePath("assets/cover-thumb.png")));
    }

    void aCoverPathOutsideTheFolderIsNeverDeleted()
    {
        Book book;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("keep.png");
        QFile(victim).open(QIODevice::WriteOnly);
        const QString relative = QDir(book.session->workspacePath()).relativeFilePath(victim);
        // The cover's path climbs out of the folder, and the thumbnail's names a file inside it
        // that is no picture. Removing the cover must delete neither.
        book.workspace().updateManifest(
            {{"cover", ProjectCover(relative, "manifest.json").toJson()}});
        await(book.repository->saveSettings(*book.session, "Книга", "", PageSetup(),
                                            DocumentAppearance(), ProjectCoverChange::remove()));
        QVERIFY(QFileInfo::exists(victim));
        QVERIFY(QFileInfo::exists(book.workspace().absolutePath("manifest.json")));
    }

    void restoringAChapterKeepsTheCurrentTextInTheHistory()
    {
        Book book;
        const QString fixed = await(book.repository->readHistory(*book.session)).first().id();
        // Saved but not fixated, so the safety snapshot is the one place in the history where this
        // draft can survive.
        await(book.repository->save(*book.session, chapter("c2", "Глава c2", "Черновик правки")));

        const MorvaneDocument restored
            = await(book.repository->restoreChapter(*book.session, fixed, "c2"));
        QCOMPARE(restored.blocks().first().text(), QStringLiteral("Текст c2"));
        QCOMPARE(await(book.repository->readChapter(*book.session, "c2")), restored);
        // The snapshot comes first in the history because it was committed just before the old
        // text was put back.
        const ProjectHistoryEntry safety = await(book.repository->readHistory(*book.session)).first();
        QCOMPARE(safety.description(), QStringLiteral("перед восстановлением главы «Глава c2»"));
        QCOMPARE(await(book.repository->readChapterAt(*book.session, safety.id(), "c2"))
                     ->blocks()
                     .first()
                     .text(),
                 QStringLiteral("Черновик правки"));

        // A chapter the snapshot does not hold is refused and not created empty.
        QCOMPARE(failureOf(book.repository->restoreChapter(*book.session, fixed, "c9")),
                 QStringLiteral("В выбранном снимке этой главы ещё не было."));
    }

    // A chapter's restore writes only a chapter the book's order holds at its turn: one
    // deleted before it, or while it waited for the deletion, stays gone, with no file that no
    // order names left behind for the project file to carry.
    void aChapterDeletedIsNotRestoredBehindTheOrder_data()
    {
        // Tells whether the restore is asked for after the deletion has ended or while it is still
        // in the queue.
        QTest::addColumn<bool>("deletionQueued");
        QTest::newRow("deleted before") << false;
        QTest::newRow("deleted while the restore waits") << true;
    }
    void aChapterDeletedIsNotRestoredBehindTheOrder()
    {
        QFETCH(bool, deletionQueued);
        Book book;
        const QString fixed = await(book.repository->readHistory(*book.session)).first().id();
        // Only started here. In the second row the restore is queued behind it, which means its
        // check has to look at the order when its turn comes and not when it was called.
        QFuture<BookOutline> deleted = book.repository->deleteChapter(*book.session, "c2");
        if (!deletionQueued)
            await(deleted);
        const QString failure
            = failureOf(book.repository->restoreChapter(*book.session, fixed, "c2"));
        // In the first row this future has ended already and is simply read again.
        await(deleted);
        QCOMPARE(failure, QStringLiteral("В книге нет такой главы."));
        QCOMPARE(book.workspace().readOrder(), (QStringList{"c1", "c3"}));
        QVERIFY(!QFileInfo::exists(
            book.workspace().absolutePath(ProjectWorkspace::documentPath("c2"))));
        QVERIFY(!book.workspace().readDocumentIfReadable("c2"));
        // The refusal comes before the safety snapshot, so the history gets no line about a
        // restore that did not happen.
        for (const ProjectHistoryEntry &entry : await(book.repository->readHistory(*book.session)))
            QVERIFY(!entry.description().contains(QStringLiteral("восстановлением")));
    }

    void restoringTheBook()
    {
        Book book;
        const QString fixed = await(book.repository->readHistory(*book.session)).first().id();
        await(book.repository->deleteChapter(*book.session, "c1"));
        // Fixes the deletion, so the restore has to bring c1 back from an earlier commit.
        await(book.repository->fixateChanges(*book.session, "Без первой"));
        const BookOutline outline = await(book.repository->restoreBook(*book.session, fixed));
        QCOMPARE(idsOf(outline), (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(book.workspace().readOrder(), (QStringList{"c1", "c2", "c3"}));

        // The creation snapshot holds the one blank chapter, which becomes the entry chapter.
        const QString created = await(book.repository->readHistory(*book.session)).last().id();
        const BookOutline first = await(book.repository->restoreBook(*book.session, created));
        QCOMPARE(first.chapters().size(), 1);
        QCOMPARE(first.chapters().first().title(), QStringLiteral("Новая глава"));
        // The entry chapter of before is not in this snapshot, so the manifest has to be pointed
        // at one that is.
        QCOMPARE(book.entry(), first.chapters().first().id());
        // Chapters that the snapshot lacks lose their files too, not just their places in the
        // order.
        QVERIFY(!QFileInfo::exists(book.workspace().absolutePath("content/documents/c2.json")));
    }

    // A version holding a chapter that cannot be read gives every chapter back: the damaged one
    // byte for byte as the version holds it, in its place, the others with it. A chapter the
    // version lists without a file has no text to give: the book keeps the file it has for it.
    void restoringABookWithAnUnreadableChapter_data()
    {
        QTest::addColumn<QString>("damaged");
        // None: the version has no file for the chapter.
        QTest::addColumn<std::optional<QByteArray>>("versionBytes");
        // Whether the chapter is written anew, readable, after the version.
        QTest::addColumn<bool>("mendedSince");
        // Expected state after the restore. It is false in one row only, where the version has no
        // file and the book has a readable one to keep.
        QTest::addColumn<bool>("unreadableAfter");

        const QByteArray whole
            = DocumentJsonCodec::encodeText(chapter("c2", "Глава c2", "Текст c2"));
        const QByteArray entry
            = DocumentJsonCodec::encodeText(chapter("c1", "Глава c1", "Текст c1"));
        // Half a file breaks off inside the JSON.
        QTest::newRow("truncated JSON")
            << "c2" << std::optional(whole.left(whole.size() / 2)) << true << true;
        QTest::newRow("a JSON array")
            << "c2" << std::optional(QByteArray("[1, 2, 3]\n")) << true << true;
        QTest::newRow("an object that is no chapter")
            << "c2" << std::optional(QByteArray("{\"id\": \"c2\", \"title\": \"Глава c2\"}"))
            << true << true;
        // The version lists c2 without a file, and the book has written one since. There is
        // nothing to replace it with, so the newer text stays and can be read.
        QTest::newRow("missing, written since")
            << "c2" << std::optional<QByteArray>() << true << false;
        QTest::newRow("missing then and now")
            << "c2" << std::optional<QByteArray>() << false << true;
        // Seven bytes off the end are enough to break the JSON. This is the entry chapter, which
        // has to stay the entry although it cannot be read.
        QTest::newRow("the entry chapter truncated")
            << "c1" << std::optional(entry.left(entry.size() - 7)) << true << true;
    }

    void restoringABookWithAnUnreadableChapter()
    {
        QFETCH(QString, damaged);
        QFETCH(std::optional<QByteArray>, versionBytes);
        QFETCH(bool, mendedSince);
        QFETCH(bool, unreadableAfter);

        Book book;
        const QString path = ProjectWorkspace::documentPath(damaged);
        const QString file = book.workspace().absolutePath(path);
        if (versionBytes)
            QVERIFY(test::writeFileBytes(file, *versionBytes));
        else
            QVERIFY(QFile::remove(file));
        QVERIFY(await(book.repository->fixateChanges(*book.session, "Повреждена")));
        const QString version = await(book.repository->readHistory(*book.session)).first().id();
        // What each chapter's file holds at the version, with "<missing>" for one that is not
        // there; the measure for the comparison after the restore.
        QMap<QString, QByteArray> held;
        for (const QString id : { "c1", "c2", "c3" })
            held.insert(id,
                test::readFileBytes(
                    book.workspace().absolutePath(ProjectWorkspace::documentPath(id))));

        // Afterwards the book changes: the order, and the damaged chapter written anew.
        await(book.repository->reorderChapters(*book.session, { "c3", "c1", "c2" }));
        if (mendedSince)
            await(
                book.repository->save(*book.session, chapter(damaged, "Починена", "Новый текст")));
        // Taken after the mending and before the restore: the bytes that must remain where the
        // version has none to give.
        const QByteArray now = test::readFileBytes(file);

        const BookOutline outline = await(book.repository->restoreBook(*book.session, version));
        QCOMPARE(idsOf(outline), (QStringList { "c1", "c2", "c3" }));
        QCOMPARE(book.workspace().readOrder(), (QStringList { "c1", "c2", "c3" }));
        QCOMPARE(book.entry(), QStringLiteral("c1"));
        // The damaged chapter reads as damaged (the outline marks it when its title already
        // tells), the others as themselves.
        for (const ChapterRef &ref : outline.chapters()) {
            if (ref.id() != damaged)
                QVERIFY(!ref.isUnreadable());
            const QString failure
                = failureOf(book.repository->readChapter(*book.session, ref.id()));
            // A chapter reads without failure if it is not the damaged one, or if the damaged one
            // has readable text after all. For c2 in the row "missing, written since" both sides
            // are true.
            QCOMPARE(failure.isEmpty(), ref.id() != damaged || !unreadableAfter);
        }
        const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(
            book.fileBytes(), PrototypeProjectKeyProvider().projectKey());
        for (const QString id : { "c1", "c2", "c3" }) {
            QByteArray expected = held.value(id);
            // Where the version has no file, the bytes from just before the restore are expected
            // instead of those at the version.
            if (id == damaged && !versionBytes)
                expected = now;
            const QString chapterPath = ProjectWorkspace::documentPath(id);
            QCOMPARE(test::readFileBytes(book.workspace().absolutePath(chapterPath)), expected);
            // A chapter without a file has no entry in the project file either, and the marker
            // text must not have been written into one.
            if (expected != "<missing>")
                QCOMPARE(content.bytesAt(chapterPath), std::optional(expected));
            else
                QCOMPARE(content.bytesAt(chapterPath), std::optional<QByteArray>());
        }
        // The text from before the restore stays in the history.
        const ProjectHistoryEntry safety
            = await(book.repository->readHistory(*book.session)).first();
        QCOMPARE(safety.description(), QStringLiteral("перед восстановлением книги из снимка"));
        // Without the mending there was no readable chapter to find in the snapshot.
        if (mendedSince)
            QCOMPARE(
                await(book.repository->readChapterAt(*book.session, safety.id(), damaged))->title(),
                QStringLiteral("Починена"));

        // The damaged chapter alone cannot come back from that version: why, in Russian.
        if (versionBytes) {
            QFuture<MorvaneDocument> alone
                = book.repository->restoreChapter(*book.session, version, damaged);
            QVERIFY(test::settle(alone));
            QString refusal;
            try {
                // Throws the failure kept in the future. It may be of any type, so it is caught
                // whole and errorText makes the author's wording of it.
                alone.waitForFinished();
            } catch (...) {
                refusal = errorText(std::current_exception());
            }
            QVERIFY2(refusal.startsWith(QStringLiteral("Главу не удалось прочитать: ")),
                qPrintable(refusal));
        }
    }

    // The same holds for the text taken back from a kept working folder.
    void takingBackAKeptFolderWithAnUnreadableChapter()
    {
        Book book;
        QTemporaryDir keptDir;
        const ProjectWorkspace kept(keptDir.path());
        // The order names c2, but no file is written for it here, so the book's own c2 has to
        // remain.
        kept.writeOrder({ "c2", "c1", "c3" });
        const QByteArray cut
            = DocumentJsonCodec::encodeText(chapter("c1", "Глава c1", "Новее")).left(30);
        QVERIFY(test::writeFileBytes(kept.absolutePath(ProjectWorkspace::documentPath("c1")), cut));
        QVERIFY(
            test::writeFileBytes(kept.absolutePath(ProjectWorkspace::documentPath("c3")), "[]"));
        // Read before the text is taken back, to compare with the file afterwards.
        const QByteArray ours = test::readFileBytes(
            book.workspace().absolutePath(ProjectWorkspace::documentPath("c2")));

        const BookOutline outline
            = await(book.repository->takeBackKeptText(*book.session, keptDir.path()));
        QCOMPARE(idsOf(outline), (QStringList { "c2", "c1", "c3" }));
        QCOMPARE(test::readFileBytes(
                     book.workspace().absolutePath(ProjectWorkspace::documentPath("c1"))),
            cut);
        QCOMPARE(test::readFileBytes(
                     book.workspace().absolutePath(ProjectWorkspace::documentPath("c3"))),
            QByteArray("[]"));
        QCOMPARE(test::readFileBytes(
                     book.workspace().absolutePath(ProjectWorkspace::documentPath("c2"))),
            ours);
        // Both were copied as they are, cut or not a chapter, and the outline marks them instead
        // of dropping them.
        QVERIFY(outline.isUnreadable("c1"));
        QVERIFY(outline.isUnreadable("c3"));
        QVERIFY(!outline.isUnreadable("c2"));
    }

    // The text of a working folder kept after a failed save goes into the book, in its order,
    // once what the book held is in a safety snapshot; the project file holds it, and the kept
    // folder is left to its owner.
    void takingBackTheTextOfAKeptFolder()
    {
        Book book;
        await(book.repository->save(*book.session, chapter("c2", "Глава c2", "Черновик в книге")));
        QTemporaryDir keptDir;
        const ProjectWorkspace kept(keptDir.path());
        // Three things at once: c2 is left out, c4 is new to the book, and the last id would climb
        // out of the documents folder.
        kept.writeOrder({"c1", "c3", "c4", "../бегство"});
        const QList<std::pair<QString, QString>> keptChapters
            = {{"c1", "Новее c1"}, {"c3", "Текст c3"}, {"c4", "Новая глава c4"}};
        for (const auto &[id, text] : keptChapters)
            kept.writeJson(ProjectWorkspace::documentPath(id),
                           DocumentJsonCodec::encode(chapter(id, QStringLiteral("Глава ") + id, text)));

        const BookOutline outline
            = await(book.repository->takeBackKeptText(*book.session, keptDir.path()));
        // The kept order replaces the book's, without the id that is no file name.
        QCOMPARE(idsOf(outline), (QStringList{"c1", "c3", "c4"}));
        QCOMPARE(book.workspace().readOrder(), (QStringList{"c1", "c3", "c4"}));
        QCOMPARE(book.chapterInFile("c1"), QStringLiteral("Новее c1"));
        QCOMPARE(book.chapterInFile("c4"), QStringLiteral("Новая глава c4"));
        // c2 was not in the kept order, so it is gone from the file and its draft is found in the
        // snapshot alone.
        QCOMPARE(book.chapterInFile("c2"), QString());

        const ProjectHistoryEntry safety = await(book.repository->readHistory(*book.session)).first();
        QCOMPARE(safety.description(),
                 QStringLiteral("перед возвращением текста из оставленной рабочей папки"));
        QCOMPARE(await(book.repository->readChapterAt(*book.session, safety.id(), "c2"))
                     ->blocks().first().text(),
                 QStringLiteral("Черновик в книге"));
        // The text is copied and not moved, so the kept folder still has its files.
        QVERIFY(QFileInfo::exists(kept.absolutePath("content/documents/c4.json")));
        // The project file was written as part of the operation, so nothing is left for a later
        // save to catch up on.
        QVERIFY(!book.repository->projectFileMayLag(*book.session));
    }

    void aKeptFolderWithoutChaptersChangesNothing()
    {
        Book book;
        QTemporaryDir keptDir;
        // An order that names a chapter without a file is not enough to count as text.
        ProjectWorkspace(keptDir.path()).writeOrder({"c1"});
        const int snapshots = book.historySize();
        QCOMPARE(failureOf(book.repository->takeBackKeptText(*book.session, keptDir.path())),
                 QStringLiteral("В оставленной рабочей папке нет ни одной главы."));
        QCOMPARE(book.workspace().readOrder(), (QStringList{"c1", "c2", "c3"}));
        // The refusal comes before the safety snapshot is taken.
        QCOMPARE(book.historySize(), snapshots);
    }

    void restoringTheBookUsesOnlyChapterIdsThatAreFileNames()
    {
        Book book;
        QTemporaryDir outside;
        // A path relative to the documents folder that leads to a file in another folder, so a
        // restore that used the id as a name would write there.
        const QString escape = QDir(book.workspace().absolutePath("content/documents"))
                                   .relativeFilePath(outside.filePath("evil"));
        book.workspace().writeOrder({escape, "c2"});
        await(book.repository->fixateChanges(*book.session, "Странный порядок"));
        const QString odd = await(book.repository->readHistory(*book.session)).first().id();

        QCOMPARE(idsOf(await(book.repository->restoreBook(*book.session, odd))), QStringList{"c2"});
        // Nothing may have appeared at the place the id points to.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        book.workspace().writeOrder({escape});
        await(book.repository->fixateChanges(*book.session, "Только чужое"));
        const QString alien = await(book.repository->readHistory(*book.session)).first().id();
        // With the unusable id left out no chapter remains, and the restore is refused instead of
        // leaving an empty book.
        QCOMPARE(failureOf(book.repository->restoreBook(*book.session, alien)),
                 QStringLiteral("В выбранном снимке нет ни одной главы."));
    }

    void aChapterIdThatIsNoFileNameStaysListedButClosed()
    {
        Book book;
        book.workspace().writeOrder({"c1", "глава-1", "c2", "c3"});
        QCOMPARE(idsOf(await(book.repository->readOutline(*book.session))),
                 (QStringList{"c1", "c2", "c3"}));
        // The three usable ids count as the whole book. The caller never saw the fourth in the
        // outline and could not have sent it.
        QCOMPARE(idsOf(await(book.repository->reorderChapters(*book.session, {"c3", "c2", "c1"}))),
                 (QStringList{"c3", "c2", "c1"}));
        // The hidden id is kept in the stored order and moves to the end, as it has no place in
        // the order the caller gave.
        QCOMPARE(book.workspace().readOrder(), (QStringList{"c3", "c2", "c1", "глава-1"}));
        await(book.repository->deleteChapter(*book.session, "c3"));
        await(book.repository->deleteChapter(*book.session, "c2"));
        QCOMPARE(book.entry(), QStringLiteral("c1"));
        // The order still holds two ids, but just one of them can be opened, and that one counts
        // as the last.
        QCOMPARE(failureOf(book.repository->deleteChapter(*book.session, "c1")),
                 QStringLiteral("Нельзя удалить последнюю главу проекта."));
        QCOMPARE(book.workspace().readOrder(), (QStringList{"c1", "глава-1"}));
    }

    void everyOperationNeedsTheWorkingFolder()
    {
        Book book;
        // A session like the fixture's except for its working folder, which does not exist.
        const ProjectSession gone(book.session->projectId(), "Книга", "", book.session->filePath(),
                                  book.folder.filePath("gone"), book.session->entryDocument(), {},
                                  {}, std::nullopt, std::nullopt);
        // One text for all the calls below: the folder is checked before the arguments, so a
        // chapter or commit that does not exist either cannot change the message.
        const QString expected = "Рабочая папка проекта недоступна: " + gone.workspacePath();
        auto &repository = *book.repository;
        const MorvaneDocument c1 = chapter("c1", "Глава c1", "x");
        QCOMPARE(failureOf(repository.readChapter(gone, "c1")), expected);
        QCOMPARE(failureOf(repository.readChapterInBackground(gone, "c1")), expected);
        QCOMPARE(failureOf(repository.save(gone, c1)), expected);
        QCOMPARE(failureOf(repository.readOutline(gone)), expected);
        QCOMPARE(failureOf(repository.addChapter(gone, chapter("c4", "4", "x"))), expected);
        QCOMPARE(failureOf(repository.deleteChapter(gone, "c1")), expected);
        QCOMPARE(failureOf(repository.reorderChapters(gone, {"c1"})), expected);
        QCOMPARE(failureOf(repository.saveChapterTransfer(gone, c1, chapter("c2", "2", "y"))),
                 expected);
        QCOMPARE(failureOf(repository.saveSettings(gone, "К", "", {}, {}, {})), expected);
        QCOMPARE(failureOf(repository.readHistory(gone)), expected);
        QCOMPARE(failureOf(repository.readWorkingChanges(gone)), expected);
        QCOMPARE(failureOf(repository.fixateChanges(gone, "м")), expected);
        // Forty hex digits have the form of a commit id, so the call does not stand out by a
        // malformed argument.
        QCOMPARE(failureOf(repository.restoreBook(gone, QString(40, u'a'))), expected);
    }

    void transferRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("failure");
        QTest::newRow("same chapter") << "c1" << "c1" << "Исходная и целевая главы должны отличаться.";
        QTest::newRow("not in the book") << "c1" << "c9" << "Одна из глав переноса отсутствует в проекте.";
        // An empty failure means that the transfer is carried out.
        QTest::newRow("two chapters") << "c1" << "c2" << "";
    }

    void transferRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, failure);
        Book book;
        QCOMPARE(failureOf(book.repository->saveChapterTransfer(
                     *book.session, chapter(source, "И", "из"), chapter(target, "В", "в"))),
                 failure);
    }

    void addingAChapter()
    {
        Book book;
        // Without a position the new chapter goes to the end of the order.
        const BookOutline outline = await(book.repository->addChapter(
            *book.session, chapter("c4", "Четвёртая", "Новое")));
        QCOMPARE(idsOf(outline), (QStringList{"c1", "c2", "c3", "c4"}));
        QCOMPARE(book.workspace().readOrder().count("c4"), 1);
    }

    void workingChangesFollowTheBookOrder()
    {
        Book book;
        await(book.repository->reorderChapters(*book.session, {"c3", "c2", "c1"}));
        // Saved before c3, although c3 comes first in the book, so a list in the order of saving
        // would give c1, c3.
        await(book.repository->save(*book.session, chapter("c1", "Глава c1", "Правка 1")));
        await(book.repository->save(*book.session, chapter("c3", "Глава c3", "Правка 3")));
        QStringList ids;
        // A change that belongs to no chapter is put down as a dash.
        for (const WorkingChange &change : await(book.repository->readWorkingChanges(*book.session)))
            ids.append(change.documentId().value_or("-"));
        // Only the first two are compared: the new order has changed other files as well, and
        // these come after the chapters.
        QCOMPARE(ids.mid(0, 2), (QStringList{"c3", "c1"}));
    }
};

MORVANE_TEST(TestLocalProjectRepository)
#include "tst_local_project_repository.moc"
