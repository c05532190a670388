/*
 * Checks that ChapterWriteWatch, standing in front of a project repository, announces the chapters
 * written through it and does not hand out text from before a write. Each test stacks a
 * two-chapter book, a ScriptedRepository over the book's repository, and the watch over that.
 * Calls enter through the watch, while the scripted layer can hold, release, fail or count them;
 * this fixes the timing and tells a kept chapter from a new read. Signal spies, block identity and
 * the text read back supply the evidence.
 */
#include "core/model/document_json_codec.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "scripted_repository.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using test::resultOf;

namespace {

// Turns each recorded signal into "id=text", so one comparison checks which chapter was announced,
// with what text and in what order. Only the first block is looked at, and constFirst needs it to
// exist; the one-paragraph chapters used here meet that.
QStringList texts(const QSignalSpy &spy)
{
    QStringList seen;
    for (const QList<QVariant> &call : spy) {
        const MorvaneDocument chapter = call.at(0).value<MorvaneDocument>();
        seen.append(chapter.id() + u'=' + chapter.blocks().constFirst().text());
    }
    return seen;
}

} // namespace

// Qt Test runs each private slot as a test. The locals are declared book, scripted repository,
// watch, because each is built from the one before; they are destroyed in reverse, so the watch
// goes before what it wraps.
class TestChapterWriteWatch : public QObject
{
    Q_OBJECT

private slots:
    // Every chapter text that reaches the disk is heard, a restored one only once it is there.
    void chaptersWrittenAreAnnounced()
    {
        test::ProjectBookFixture book(2);
        test::ScriptedRepository scripted(book.repository());
        ChapterWriteWatch watch(scripted);
        QSignalSpy saved(&watch, &ChapterWriteWatch::chapterSaved);
        QSignalSpy replaced(&watch, &ChapterWriteWatch::chapterReplaced);
        const ProjectSession &session = book.session();
        // The snapshot id is taken before anything is written, so the restores further down lead
        // back to the fixture's own texts, such as "Текст c2".
        const QString snapshot = resultOf(watch.readHistory(session)).constFirst().id();

        resultOf(watch.save(session, test::oneParagraphChapter("c1", "Глава c1", "Первый")));
        QCOMPARE(texts(saved), QStringList { "c1=Первый" });
        // A transfer writes two chapters in one call and is heard as two replacements, the first
        // argument's chapter before the second's.
        resultOf(
            watch.saveChapterTransfer(session, test::oneParagraphChapter("c1", "Глава c1", "Ушло"),
                test::oneParagraphChapter("c2", "Глава c2", "Пришло")));
        QCOMPARE(texts(replaced), QStringList({ "c1=Ушло", "c2=Пришло" }));

        // With the call held, the restore has started but cannot finish. The short wait runs the
        // event loop, so a signal sent too early would arrive and raise the count above the two
        // left by the transfer.
        scripted.hold("restoreChapter");
        const QFuture<MorvaneDocument> restoring = watch.restoreChapter(session, snapshot, "c2");
        QTest::qWait(20);
        QCOMPARE(replaced.size(), 2);
        scripted.release("restoreChapter");
        QCOMPARE(resultOf(restoring).blocks().constFirst().text(), QStringLiteral("Текст c2"));
        // The result can be ready before the signal has been delivered, so this comparison retries
        // while events are processed instead of looking once.
        QTRY_COMPARE(texts(replaced).last(), QStringLiteral("c2=Текст c2"));

        // A failed restore must stay silent: the count remains at 3, two from the transfer and one
        // from the restore that succeeded.
        scripted.failNext("restoreChapter", "Не удалось");
        const QFuture<MorvaneDocument> failing = watch.restoreChapter(session, snapshot, "c1");
        QVERIFY(test::settle(failing));
        QCOMPARE(test::failureMessage(failing), QStringLiteral("Не удалось"));
        QTest::qWait(20);
        QCOMPARE(replaced.size(), 3);

        resultOf(watch.restoreBook(session, snapshot));
        // The transfer left "Ушло" in c1, so finding the fixture's text in the book's storage
        // shows that the whole-book restore was really written.
        QCOMPARE(book.storedChapter("c1").blocks().constFirst().text(), QStringLiteral("Текст c1"));
    }

