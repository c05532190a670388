/*
 * Seals small project files, opens them with LocalProjectOpener and checks the session, the
 * unpacked working folder, the log and the failure texts. Most files come from projectFile; the
 * tests for a doubled path, a long book and a damaged file write their own. An opening ends before
 * the history is fully restored into the working folder, so a test that got a session finishes
 * with closeProject, which waits for that restore first. The archive the opener read stays in the
 * folder's ProjectWriteQueue, where the first save picks it up.
 */
#include "core/model/builtin_chapters.h"
#include "core/model/document_json_codec.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// A chapter of one paragraph whose text repeats the title, with the block id made from the
// chapter's: c1 gets c1-b. The same arguments have to give the same bytes, because tests call this
// again to compare with what a file holds.
QByteArray chapterText(const QString &id, const QString &title)
{
    return DocumentJsonCodec::encodeText(MorvaneDocument(
        id, title, {MorvaneBlock::plain(id + "-b", MorvaneBlockType::paragraph, title)}));
}

// A real picture of 2 by 3 pixels. It is encoded anew for the comparison in the cover test, which
// therefore relies on the encoder repeating its bytes.
QByteArray openerPng()
{
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A project file holding `manifest` (JSON text, or none), the order, the chapters c1 and c2 and,
// when asked, a cover and a history file.
QString projectFile(const QString &folder, const std::optional<QByteArray> &manifest,
    const QByteArray &order, bool withHistory = false,
    const QList<MorvaneProjectBundle::Entry> &more = {})
{
    QList<MorvaneProjectBundle::Entry> entries;
    // The codec refuses a bundle without a manifest; a manifest that is not an object stands in.
    entries.append({QStringLiteral("manifest.json"), manifest.value_or("[]")});
    // With the manifest, the two chapters and the cover this makes five content files, the number
    // that the save test and the log test count. Another fixed entry here would change both.
    entries.append({QStringLiteral("content/order.json"), order});
    entries.append({QStringLiteral("content/documents/c1.json"), chapterText("c1", "Первая")});
    entries.append({QStringLiteral("content/documents/c2.json"), chapterText("c2", "Вторая")});
    // Present whether or not the manifest names a cover, so a session without a cover cannot be
    // explained by a missing picture.
    entries.append({QStringLiteral("assets/cover-thumb.png"), openerPng()});
    entries.append(more);
    // A path under .git goes to the history section, so it does not raise the count of content
    // files.
    if (withHistory)
        entries.append({QStringLiteral(".git/HEAD"), "ref: refs/heads/main\n"});
    const QString path = folder + QStringLiteral("/Книга.mrv");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The key has to come from the same kind of provider as the one handed to the opener, or the
    // sections would not decrypt.
    file.write(MrvContainerCodec().encodeInPlace(MorvaneProjectBundle(entries),
                                                 PrototypeProjectKeyProvider().projectKey()));
    // The QFile closes as it leaves the scope, which flushes the bytes before the caller opens the
    // path.
    return path;
}

// Removes a working folder once its history restore has finished writing into it.
void closeProject(const QString &workspace)
{
    // Removing the folder earlier would pull it away from under the restore. Whether the restore
    // succeeded does not matter here, so the answer is dropped.
    test::settle(WorkspaceHistoryRestore::whenReady(workspace));
    ProjectWorkspace::removeFolder(workspace);
}

const QByteArray kOrder = R"({"schemaVersion": 1, "documents": ["c1", "c2"]})";

} // namespace

class TestLocalProjectOpener : public QObject
{
    Q_OBJECT

private slots:
    // The first two columns are the JSON put into the file, the other three what the session has
    // to make of it. The rows cover values that are absent, of the wrong type or unusable; none of
    // them may keep the book from opening.
    void sessionFromTheManifest_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");

