/*
 * Exercises ProjectWorkspace, the folder in which an open project lives as separate files, on
 * temporary folders. The tests write files by hand or through the workspace, then compare what it
 * reads back, often byte for byte. They cover the chapter order and the outline built from it,
 * unreadable chapters, the manifest, conversion to and from a bundle, and the making and removing
 * of working folders. Two rules recur: an id or path that would leave the folder is refused or
 * left out, and a missing file is told apart from a broken one. Chapter writes return a future,
 * which has to be settled before the file is read.
 */
#include "core/io/safe_path.h"
#include "core/model/builtin_chapters.h"
#include "core/model/document_json_codec.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace morvane;

namespace {

// Creates the parent folders first. If the file cannot be opened, the check marks the test as
// failed but returns from this helper alone, so the test's next lines still run.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker text keeps a file that cannot be opened distinct from an empty one in comparisons.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sorts the entries by path, so bundles compare equal whatever order their files were collected
// in. Should a path occur twice, the later entry wins.
QMap<QString, QByteArray> asMap(const MorvaneProjectBundle &bundle)
{
    QMap<QString, QByteArray> map;
    for (const auto &entry : bundle.entries())
        map.insert(entry.path, entry.bytes);
    return map;
}

} // namespace

class TestProjectWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void readOrderKeepsOnlyStringIds_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QStringList>("ids");
        // An empty value tells the test not to write the file at all.
        QTest::newRow("no file") << QByteArray() << QStringList();
        // The number is dropped by itself; the ids around it survive in their order.
        QTest::newRow("number between two ids")
            << QByteArray(R"({"schemaVersion": 1, "documents": ["a", 7, "b"]})")
            << QStringList { "a", "b" };
        QTest::newRow("no documents key") << QByteArray(R"({"schemaVersion": 1})") << QStringList();
        QTest::newRow("documents not a list")
            << QByteArray(R"({"documents": "a"})") << QStringList();
        QTest::newRow("not an object") << QByteArray(R"(["a"])") << QStringList();
    }

    void readOrderKeepsOnlyStringIds()
    {
        QFETCH(QByteArray, order);
        QFETCH(QStringList, ids);
        QTemporaryDir dir;
        if (!order.isEmpty())
            writeFile(dir.filePath("content/order.json"), order);
        QCOMPARE(ProjectWorkspace(dir.path()).readOrder(), ids);
    }

    void writeOrderThenReadOrder()
    {
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        // Deliberately not in alphabetical order, to show that the list is kept as given and not
        // sorted.
        workspace.writeOrder({ "ch-2", "ch-1" });
        QCOMPARE(workspace.readOrder(), (QStringList { "ch-2", "ch-1" }));
        // Pins the exact layout of the file: key order, indent of two spaces and a line break at
        // the end.
        QCOMPARE(readFile(dir.filePath("content/order.json")),
            QByteArray("{\n  \"schemaVersion\": 1,\n  \"documents\": [\n    \"ch-2\",\n"
                       "    \"ch-1\"\n  ]\n}\n"));
    }

    void readOutlineLeavesOutIdsThatCannotBeFileNames()
    {
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        // A folder without any files has an empty outline; it is not an error.
        QCOMPARE(workspace.readOutline(), BookOutline());
        const QFuture<void> written
            = workspace.writeDocument(MorvaneDocument("ch-1", QString("Глава ch-1"), {}));
        // The outline takes its titles from the chapter files, so the write has to be complete
        // first.
        QVERIFY(test::settle(written));
        // An id from the file that would leave the folder is left out, never followed.
        workspace.writeOrder({ "ch-1", "../../etc/passwd", "глава-1" });
        QCOMPARE(workspace.readOutline(), BookOutline({ ChapterRef("ch-1", "Глава ch-1") }));
        // "глава-1" holds no path separator and is refused all the same. Both ids are still
        // reported, in the order they have in the file.
        QCOMPARE(workspace.unusableChapterIds(), QStringList({ "../../etc/passwd", "глава-1" }));
    }

    // A chapter whose file cannot be read keeps its place in the outline, marked with why in the
    // author's words, when the outline's scan up to the title shows it; a file damaged past its
    // title is found out by reading the chapter. Reading it always fails with the author's words
    // for why, which name neither the file nor the chapter's id.
    void anUnreadableChapterKeepsItsPlaceAndSaysWhy_data()
    {
        using Cause = ChapterUnreadableException::Cause;
        // An empty optional means that the chapter is listed in the order but has no file.
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<bool>("markedByTheOutline");
        QTest::addColumn<QString>("listedAs");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("detail");
        // The text is repeated 20 times so that the blocks far outweigh the title. Cutting the
        // file in half then lands after the title, inside the text.
        const QByteArray whole = DocumentJsonCodec::encodeText(MorvaneDocument("ch-2", "Вторая",
            { MorvaneBlock::plain("b1", MorvaneBlockType::paragraph,
                QString("Дождь шёл всю ночь над садом, и к утру дорожки превратились в ручьи.")
                    .repeated(20)) }));
        QTest::newRow("removed") << std::optional<QByteArray>() << true << untitledChapterTitle()
                                 << int(Cause::missing) << QString();
        QTest::newRow("not an object")
            << std::optional<QByteArray>("[1,2,3]") << true << untitledChapterTitle()
            << int(Cause::notAChapter) << QString();
        // The index is a byte offset to the title's text; stepping back two bytes drops its
        // opening quote as well, so no title can be recovered.
        QTest::newRow("cut before its title")
            << std::optional<QByteArray>(whole.left(whole.indexOf("Вторая") - 2)) << true
            << untitledChapterTitle() << int(Cause::notJson) << QString();
        // The title survives the cut, so the outline lists the chapter as normal and reading it is
        // what reveals the damage.
        QTest::newRow("cut in half") << std::optional<QByteArray>(whole.left(whole.size() / 2))
                                     << false << "Вторая" << int(Cause::notJson) << QString();
        // Well-formed JSON with a title, so the outline finds nothing wrong; the absent list of
        // blocks shows up when the chapter is read.
        QTest::newRow("no blocks")
            << std::optional<QByteArray>(R"({"id": "ch-2", "title": "Вторая"})") << false
            << "Вторая" << int(Cause::damaged) << "Документ без списка блоков.";
    }
    void anUnreadableChapterKeepsItsPlaceAndSaysWhy()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(bool, markedByTheOutline);
        QFETCH(QString, listedAs);
        QFETCH(int, cause);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        // Sound chapters on both sides of the damaged one show that it keeps its place and does
        // not disturb its neighbours.
        for (const char *id : { "ch-1", "ch-3" }) {
            const QFuture<void> written
                = workspace.writeDocument(MorvaneDocument(id, QString("Глава ") + id, {}));
            QVERIFY(test::settle(written));
        }
        if (file)
            writeFile(dir.filePath(ProjectWorkspace::documentPath("ch-2")), *file);
        workspace.writeOrder({ "ch-1", "ch-2", "ch-3" });

        // One expected reason serves two checks: the mark in the outline, where there is one, and
        // the exception from reading.
        const QString reason
            = chapterUnreadableReason(ChapterUnreadableException::Cause(cause), detail);
        QCOMPARE(workspace.readOutline(),
            BookOutline({ ChapterRef("ch-1", "Глава ch-1"),
                ChapterRef("ch-2", listedAs, markedByTheOutline ? reason : QString()),
                ChapterRef("ch-3", "Глава ch-3") }));
        try {
            // If this call returns, the next line fails the test, so the exception is required and
            // not merely tolerated.
            workspace.readChapter("ch-2");
            QFAIL("an unreadable chapter was read");
        } catch (const ChapterUnreadableException &unreadable) {
            QCOMPARE(int(unreadable.cause()), cause);
            QCOMPARE(unreadable.reason(), reason);
            // std::current_exception() refers to the exception being handled, so the text has to
            // be taken inside this block.
            const QString told = errorText(std::current_exception());
            QVERIFY2(told.endsWith(reason), qPrintable(told));
            QVERIFY2(!told.contains(u"ch-2") && !told.contains(u"content/"), qPrintable(told));
        }
    }

    // Saves replace the folder's files by a rename while workers read them: a reader must see
    // the old file or the new one, never none (a chapter «не найдена», an empty order).
    void aFileBeingReplacedIsNeverReadAsMissing()
    {
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        const QString chapterFile = dir.filePath(ProjectWorkspace::documentPath("ch-2"));
        const MorvaneDocument chapter("ch-2", "Вторая",
            { MorvaneBlock::plain("b1", MorvaneBlockType::paragraph, "Дождь шёл всю ночь.") });
        const QByteArray text = DocumentJsonCodec::encodeText(chapter);
        QDir().mkpath(QFileInfo(chapterFile).absolutePath());
        ProjectWorkspace::writeDocumentText(chapterFile, text, chapter.title());
        workspace.writeOrder({ "ch-2" });

        // Tells the reading loop that the writer has finished. It is atomic because two threads
        // use it.
        std::atomic<bool> done = false;
        // Each round writes the same bytes, so whichever copy a reader meets must be complete and
        // correct. The chapter is replaced 3000 times and the order 150 times, once every 20
        // rounds.
        std::thread writer([&] {
            for (int round = 0; round < 3000; ++round) {
                ProjectWorkspace::writeDocumentText(chapterFile, text, chapter.title());
                // The order is written durably, at a disk's pace: less often.
                if (round % 20 == 0)
                    workspace.writeOrder({ "ch-2" });
            }
            done = true;
        });
        // Used by the reading thread alone, so neither `reads` nor `missed` needs a lock.
        int reads = 0;
        QString missed;
        // Stops at the first bad read, keeping its message for the report; otherwise it goes on
        // until the writer is done.
        while (!done && missed.isEmpty()) {
            try {
                (void)workspace.readChapter("ch-2");
            } catch (const ChapterUnreadableException &unreadable) {
                missed = unreadable.message();
            }
            if (workspace.readOrder() != QStringList { "ch-2" })
                missed = "порядок глав пуст";
            // The outline draws on both files being replaced, the order and the chapter, so it is
            // checked separately from the direct reads.
            const BookOutline outline = workspace.readOutline();
            if (outline.chapters().size() != 1 || outline.chapters().first().isUnreadable())
                missed = "глава в оглавлении не читается";
            ++reads;
        }
        // Must come before the check, which returns from the test when it fails: destroying a
        // thread that has not been joined ends the whole program.
        writer.join();
        QVERIFY2(missed.isEmpty(), qPrintable(QString("after %1 reads: %2").arg(reads).arg(missed)));
    }

    // Three cases: no file and a file whose JSON is not an object both give an empty result, while
    // JSON that breaks off throws.
    void readJsonTellsMissingFromBroken()
    {
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        QVERIFY(!workspace.readJson("manifest.json"));
        writeFile(dir.filePath("manifest.json"), "[1, 2]");
        QVERIFY(!workspace.readJson("manifest.json"));
        writeFile(dir.filePath("manifest.json"), "{\"title\": ");
        QVERIFY_THROWS_EXCEPTION(MorvaneException, workspace.readJson("manifest.json"));
    }

    void updateManifestKeepsOrderAndAppendsNewKeys()
    {
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        // With no manifest to update, the call does nothing and does not create one.
        workspace.updateManifest(Json { { "title", "Новое" } });
        QVERIFY(!QFile::exists(dir.filePath("manifest.json")));

        writeFile(dir.filePath("manifest.json"),
            R"({"format": "morvane-project", "title": "Старое", "author": "А"})");
        // An existing key changes its value in place, a new one goes to the end, and a null is
        // written as null rather than dropping the key.
        workspace.updateManifest(Json { { "title", "Новое" }, { "cover", nullptr } });
        QCOMPARE(readFile(dir.filePath("manifest.json")),
            QString("{\n  \"format\": \"morvane-project\",\n  \"title\": \"Новое\",\n"
                    "  \"author\": \"А\",\n  \"cover\": null\n}\n")
                .toUtf8());
    }

    // Ids that hold separators or are empty. Each is tried for reading and for writing, followed
    // by a sound chapter in the same folder.
    void chaptersRoundTripAndUnsafeIdsNeverBecomePaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "../manifest";
        QTest::newRow("nested") << "a/b";
        QTest::newRow("empty") << "";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("backslash") << "a\\b";
    }

    void chaptersRoundTripAndUnsafeIdsNeverBecomePaths()
    {
        QFETCH(QString, id);
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        QVERIFY_THROWS_EXCEPTION(UnsafePathException, workspace.readDocument(id));
        const MorvaneDocument unsafe(id, "Глава", {});
        // The refusal is thrown by the call itself and not stored in the returned future, so a
        // caller has to guard the call as well as the result.
        QVERIFY_THROWS_EXCEPTION(UnsafePathException, workspace.writeDocument(unsafe));

        const MorvaneDocument chapter = sampleChapter();
        // A usable id without a file gives an empty result, unlike the exceptions above.
        QVERIFY(!workspace.readDocument(chapter.id()));
        const QFuture<void> written = workspace.writeDocument(chapter);
        QVERIFY(test::settle(written));
        // Settling shows that the write has ended; the empty failure message shows that it
        // succeeded.
        QCOMPARE(test::failureMessage(written), QString());
        QCOMPARE(readFile(dir.filePath(ProjectWorkspace::documentPath(chapter.id()))),
            DocumentJsonCodec::encodeText(chapter));
        QCOMPARE(*workspace.readDocument(chapter.id()), chapter);
    }

    // Fills a folder with one file of each kind that matters and checks which bundle it lands in.
    // Project files belong to the content bundle, files under .git to the history bundle, and some
    // to neither.
    void bundleLeavesOutTheHistoryCacheAndFollowsNoLinks()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        writeFile(outside.filePath("secret.txt"), "secret");
        writeFile(dir.filePath("manifest.json"), "{}");
        writeFile(dir.filePath("meta/history-cache.json"), "{\"cache\": 1}");
        writeFile(dir.filePath("meta/migrations.json"), "{}");
        writeFile(dir.filePath(".git/HEAD"), "ref: refs/heads/main\n");
        writeFile(dir.filePath(".git/objects/ab/cd"), "object");
        writeFile(dir.filePath(".gitignore"), "meta/history-cache.json\n");
        writeFile(dir.filePath("assets/персонажи/Анна.png"), "png");
        // Left by an atomic write in flight, and links pointing out of the folder.
        writeFile(dir.filePath("content/.order.json.tmp-Ab12Cd"), "half");
        QFile::link(outside.filePath("secret.txt"), dir.filePath("content/link.json"));
        // A linked folder needs its own case, since a walk that entered it would pick up files
        // from outside the project.
        QFile::link(outside.path(), dir.filePath("linked-folder"));

        const ProjectWorkspace workspace(dir.path());
        const QMap<QString, QByteArray> content = asMap(workspace.toContentBundle());
        const QMap<QString, QByteArray> history = asMap(workspace.toHistoryBundle());
        // Keys come out of the map sorted. Absent are the history cache, the unfinished temporary
        // file and both links. The .gitignore file counts as content although its name begins like
        // the .git folder's.
        QCOMPARE(content.keys(),
            (QStringList { ".gitignore", "assets/персонажи/Анна.png", "manifest.json",
                "meta/migrations.json" }));
        QCOMPARE(history.keys(), (QStringList { ".git/HEAD", ".git/objects/ab/cd" }));
        QMap<QString, QByteArray> everything = content;
        everything.insert(history);
        // The full bundle is exactly the two parts together, with nothing that is missing from
        // both.
        QCOMPARE(asMap(workspace.toBundle()), everything);
    }

    void restoreFromThenToBundleGivesTheSameFiles()
    {
        // The picture is 100 zero bytes, which would come back shorter if its contents were
        // handled as zero-terminated text.
        const MorvaneProjectBundle bundle(
            { { "manifest.json", "{}" }, { "content/documents/ch-1.json", "{\"id\": \"ch-1\"}" },
                { "assets/обложка.png", QByteArray(100, '\0') },
                { ".git/refs/heads/main", "abc\n" }, { "meta/history-cache.json", "{}" } });
        QTemporaryDir dir;
        const ProjectWorkspace workspace(dir.path());
        // Longer than the two bytes that replace it, so leftovers of the old text would show in
        // the comparison.
        writeFile(dir.filePath("manifest.json"), "old and longer than the new one");
        workspace.restoreFrom(bundle);
        QMap<QString, QByteArray> expected = asMap(bundle);
        // The cache is part of the source bundle, but toBundle() leaves it out, so it cannot be
        // expected back.
        expected.remove("meta/history-cache.json");
        QCOMPARE(asMap(workspace.toBundle()), expected);
        QVERIFY_THROWS_EXCEPTION(
            UnsafePathException, workspace.restoreFrom(MorvaneProjectBundle({ { "../x", "y" } })));
    }

    void workingFoldersArePrivateUniqueAndRemovable()
    {
        const QString first = ProjectWorkspace::createOpenFolder();
        const QString second = ProjectWorkspace::createOpenFolder();
        const QString created = ProjectWorkspace::createNewProjectFolder("k3x9");
        QVERIFY(first != second);
        QVERIFY(QFileInfo(first).fileName().startsWith("morvane-open-"));
        // At least 32 characters follow the prefix, which keeps folder names from colliding.
        QVERIFY(QFileInfo(first).fileName().size() >= QString("morvane-open-").size() + 32);
        // The id passed in becomes part of the name.
        QVERIFY(QFileInfo(created).fileName().startsWith("morvane-k3x9-"));
        for (const QString &folder : { first, created }) {
            struct stat info
            {
            };
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
            // The mask keeps the permission bits and drops the file type. 0700 gives the owner
            // full access and everyone else none.
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }

        // Puts a nested file in the first folder, so removing it has to work on a folder that is
        // not empty.
        writeFile(first + "/content/a.json", "{}");
        for (const QString &folder : { first, second, created }) {
            ProjectWorkspace::removeFolder(folder);
            QVERIFY(!QFileInfo::exists(folder));
        }

        // Only the folders it makes: anything else stays.
        QTemporaryDir mine;
        // This folder exists and could be deleted, but its name is not one the workspace gives, so
        // the call has to leave it alone.
        ProjectWorkspace::removeFolder(mine.path());
        QVERIFY(QFileInfo::exists(mine.path()));
    }
};

MORVANE_TEST(TestProjectWorkspace)
#include "tst_project_workspace.moc"