    // A chapter read once is not decoded again for the next whole-book reading: the same blocks
    // are handed out. A chapter written or restored since is the new text, and a restored book
    // is read from disk again.
    void aChapterReadOnceIsSharedUntilItIsWritten()
    {
        test::ProjectBookFixture book(2);
        test::ScriptedRepository scripted(book.repository());
        ChapterWriteWatch watch(scripted);
        const ProjectSession &session = book.session();
        const QString snapshot = resultOf(watch.readHistory(session)).constFirst().id();
        // The chapter once the watch has heard the read end (its own watcher was there first).
        const auto read = [&](const QString &id) {
            const QFuture<MorvaneDocument> reading = watch.readChapterInBackground(session, id);
            QFutureWatcher<MorvaneDocument> heard;
            // The spy is connected before setFuture, so the finish is also caught when the future
            // has already completed.
            QSignalSpy finished(&heard, &QFutureWatcherBase::finished);
            heard.setFuture(reading);
            test::waitUntil([&finished] { return !finished.isEmpty(); });
            return QFuture<MorvaneDocument>(reading).result();
        };

        const MorvaneDocument first = read("c2");
        const MorvaneDocument again = read("c2");
        // Equal text would not prove sharing, since a second decoding gives the same words. Block
        // identity together with a single repository read does.
        QVERIFY(again.blocks().constFirst().isSameAs(first.blocks().constFirst()));
        QCOMPARE(scripted.count("readChapter"), 1);

        resultOf(watch.save(session, test::oneParagraphChapter("c2", "Глава c2", "Новое")));
        QCOMPARE(read("c2").blocks().constFirst().text(), QStringLiteral("Новое"));

        resultOf(watch.restoreChapter(session, snapshot, "c2"));
        QCOMPARE(read("c2").blocks().constFirst().text(), QStringLiteral("Текст c2"));

        // c1 is saved and then read so that the watch has had the edited text in hand before the
        // book is restored; the read after the restore must not return "Правка".
        resultOf(watch.save(session, test::oneParagraphChapter("c1", "Глава c1", "Правка")));
        QCOMPARE(read("c1").blocks().constFirst().text(), QStringLiteral("Правка"));
        resultOf(watch.restoreBook(session, snapshot));
        QCOMPARE(read("c1").blocks().constFirst().text(), QStringLiteral("Текст c1"));

        // Text taken back from a folder kept after a failed save replaces the book as well.
        QCOMPARE(read("c2").blocks().constFirst().text(), QStringLiteral("Текст c2"));
        // c2 was read just above, so its old text has already been handed out when the folder's
        // text comes in. The folder is laid out as a project workspace: the chapter order, then
        // one encoded document for each id.
        QTemporaryDir kept;
        const ProjectWorkspace keptFolder(kept.path());
        keptFolder.writeOrder({ "c1", "c2" });
        for (const QString &id : QStringList { "c1", "c2" }) {
            keptFolder.writeJson(ProjectWorkspace::documentPath(id),
                DocumentJsonCodec::encode(
                    test::oneParagraphChapter(id, "Глава " + id, "Из папки")));
        }
        resultOf(watch.takeBackKeptText(session, kept.path()));
        QCOMPARE(read("c2").blocks().constFirst().text(), QStringLiteral("Из папки"));
    }

    // Two whole-book readings asking for a chapter while it is being read share that one read.
    void readingsAtOnceShareOneRead()
    {
        test::ProjectBookFixture book(2);
        test::ScriptedRepository scripted(book.repository());
        ChapterWriteWatch watch(scripted);
        const ProjectSession &session = book.session();
        // The hold has to come before both requests and the release after them. Otherwise the
        // first read could end before the second was asked for, and the test would no longer cover
        // two readings at once.
        scripted.hold("readChapter");
        const QFuture<MorvaneDocument> first = watch.readChapterInBackground(session, "c2");
        const QFuture<MorvaneDocument> second = watch.readChapterInBackground(session, "c2");
        scripted.release("readChapter");
        QCOMPARE(resultOf(first).blocks().constFirst().text(), QStringLiteral("Текст c2"));
        QCOMPARE(resultOf(second).blocks().constFirst().text(), QStringLiteral("Текст c2"));
        QCOMPARE(scripted.count("readChapter"), 1);
    }

    // A chapter decoded from the file the watch handed out undecoded is kept for the readings
    // that follow, unless the chapter was written in between.
    void aChapterDecodedFromItsFileIsKeptUnlessWrittenSince()
    {
        test::ProjectBookFixture book(2);
        test::ScriptedRepository scripted(book.repository());
        // Makes the scripted repository hand out chapter files that are not decoded yet, so the
        // decoding happens here, in file.document(), and not in a repository read.
        scripted.filesUndecoded = true;
        ChapterWriteWatch watch(scripted);
        const ProjectSession &session = book.session();

        const ChapterFile file = resultOf(watch.readChapterFileInBackground(session, "c2"));
        QVERIFY(!file.isDecoded());
        const MorvaneDocument decoded = file.document();
        watch.keepDecodedChapter(decoded);
        const MorvaneDocument again = resultOf(watch.readChapterInBackground(session, "c2"));
        QVERIFY(again.blocks().constFirst().isSameAs(decoded.blocks().constFirst()));
        // No readChapter call at all: the text came from the document given to keepDecodedChapter.
        // Asking for the file afterwards yields a decoded one for the same reason.
        QCOMPARE(scripted.count("readChapter"), 0);
        QVERIFY(resultOf(watch.readChapterFileInBackground(session, "c2")).isDecoded());

        // The order is the point here: the file is fetched, the chapter is saved, and only then is
        // the older text offered for keeping. Accepting it would hide "Правка" from later
        // readings.
        const ChapterFile stale = resultOf(watch.readChapterFileInBackground(session, "c1"));
        resultOf(watch.save(session, test::oneParagraphChapter("c1", "Глава c1", "Правка")));
        watch.keepDecodedChapter(stale.document());
        QCOMPARE(
            resultOf(watch.readChapterInBackground(session, "c1")).blocks().constFirst().text(),
            QStringLiteral("Правка"));
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated moc file included in that same
// file, after the class, or its meta-object code is not built.
MORVANE_TEST(TestChapterWriteWatch)
#include "tst_chapter_write_watch.moc"