        // The stored entry is the second chapter, so it cannot be mistaken for the fallback to the
        // first.
        QTest::newRow("stored entry")
            << QByteArray(R"({"projectId": "p1", "title": "Книга", "entryDocumentId": "c2"})")
            << kOrder << "p1" << "c2" << "Книга";
        QTest::newRow("entry outside the order opens the first chapter")
            << QByteArray(R"({"projectId": "p1", "title": "Книга", "entryDocumentId": "c9"})")
            << kOrder << "p1" << "c1" << "Книга";
        // The entry is c2 and not the first chapter, which shows that the project id is taken from
        // the entry chapter.
        QTest::newRow("no project id: the entry chapter's id")
            << QByteArray(R"({"title": "Книга", "entryDocumentId": "c2"})") << kOrder << "c2"
            << "c2" << "Книга";
        QTest::newRow("title of another type reads empty")
            << QByteArray(R"({"projectId": "p1", "title": 5})") << kOrder << "p1" << "c1" << "";
        // The order starts with the unusable id and goes on with c2, then c1. Opening at c2 shows
        // that the order decides, not the sequence of the files or the names.
        QTest::newRow("an entry id that is no file name opens the first usable chapter")
            << QByteArray(R"({"projectId": "p1", "entryDocumentId": "глава-1"})")
            << QByteArray(R"({"documents": ["глава-1", "c2", "c1"]})") << "p1" << "c2" << "";
        // Joined to the documents folder this id would name a file one level up. It is dropped
        // both as the entry and as a member of the order, which leaves c1.
        QTest::newRow("an id that climbs out is left out")
            << QByteArray(R"({"projectId": "p1", "entryDocumentId": "../c1"})")
            << QByteArray(R"({"documents": ["../c1", "c1"]})") << "p1" << "c1" << "";
        // With an order that lists nothing the manifest's entry alone is enough to open the book.
        // Without either, the opening fails, as the row "no chapters" further down shows.
        QTest::newRow("no order: the stored entry")
            << QByteArray(R"({"projectId": "p1", "entryDocumentId": "c2"})")
            << QByteArray("{}") << "p1" << "c2" << "";
    }

    void sessionFromTheManifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, order);
        QFETCH(QString, projectId);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QTemporaryDir folder;
        const QString file = projectFile(folder.path(), manifest, order);
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        // True means that the opening ended, be it well or badly; a stored failure would be thrown
        // by result() below.
        QVERIFY(test::settle(opening));
        const ProjectSession session = opening.result();
        QCOMPARE(session.projectId(), projectId);
        QCOMPARE(session.entryDocument().id(), entry);
        QCOMPARE(session.title(), title);
        QCOMPARE(session.filePath(), file);
        QVERIFY(QFileInfo(session.workspacePath()).fileName().startsWith("morvane-open-"));
        // The manifests here say nothing about the page, so the session has to fall back to the
        // defaults.
        QCOMPARE(session.pageSetup(), PageSetup());
        closeProject(session.workspacePath());
    }

    // An entry chapter that cannot be read does not keep the book shut: it opens at the next
    // chapter that can be (round to the start), and the one passed over keeps its file and its
    // place in the order untouched.
    void anUnreadableEntryChapterOpensTheNextOne_data()
    {
        // nullopt leaves the chapter's file out of the archive while the order still names it.
        QTest::addColumn<std::optional<QByteArray>>("entryFile");
        QTest::newRow("removed") << std::optional<QByteArray>();
        QTest::newRow("cut in half")
            << std::optional<QByteArray>(chapterText("c3", "Третья").left(40));
        // Well-formed JSON of the wrong shape, to tell a parse error from a document that is not a
        // chapter.
        QTest::newRow("not an object") << std::optional<QByteArray>("[1,2,3]");
        QTest::newRow("no blocks") << std::optional<QByteArray>(R"({"id": "c3", "title": "Т"})");
    }
    void anUnreadableEntryChapterOpensTheNextOne()
    {
        QFETCH(std::optional<QByteArray>, entryFile);
        QTemporaryDir folder;
        QList<MorvaneProjectBundle::Entry> more;
        if (entryFile)
            more.append({ QStringLiteral("content/documents/c3.json"), *entryFile });
        // The entry c3 stands in the middle: the next chapter is c1, the first one is c2. Opening
        // at c1 therefore proves a step forward and not a return to the start of the book.
        const QByteArray order = R"({"schemaVersion": 1, "documents": ["c2", "c3", "c1"]})";
        const QString file = projectFile(folder.path(),
            QByteArray(R"({"projectId": "p1", "entryDocumentId": "c3"})"), order, false, more);
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        // Compared before result() is called, so that a failed opening shows its message in the
        // test's output.
        QCOMPARE(test::failureMessage(opening), QString());
        const ProjectSession session = opening.result();
        QCOMPARE(session.entryDocument().id(), QStringLiteral("c1"));
        const ProjectWorkspace workspace(session.workspacePath());
        QCOMPARE(workspace.readOrder(), (QStringList { "c2", "c3", "c1" }));
        // readFileBytes answers "<missing>" for a file that is not there, so the first row also
        // checks that no file was made up for the lost chapter.
        QCOMPARE(test::readFileBytes(session.workspacePath() + "/content/documents/c3.json"),
            entryFile.value_or("<missing>"));
        closeProject(session.workspacePath());
    }

    // The first save after opening changes the archive the file holds where it lies, as later
    // saves do: the entries before the one changed are kept byte for byte, nothing deflated again.
    void theFirstSaveKeepsTheOpenedArchivesUnchangedEntries()
    {
        QTemporaryDir folder;
        const QString file = projectFile(folder.path(), QByteArray(R"({"projectId": "p1"})"), kOrder);
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        const QString workspace = opening.result().workspacePath();
        // Taken before any save, so this is the archive the opener itself left in the queue.
        const MrvZipArchive::Built opened = ProjectWriteQueue::of(workspace).sealedContent().archive;
        QCOMPARE(opened.sources.size(), 5);

        const QByteArray changed = chapterText("c2", "Вторая, исправленная");
        // Written straight into the folder without telling the store, which has to find the
        // changed file by itself.
        QVERIFY(test::writeFileBytes(workspace + "/content/documents/c2.json", changed));
        const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
        QVERIFY(test::settle(
            MrvProjectStore().saveWorkspaceToUserSelectedFile(ProjectWorkspace(workspace), file, key)));
        const MrvZipArchive::Built saved = ProjectWriteQueue::of(workspace).sealedContent().archive;
        QByteArray kept;
        // Each pair is an offset and a size in the archive as it was opened. Ranges of (0, 300)
        // and (300, 120), say, add up to 420 bytes, and these have to be the first 420 bytes of
        // the new archive.
        for (const auto &[at, size] : saved.keptFromPrevious)
            kept += opened.archive.mid(at, size);
        // With nothing kept, the comparison below would set an empty string against an empty
        // string and pass.
        QVERIFY(!kept.isEmpty());
        QCOMPARE(saved.archive.left(kept.size()), kept);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(written.readAll(), key);
        QCOMPARE(*content.bytesAt("content/documents/c2.json"), changed);
        QCOMPARE(*content.bytesAt("content/documents/c1.json"), chapterText("c1", "Первая"));
        // Still five: the changed chapter replaced its old entry and was not added beside it.
        QCOMPARE(content.size(), 5);
        closeProject(workspace);
    }

    // The files are unpacked side by side, a part on each worker: every one lands in the folder
    // with its bytes, and the archive kept for the first save lists them in the file's order, as
    // a whole reading does.
    // A file made by hand may hold a path twice. The author is shown its last copy, and the file
    // keeps that copy through every save, whatever else the save changes.
    void aPathHeldTwiceKeepsItsLastCopyThroughASave()
    {
        QTemporaryDir folder;
        const QString first = QStringLiteral("content/documents/c1.json");
        // As long as the first path, letter for letter. The rename below overwrites bytes inside a
        // finished archive, and a name of another length would shift the offsets and contradict
        // the name lengths recorded there.
        const QString twin = QStringLiteral("content/documents/cX.json");
        QByteArray archive = MrvZipArchive::build({
            { QStringLiteral("manifest.json"), R"({"projectId": "p1"})" },
            { QStringLiteral("content/order.json"), kOrder },
            { first, chapterText("c1", "ПЕРВЫЙ") },
            { QStringLiteral("content/documents/c2.json"), chapterText("c2", "Вторая") },
            { twin, chapterText("c1", "ПОСЛЕДНИЙ") },
        });
        // libzip writes no name twice: the last entry takes the first one's name afterwards.
        archive.replace(twin.toUtf8(), first.toUtf8());
        const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
        // Passed to the cipher beside the key, with the section's own byte at the end, so the
        // content and the history are sealed over different values.
        const QByteArray header = MrvContainerCodec::header();
        const auto section = [&](const QByteArray &zip, MrvContainerCodec::Section which) {
            return MrvSectionCipher::seal(zip, key, header + char(which));
        };
        const QString file = folder.filePath(QStringLiteral("Книга.mrv"));
        // Put together section by section, because the archive's bytes were altered after it was
        // built and must go into the file as they are. The history is an archive with no entries.
        QVERIFY(test::writeFileBytes(file,
            MrvContainerCodec::assemble(section(archive, MrvContainerCodec::Section::content),
                section(MrvZipArchive::build({}), MrvContainerCodec::Section::history))));

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        const ProjectWorkspace workspace(opening.result().workspacePath());
        // Both copies carry the id c1 and differ in title, so the title tells which of the two was
        // unpacked.
        QCOMPARE(workspace.readDocument("c1")->title(), QStringLiteral("ПОСЛЕДНИЙ"));

        // Another chapter is changed, so the copy of c1 in the saved file has to come from what
        // the opening kept.
        QVERIFY(test::writeFileBytes(workspace.absolutePath("content/documents/c2.json"),
            chapterText("c2", "Вторая, исправленная")));
        QVERIFY(
            test::settle(MrvProjectStore().saveWorkspaceToUserSelectedFile(workspace, file, key)));
        const QByteArray saved = test::readFileBytes(file);
        const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(saved, key);
        QCOMPARE(*content.bytesAt(first), chapterText("c1", "ПОСЛЕДНИЙ"));
        QCOMPARE(*content.bytesAt("content/documents/c2.json"),
            chapterText("c2", "Вторая, исправленная"));
        // Held once from now on: its local header and its directory record name it.
        const std::optional<QByteArray> savedArchive
            = MrvContainerCodec().openContentArchive(saved, key);
        QVERIFY(savedArchive);
        // A zip names an entry twice, once before its data and once in the directory at the end.
        // Two copies of the path would give four.
        QCOMPARE(savedArchive->count(first.toUtf8()), 2);
        closeProject(workspace.root());
    }

    // 23 chapters with the manifest and the order make 25 files, enough to be shared out between
    // several workers.
    void aLongBookUnpackedInPartsLandsWhole()
    {
        QTemporaryDir folder;
        QList<MorvaneProjectBundle::Entry> entries;
        QStringList ids;
        for (int i = 1; i <= 23; ++i)
            ids.append(QStringLiteral("c%1").arg(i));
        entries.append({QStringLiteral("manifest.json"), R"({"projectId": "p1"})"});
        // The join supplies the inner quotes and the raw strings the outer ones: c1, c2 and c3
        // would become ["c1", "c2", "c3"].
        entries.append({QStringLiteral("content/order.json"),
                        R"({"documents": [")" + ids.join(R"(", ")").toUtf8() + R"("]})"});
        for (const QString &id : std::as_const(ids)) {
            entries.append({QStringLiteral("content/documents/%1.json").arg(id),
                            chapterText(id, QStringLiteral("Глава ") + id)});
        }
        const QString file = folder.filePath(QStringLiteral("Книга.mrv"));
        const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
        QVERIFY(test::writeFileBytes(
            file, MrvContainerCodec().encodeInPlace(MorvaneProjectBundle(entries), key)));

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        const QString workspace = opening.result().workspacePath();
        // Compared file by file with the bytes put in, so a part that was lost, cut or written
        // under another part's name shows up with its path.
        for (const MorvaneProjectBundle::Entry &entry : std::as_const(entries)) {
            QFile written(workspace + u'/' + entry.path);
            QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(entry.path));
            QCOMPARE(written.readAll(), entry.bytes);
        }
        QFile sealed(file);
        QVERIFY(sealed.open(QIODevice::ReadOnly));
        // Workers may finish in any order, so the list of sources is held against a plain decoding
        // of the same file.
        QCOMPARE(ProjectWriteQueue::of(workspace).sealedContent().archive.sources.paths(),
                 MrvContainerCodec().decodeContent(sealed.readAll(), key).paths());
        closeProject(workspace);
    }

    void aChapterIdThatIsNoFileNameIsLeftOutAndNamed()
    {
        // Has to exist before the opening starts, since the notice is logged on the way.
        test::LogCapture log;
        QTemporaryDir folder;
        const QString file = projectFile(folder.path(), R"({"projectId": "p1"})",
                                         R"({"documents": ["c1", "глава-1", "c2"]})");
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        const ProjectWorkspace workspace(opening.result().workspacePath());
        // The outline passes over the unusable id and takes the titles from the chapters' files.
        QCOMPARE(workspace.readOutline().chapters(),
                 (QList<ChapterRef>{ChapterRef("c1", "Первая"), ChapterRef("c2", "Вторая")}));
        const QString notice = QStringLiteral(
            "Глава «глава-1» не открыта: её идентификатор нельзя использовать как имя файла.");
        QCOMPARE(workspace.unusableChaptersNotice(), notice);
        // One line in the log, although the outline and the notice have been read again since the
        // opening.
        QCOMPARE(log.linesStartingWith(notice).size(), 1);
        closeProject(workspace.root());
    }

    // A cover counts only when both its paths stay inside the folder. In each refused row the
    // project still opens, with neither a cover nor a thumbnail.
    void coverThumbnailOnlyFromASafePath_data()
    {
        QTest::addColumn<QByteArray>("cover");
        QTest::addColumn<bool>("hasCover");
        // The archive holds the thumbnail but not assets/cover.png: the full picture need not be
        // there for the session to have a cover.
        QTest::newRow("inside")
            << QByteArray(R"({"path": "assets/cover.png", "thumbnailPath": "assets/cover-thumb.png"})")
            << true;
        QTest::newRow("leaves the folder")
            << QByteArray(R"({"path": "assets/cover.png", "thumbnailPath": "../../etc/x.png"})")
            << false;
        // The thumbnail's path is good and its file exists, yet the bad path of the full picture
        // discards the pair.
        QTest::newRow("absolute")
            << QByteArray(R"({"path": "/etc/passwd", "thumbnailPath": "assets/cover-thumb.png"})")
            << false;
        QTest::newRow("malformed") << QByteArray(R"({"path": 1})") << false;
    }

    void coverThumbnailOnlyFromASafePath()
    {
        QFETCH(QByteArray, cover);
        QFETCH(bool, hasCover);
        QTemporaryDir folder;
        // The row's JSON is spliced in as it stands, which allows a cover of any shape.
        const QString file = projectFile(
            folder.path(), R"({"projectId": "p1", "cover": )" + cover + "}", kOrder);
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        QCOMPARE(opening.result().cover().has_value(), hasCover);
        QCOMPARE(opening.result().coverThumbnail(), hasCover ? std::optional(openerPng()) : std::nullopt);
        closeProject(opening.result().workspacePath());
    }

    void failuresNameTheProblemAndLeaveNoFolder_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("manifest");
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("failure");
        // Without a manifest projectFile writes "[]". That parses, but it is no object, and it is
        // reported as if the manifest were not there.
        QTest::newRow("manifest not an object") << std::optional<QByteArray>() << kOrder
                                                << "В проекте нет manifest.json.";
        // The parser's English words stay in the log; the author reads Russian only.
        QTest::newRow("manifest not JSON")
            << std::optional<QByteArray>(R"({"projectId": "p1",)") << kOrder
            << "Файл «manifest.json» повреждён: это не JSON.";
        QTest::newRow("no chapters") << std::optional<QByteArray>(R"({"projectId": "p1"})")
                                     << QByteArray("{}") << "В проекте нет ни одной главы.";
        // Said without the chapter's inner id or file.
        QTest::newRow("the one chapter missing")
            << std::optional<QByteArray>(R"({"projectId": "p1"})")
            << QByteArray(R"({"documents": ["c7"]})")
            << "Главу не удалось прочитать: её текста нет в файле книги.";
        // With two chapters lost the message speaks of the whole book; with a single one, as in
        // the row above, it gives that chapter's own reason.
        QTest::newRow("no chapter readable") << std::optional<QByteArray>(R"({"projectId": "p1"})")
                                             << QByteArray(R"({"documents": ["c7", "c8"]})")
                                             << "Ни одну главу книги не удалось прочитать.";
    }

    void failuresNameTheProblemAndLeaveNoFolder()
    {
        QFETCH(std::optional<QByteArray>, manifest);
        QFETCH(QByteArray, order);
        QFETCH(QString, failure);
        // The folder is removed where its write queue and history registry live: the window.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Вызов не из потока окна")));
        QTemporaryDir folder;
        // Kept apart from the folder with the project file, so that anything found in it
        // afterwards was left there by the opener.
        QTemporaryDir temp;
        const QString file = projectFile(folder.path(), manifest, order);
        const QByteArray previous = qgetenv("TMPDIR");
        // On Unix Qt takes the temporary folder from this variable, so the opener creates its
        // working folder in the watched one. It is set after the two folders above were created
        // and the project file was written.
        qputenv("TMPDIR", temp.path().toUtf8());
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        const bool settled = test::settle(opening);
        // Put back before the first check: a failed QVERIFY returns from the test at once and
        // would leave the variable changed for the tests after it.
        qputenv("TMPDIR", previous);
        QVERIFY(settled);
        QCOMPARE(test::failureMessage(opening), failure);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void aDamagedFileFailsWithTheContainerMessage()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("Книга.mrv");
        QFile damaged(file);
        damaged.open(QIODevice::WriteOnly);
        damaged.write(QByteArray(64, 'x'));
        // Flushes the 64 bytes; otherwise the opener could meet an empty file.
        damaged.close();
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        QCOMPARE(test::failureMessage(opening), QStringLiteral("Файл не является проектом Морвейна."));
    }

    void logsTheContentAndThenTheHistory()
    {
        test::LogCapture log;
        QTemporaryDir folder;
        const QString file = projectFile(folder.path(), R"({"projectId": "p1"})", kOrder, true);
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QFuture<ProjectSession> opening = opener.open(file);
        QVERIFY(test::settle(opening));
        const QString workspace = opening.result().workspacePath();
        // The session is handed over before the history is in place, so looking for .git/HEAD any
        // earlier would be a race.
        QVERIFY(test::settle(WorkspaceHistoryRestore::whenReady(workspace)));
        QVERIFY(QFileInfo::exists(workspace + "/.git/HEAD"));

        // The times and the byte count vary from run to run, while the number of files is fixed:
        // five, with .git/HEAD left out of it.
        static const QRegularExpression content(
            "^Открытие Книга\\.mrv \\(MRV v2\\): чтение \\d+ мс, расшифровка \\d+ мс, "
            "распаковка \\d+ мс, запись \\d+ мс \\(5 файлов, \\d+ байт\\)$");
        const QStringList opened = log.linesStartingWith("Открытие Книга.mrv");
        QCOMPARE(opened.size(), 1);
        QVERIFY2(content.match(opened.first()).hasMatch(), qPrintable(opened.first()));
        // The line may be logged a little after the restore's future has ended, so the check is
        // repeated for a while.
        QTRY_COMPARE(log.linesStartingWith("История Книга.mrv восстановлена фоном за ").size(), 1);
        closeProject(workspace);
    }
};

MORVANE_TEST(TestLocalProjectOpener)
#include "tst_local_project_opener.moc"
