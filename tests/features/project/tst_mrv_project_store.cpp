#include "core/base/delivered_to.h"
#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_errors.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_open_workers.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/log_capture.h"
#include "support/open_descriptors.h"
#include "support/test_registry.h"
#include "support/zip_listing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace morvane;

namespace {

const ProjectKey kStoreKey(QByteArray(ProjectKey::kSize, 's'));
constexpr const char *kChildFolder = "MORVANE_TEST_PACK_CHILD_FOLDER";
constexpr const char *kChildFile = "MORVANE_TEST_PACK_CHILD_FILE";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// State `n` of a small book: the manifest, a chapter and the history all say which state it is,
// so a file mixing two states is told apart from a whole one.
// Incompressible, so that a packing spends long enough writing to be killed in the middle.
QByteArray chapterOfState(int n)
{
    QByteArray bytes(400 * 1024, Qt::Uninitialized);
    QRandomGenerator(quint32(n))
        .fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

void writeState(const QString &folder, int n, bool withHistory = true)
{
    const QByteArray tag = QByteArray::number(n);
    test::writeFileBytes(folder + "/manifest.json", "{\"state\": " + tag + "}\n");
    test::writeFileBytes(folder + "/content/documents/ch-1.json", chapterOfState(n));
    if (withHistory)
        test::writeFileBytes(folder + "/.git/refs/heads/main", "commit-" + tag + "\n");
}

int stateOf(const QByteArray &projectFile)
{
    const MrvContainerCodec codec;
    const MorvaneProjectBundle bundle = codec.decode(projectFile, kStoreKey);
    const QByteArray manifest = *bundle.bytesAt("manifest.json");
    const int n = manifest.mid(10, manifest.indexOf('}') - 10).toInt();
    const bool whole = bundle.bytesAt("content/documents/ch-1.json") == chapterOfState(n)
        && bundle.bytesAt(".git/refs/heads/main") == "commit-" + QByteArray::number(n) + "\n";
    return whole ? n : -1;
}

QFuture<void> pack(const QString &folder, const QString &file)
{
    return MrvProjectStore().saveWorkspaceToUserSelectedFile(ProjectWorkspace(folder), file, kStoreKey);
}

QString packAndWait(const QString &folder, const QString &file)
{
    const QFuture<void> packed = pack(folder, file);
    if (!test::settle(packed))
        return "<timeout>";
    return test::failureMessage(packed);
}

QByteArray historySectionOf(const QString &file)
{
    const std::optional<MrvFileParts::History> history = MrvFileParts::readHistory(file);
    return history ? history->section : QByteArray("<none>");
}

} // namespace

class TestMrvProjectStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Child mode of the crash test: pack states 1, 2, ... until killed.
        const QString folder = qEnvironmentVariable(kChildFolder);
        if (folder.isEmpty())
            return;
        const QString file = qEnvironmentVariable(kChildFile);
        SealedHistory history;
        for (int n = 1;; ++n) {
            writeState(folder, n);
            history
                = MrvProjectStore::packFolder({ folder, file, kStoreKey.rawBytes(), history, false, {} })
                      .history;
            std::printf("packed %d\n", n);
            std::fflush(stdout);
        }
    }

    void packsTheFolderAndCarriesAnUnchangedHistory()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        test::writeFileBytes(folder + "/meta/history-cache.json", "{}");
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(stateOf(readFile(file)), 1);
        QVERIFY(
            !MrvContainerCodec().decode(readFile(file), kStoreKey).contains("meta/history-cache.json"));
        const QByteArray firstHistory = historySectionOf(file);

        // Only the content changed: the history section is carried byte for byte.
        test::writeFileBytes(folder + "/manifest.json", "{\"state\": 1, \"more\": true}\n");
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(historySectionOf(file), firstHistory);
        QVERIFY(MrvContainerCodec()
                    .decodeContent(readFile(file), kStoreKey)
                    .bytesAt("manifest.json")
                    ->contains("more"));

        // Any change of ".git" seals it afresh, and the file holds exactly the new history.
        test::writeFileBytes(folder + "/.git/refs/tags/1", "tag\n");
        QCOMPARE(packAndWait(folder, file), QString());
        QVERIFY(historySectionOf(file) != firstHistory);
        QCOMPARE(
            MrvContainerCodec().decodeHistory(readFile(file), kStoreKey)->bytesAt(".git/refs/tags/1"),
            QByteArray("tag\n"));
        QFile::remove(folder + "/.git/refs/tags/1");
        QCOMPARE(packAndWait(folder, file), QString());
        QVERIFY(
            !MrvContainerCodec().decodeHistory(readFile(file), kStoreKey)->contains(".git/refs/tags/1"));
    }

    void aPackingReadsOnlyTheFilesChangedSinceTheLast_data()
    {
        QTest::addColumn<bool>("settled");
        QTest::newRow("files written long before the last packing") << true;
        QTest::newRow("files written just before it") << false;
    }

    void aPackingReadsOnlyTheFilesChangedSinceTheLast()
    {
        QFETCH(bool, settled);
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1, false);
        const QString same = folder + "/content/documents/same.json";
        const QString renamed = folder + "/content/documents/renamed.json";
        const QString inPlace = folder + "/content/documents/in-place.json";
        test::writeFileBytes(same, "{\"text\": \"как было\"}");
        test::writeFileBytes(renamed, "{\"text\": \"первая\"}");
        test::writeFileBytes(inPlace, "{\"text\": \"AAAA\"}");

        // The last packing as it would have been, except that it holds other bytes for each
        // file than the folder does: what comes out shows which files were read again. Its
        // reading began an hour after the files were written, or half a second after the last of
        // them was: on the files' own time, so that a test held back after writing them leaves
        // them as unsettled.
        const FileStamp last = *FileStamp::of(same);
        const qint64 writtenNs = std::max(last.modifiedNs, last.changedNs);
        SealedContent previous { {},
            FileStamps(writtenNs + (settled ? 3'600'000'000'000 : 500'000'000)), {}, {} };
        QList<MorvaneProjectBundle::Entry> earlier;
        for (const QString &path : { same, renamed, inPlace, folder + "/manifest.json",
                 folder + "/content/documents/ch-1.json" }) {
            const QString relative = QDir(folder).relativeFilePath(path);
            previous.stamps.record(relative, *FileStamp::of(path));
            earlier.append({ relative, readFile(path) + " (из прошлой упаковки)" });
        }
        previous.archive = MrvZipArchive::build(earlier, {});

        // One file is replaced through a rename (as every save does), the other rewritten in
        // place with its size and its modification time kept.
        QVERIFY(QFile::rename(renamed, renamed + ".old"));
        test::writeFileBytes(renamed, "{\"text\": \"вторая\"}");
        const QDateTime modified = QFileInfo(inPlace).lastModified();
        test::writeFileBytes(inPlace, "{\"text\": \"BBBB\"}");
        {
            QFile touched(inPlace);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        const MrvProjectStore::SealedFolder sealed = MrvProjectStore::packFolder(
            { folder, file, kStoreKey.rawBytes(), {}, false, previous });
        const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(readFile(file), kStoreKey);
        const QByteArray kept = settled ? " (из прошлой упаковки)" : "";
        QCOMPARE(*content.bytesAt("content/documents/same.json"),
            "{\"text\": \"как было\"}" + kept);
        QCOMPARE(*content.bytesAt("content/documents/renamed.json"), "{\"text\": \"вторая\"}");
        QCOMPARE(*content.bytesAt("content/documents/in-place.json"), "{\"text\": \"BBBB\"}");
        QCOMPARE(sealed.content.archive.sources, content);
        // Copied entries keep the checksums of what they hold, for any reader.
        QCOMPARE(test::pythonZipListing(sealed.content.archive.archive),
            test::expectedZipListing(content));

        // The next packing starts from this one: a file written since is read, the rest kept.
        test::writeFileBytes(same, "{\"text\": \"наконец изменилась\"}");
        MrvProjectStore::packFolder({ folder, file, kStoreKey.rawBytes(), {}, false, sealed.content });
        QCOMPARE(*MrvContainerCodec()
                      .decodeContent(readFile(file), kStoreKey)
                      .bytesAt("content/documents/same.json"),
            QByteArray("{\"text\": \"наконец изменилась\"}"));
    }

    // From its first packing on, a folder is watched, and a packing reads only the files the watch
    // saw change. Every kind of change still reaches the file, whoever made it.
    void aWatchedFolderPacksEveryChange()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        const QString chapter = folder + "/content/documents/ch-2.json";
        test::writeFileBytes(chapter, "{\"text\": \"первая\"}");
        MrvProjectStore::SealedFolder sealed
            = MrvProjectStore::packFolder({ folder, file, kStoreKey.rawBytes(), {}, false, {} });
        QVERIFY(sealed.content.changes);
        const auto packAgain = [&](const QString &target) {
            sealed = MrvProjectStore::packFolder(
                { folder, target, kStoreKey.rawBytes(), sealed.history, false, sealed.content });
        };
        // The file holds the folder exactly, and its archive reads the same to any reader.
        const auto packedAsTheFolderIs = [&] {
            packAgain(file);
            const MorvaneProjectBundle packed = MrvContainerCodec().decode(readFile(file), kStoreKey);
            const MorvaneProjectBundle walked = ProjectWorkspace(folder).toBundle();
            if (packed.entries().size() != walked.entries().size())
                return false;
            for (const MorvaneProjectBundle::Entry &entry : walked.entries()) {
                if (packed.bytesAt(entry.path) != entry.bytes)
                    return false;
            }
            return test::pythonZipListing(sealed.content.archive.archive)
                == test::expectedZipListing(sealed.content.archive.sources);
        };

        // Changed, saved, changed back and saved: each time the text the folder holds.
        QVERIFY(QFile::rename(chapter, chapter + ".old"));
        test::writeFileBytes(chapter, "{\"text\": \"вторая\"}");
        QVERIFY(packedAsTheFolderIs());
        QFile::remove(chapter);
        test::writeFileBytes(chapter, "{\"text\": \"первая\"}");
        QVERIFY(packedAsTheFolderIs());

        // Rewritten in place with its size and times kept: no stamp tells, the watch does.
        const QDateTime modified = QFileInfo(chapter).lastModified();
        test::writeFileBytes(chapter, "{\"text\": \"третья\"}");
        {
            QFile touched(chapter);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QVERIFY(packedAsTheFolderIs());

        // Removed, and a file in a folder made since; then a file written into that folder.
        QFile::remove(chapter + ".old");
        test::writeFileBytes(folder + "/assets/новая/обложка.png", "png");
        QVERIFY(packedAsTheFolderIs());
        test::writeFileBytes(folder + "/assets/новая/миниатюра.png", "small png");
        QVERIFY(packedAsTheFolderIs());

        // A commit beside the content.
        writeState(folder, 2);
        QVERIFY(packedAsTheFolderIs());
        QCOMPARE(stateOf(readFile(file)), 2);

        // A packing that failed after it looked at the folder: the next one still packs what
        // that one was told had changed.
        test::writeFileBytes(folder + "/manifest.json", "{\"state\": 3}\n");
        const QString blocked = dir.filePath("blocked.mrv");
        QVERIFY(QDir().mkpath(blocked + "/inside"));
        const MrvProjectStore::SealedFolder before = sealed;
        QVERIFY_THROWS_EXCEPTION(std::exception, packAgain(blocked));
        QCOMPARE(sealed.content.archive.archive, before.content.archive.archive);
        QVERIFY(packedAsTheFolderIs());
        QVERIFY(MrvContainerCodec().decodeContent(readFile(file), kStoreKey).bytesAt("manifest.json")
            == QByteArray("{\"state\": 3}\n"));
    }

    // Each packing keeps the file it wrote open, so that the next replacement of the file does not
    // wait while it is freed, and hands back the one it replaced, still open, to be closed where no
    // save waits: one save after another piles up no descriptors.
    void packingsAfterEachOtherKeepOneFileOpen()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        MrvProjectStore::SealedFolder sealed
            = MrvProjectStore::packFolder({ folder, file, kStoreKey.rawBytes(), {}, false, {} });
        QVERIFY(!sealed.replaced);
        QCOMPARE(test::descriptorsOpenUnder(dir.path()), 1);
        for (int n = 2; n <= 4; ++n) {
            writeState(folder, n);
            sealed = MrvProjectStore::packFolder(
                { folder, file, kStoreKey.rawBytes(), sealed.history, false, sealed.content });
            QCOMPARE(stateOf(readFile(file)), n);
            QCOMPARE(test::descriptorsOpenUnder(dir.path()), 2);
            QVERIFY(sealed.replaced && !sealed.replaced->isStillThere());
            sealed.replaced->close();
            QCOMPARE(test::descriptorsOpenUnder(dir.path()), 1);
        }
        // A failed packing keeps the file it could not replace open, and replaces nothing.
        QFile::remove(folder + "/manifest.json");
        QVERIFY_THROWS_EXCEPTION(MrvFormatException,
            MrvProjectStore::packFolder(
                { folder, file, kStoreKey.rawBytes(), sealed.history, false, sealed.content }));
        QCOMPARE(test::descriptorsOpenUnder(dir.path()), 1);
        sealed = {};
        QCOMPARE(test::descriptorsOpenUnder(dir.path()), 0);
    }

    void savesABundleAtCreationAndRefusesOneWithoutManifest()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("new.mrv");
        const MorvaneProjectBundle bundle({ { "manifest.json", "{}" }, { ".git/HEAD", "main" } });
        const QFuture<void> saved = MrvProjectStore().saveToUserSelectedFile(bundle, file, kStoreKey);
        QVERIFY(test::settle(saved));
        QCOMPARE(test::failureMessage(saved), QString());
        QVERIFY(MrvContainerCodec().decode(readFile(file), kStoreKey) == bundle);

        const QFuture<void> refused = MrvProjectStore().saveToUserSelectedFile(
            MorvaneProjectBundle({ { ".git/HEAD", "main" } }), dir.filePath("other.mrv"), kStoreKey);
        QVERIFY(test::settle(refused));
        QCOMPARE(test::failureMessage(refused),
            QString("В проекте отсутствует обязательный manifest.json."));
        QVERIFY(!QFile::exists(dir.filePath("other.mrv")));
    }

    void aFolderWithoutManifestIsRefusedAndTheFileKept()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 4);
        QCOMPARE(packAndWait(folder, file), QString());
        const QByteArray good = readFile(file);
        QFile::remove(folder + "/manifest.json");
        QCOMPARE(packAndWait(folder, file),
            QString("В проекте отсутствует обязательный manifest.json."));
        QCOMPARE(readFile(file), good);
    }

    void aFileReplacedFromOutsideIsKeptAside()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("disk/book.mrv");
        writeState(folder, 1);
        QVERIFY(QDir().mkpath(dir.filePath("disk")));
        QCOMPARE(packAndWait(folder, file), QString());

        // As a synchronising program does it: its copy is written beside and renamed over.
        for (const QByteArray &other : { QByteArray("first outside copy"), QByteArray("second") }) {
            test::writeFileBytes(dir.filePath("disk/.sync"), other);
            QCOMPARE(std::rename(qPrintable(dir.filePath("disk/.sync")), qPrintable(file)), 0);
            writeState(folder, 2);
            QCOMPARE(packAndWait(folder, file), QString());
        }
        QCOMPARE(stateOf(readFile(file)), 2);
        QCOMPARE(readFile(dir.filePath("disk/book (другая копия).mrv")), QByteArray("first outside copy"));
        QCOMPARE(readFile(dir.filePath("disk/book (другая копия 2).mrv")), QByteArray("second"));

        // Saving again, or after the file was deleted, sets nothing more aside.
        QCOMPARE(packAndWait(folder, file), QString());
        QVERIFY(QFile::remove(file));
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(stateOf(readFile(file)), 2);
        QCOMPARE(QDir(dir.filePath("disk")).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void aFolderThatIsGoneIsNotMadeAgain()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString disk = dir.filePath("stick");
        const QString file = disk + "/book.mrv";
        writeState(folder, 1);
        QVERIFY(QDir().mkpath(disk));
        QCOMPARE(packAndWait(folder, file), QString());

        QVERIFY(QDir(disk).removeRecursively());
        writeState(folder, 2);
        QCOMPARE(packAndWait(folder, file),
            QString("Не удалось сохранить файл «book.mrv»: папки «%1» больше нет — возможно, диск "
                    "отключён или папка перемещена")
                .arg(QDir::toNativeSeparators(disk)));
        QVERIFY(!QFileInfo::exists(disk));

        // The disk is back: the next save writes everything.
        QVERIFY(QDir().mkpath(disk));
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(stateOf(readFile(file)), 2);
    }

    void requestsMadeBeforeAPackingStartsShareIt_data()
    {
        QTest::addColumn<bool>("writeBetween");
        QTest::addColumn<int>("packings");
        QTest::addColumn<int>("sealedState");
        QTest::newRow("two requests at once") << false << 1 << 2;
        // The second caller expects the chapter written before its request in the file.
        QTest::newRow("a chapter write between them") << true << 2 << 3;
    }

    void requestsMadeBeforeAPackingStartsShareIt()
    {
        QFETCH(bool, writeBetween);
        QFETCH(int, packings);
        QFETCH(int, sealedState);
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        // A name of its own: the lines of packings that other cases left are still to come.
        const QString file = dir.filePath("shared.mrv");
        writeState(folder, 1);
        ProjectWriteQueue &queue = ProjectWriteQueue::of(folder);
        // Something else is being written: the first packing waits in line.
        QPromise<void> blocker;
        blocker.start();
        queue.enqueueStarted([f = blocker.future()] { return f; });

        test::LogCapture log;
        const QFuture<void> first = pack(folder, file);
        writeState(folder, 2);
        if (writeBetween) {
            queue.enqueueStarted([folder] {
                writeState(folder, 3);
                QPromise<void> done;
                done.start();
                done.finish();
                return done.future();
            });
        }
        const QFuture<void> second = pack(folder, file);
        blocker.finish();
        QVERIFY(test::settle(first) && test::settle(second));
        QVERIFY(test::settle(queue.whenIdle()));
        QCOMPARE(test::failureMessage(second), QString());
        QCOMPARE(stateOf(readFile(file)), sealedState);
        // The line of a packing is written out after its report.
        QVERIFY(test::settle(queue.whenSettled()));
        QCOMPARE(log.linesStartingWith("Проект сохранён в shared.mrv").size(), packings);
    }

    // Callers that share one packing each attach their own continuation (autosave, the persist
    // hook); none may silently replace another's, or that caller would wait forever.
    void everyCallerOfASharedPackingIsCalledBack()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        ProjectWriteQueue &queue = ProjectWriteQueue::of(folder);
        QPromise<void> blocker;
        blocker.start();
        queue.enqueueStarted([f = blocker.future()] { return f; });

        QObject context;
        int calledBack = 0;
        for (int i = 0; i < 3; ++i)
            deliveredTo(&context, pack(folder, file)).andThen([&] { ++calledBack; });
        blocker.finish();
        QTRY_COMPARE(calledBack, 3);
        QVERIFY(test::settle(queue.whenIdle()));
    }

    void aRequestDuringARunningPackingGetsItsOwn()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        // Hold the queue with a chapter write, so that the first packing is waiting in line.
        QPromise<void> gate;
        gate.start();
        ProjectWriteQueue::of(folder).enqueueStarted([f = gate.future()] { return f; });
        const QFuture<void> first = pack(folder, file);
        QTest::qWait(5);
        gate.finish();
        // Wait until the first packing has left the queue (it reads state 1 or 2, not both).
        QTRY_VERIFY(!ProjectWriteQueue::of(folder).joinablePack(
            file + '\n' + QString::fromLatin1(SealedHistory::digestOf(kStoreKey).toHex())));
        writeState(folder, 2);
        const QFuture<void> second = pack(folder, file);
        QVERIFY(test::settle(first) && test::settle(second));
        QCOMPARE(stateOf(readFile(file)), 2);
    }

    void chapterWritesAndPackingsKeepTheirOrder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        const ProjectWorkspace workspace(folder);
        const MorvaneDocument chapter("ch-2", "Вторая", {});
        const QFuture<void> written = workspace.writeDocument(chapter);
        const QFuture<void> packed = pack(folder, file);
        QVERIFY(test::settle(packed));
        QVERIFY(written.isFinished());
        QVERIFY(MrvContainerCodec()
                    .decode(readFile(file), kStoreKey)
                    .contains("content/documents/ch-2.json"));
    }

    void packingWaitsForTheHistoryRestore()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1, false);
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask(folder, restore.future());
        const QFuture<void> packed = pack(folder, file);
        QTest::qWait(30);
        QVERIFY(!packed.isFinished());
        QVERIFY(!QFile::exists(file));
        test::writeFileBytes(folder + "/.git/refs/heads/main", "commit-1\n");
        restore.finish();
        QVERIFY(test::settle(packed));
        QCOMPARE(stateOf(readFile(file)), 1);
        // Afterwards nothing is waited for.
        QCOMPARE(packAndWait(folder, file), QString());
    }

    void openingRestoresHistoryBehindTheGate()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("source");
        const QString file = dir.filePath("book.mrv");
        writeState(source, 7);
        QCOMPARE(packAndWait(source, file), QString());
        const QByteArray history = historySectionOf(file);

        const QString folder = dir.filePath("opened");
        QDir().mkpath(folder);
        const auto timing = ProjectOpenWorkers::unpackContent(file, folder, kStoreKey);
        QVERIFY(test::settle(timing));
        QCOMPARE(timing.result().timing.value("formatVersion"), 2);
        QCOMPARE(timing.result().timing.value("files"), 2);
        QCOMPARE(timing.result().timing.value("fileBytes"), QFileInfo(file).size());
        for (const char *key : { "readMs", "decryptMs", "unzipMs", "restoreMs" })
            QVERIFY(timing.result().timing.contains(key));
        QVERIFY(!QFile::exists(folder + "/.git"));

        const QFuture<qint64> restored = ProjectOpenWorkers::restoreHistory(file, folder, kStoreKey);
        const QFuture<void> packed = pack(folder, file);
        QVERIFY(test::settle(restored) && test::settle(packed));
        QCOMPARE(readFile(folder + "/.git/refs/heads/main"), QByteArray("commit-7\n"));
        QCOMPARE(stateOf(readFile(file)), 7);
        // The history read at opening went back into the file as it was.
        QCOMPARE(historySectionOf(file), history);
    }

    void aFailedHistoryRestoreNeverDropsTheHistory()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("source");
        const QString file = dir.filePath("book.mrv");
        writeState(source, 3);
        QCOMPARE(packAndWait(source, file), QString());
        const QByteArray history = historySectionOf(file);

        // The history section cannot be unpacked: a ".git" file stands where a folder must go.
        const QString folder = dir.filePath("opened");
        test::writeFileBytes(folder + "/.git", "in the way");
        const auto timing = ProjectOpenWorkers::unpackContent(file, folder, kStoreKey);
        QVERIFY(test::settle(timing));
        const QFuture<qint64> restored = ProjectOpenWorkers::restoreHistory(file, folder, kStoreKey);
        QVERIFY(test::settle(restored));
        QVERIFY(!test::failureMessage(restored).isEmpty());
        QVERIFY(WorkspaceHistoryRestore::hasFailed(folder));

        // Saving the content goes on, and the file keeps its history section byte for byte.
        test::writeFileBytes(folder + "/manifest.json", "{\"state\": 3, \"edited\": 1}\n");
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(historySectionOf(file), history);
        QVERIFY(MrvContainerCodec()
                    .decodeContent(readFile(file), kStoreKey)
                    .bytesAt("manifest.json")
                    ->contains("edited"));
        QCOMPARE(*MrvContainerCodec()
                      .decodeHistory(readFile(file), kStoreKey)
                      ->bytesAt(".git/refs/heads/main"),
            QByteArray("commit-3\n"));
        WorkspaceHistoryRestore::forget(folder);
    }

    void aFailedRestoreWithoutAKeptSectionCarriesTheFilesOwn()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 1);
        QPromise<void> restore;
        restore.start();
        WorkspaceHistoryRestore::registerTask(folder, restore.future());
        restore.setException(std::make_exception_ptr(MorvaneException("Нет доступа.")));
        restore.finish();

        // No file to take the history from: refused, and nothing is written.
        const QString refused = packAndWait(folder, file);
        QVERIFY2(refused.startsWith("Проект не сохранён"), qPrintable(refused));
        QVERIFY(!QFile::exists(file));

        // With the file there, its history section goes on unchanged.
        const QString source = dir.filePath("source");
        writeState(source, 2);
        QCOMPARE(packAndWait(source, file), QString());
        const QByteArray history = historySectionOf(file);
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(historySectionOf(file), history);
        QCOMPARE(packAndWait(folder, file), QString());
        QCOMPARE(historySectionOf(file), history);
        QVERIFY(MrvContainerCodec().decodeContent(readFile(file), kStoreKey)
                    .bytesAt("manifest.json")
                    ->contains("\"state\": 1"));
        WorkspaceHistoryRestore::forget(folder);
    }

    void aSectionBoundToAnotherHeaderIsCarriedUnderIt()
    {
        // A file written elsewhere, with a reserved header byte we never write.
        QTemporaryDir dir;
        const QString file = dir.filePath("book.mrv");
        QByteArray header = MrvContainerCodec::header();
        header[11] = 7;
        const MrvContainerCodec codec;
        const QByteArray content = codec.sealSection(
            { { "manifest.json", "{\"state\": 1}\n" } }, MrvContainerCodec::Section::content, kStoreKey,
            header);
        const QByteArray history = codec.sealSection(
            { { ".git/refs/heads/main", "commit-1\n" } }, MrvContainerCodec::Section::history, kStoreKey,
            header);
        test::writeFileBytes(file, MrvContainerCodec::sectionTable(content.size(), header) + content + history);

        const QString folder = dir.filePath("opened");
        test::writeFileBytes(folder + "/.git", "in the way");
        QVERIFY(test::settle(ProjectOpenWorkers::unpackContent(file, folder, kStoreKey)));
        const QFuture<qint64> restored = ProjectOpenWorkers::restoreHistory(file, folder, kStoreKey);
        QVERIFY(test::settle(restored));
        QVERIFY(test::failureMessage(restored).startsWith(
            "Историю версий этого проекта не удалось открыть"));

        test::writeFileBytes(folder + "/manifest.json", "{\"state\": 1, \"edited\": 1}\n");
        QCOMPARE(packAndWait(folder, file), QString());
        const QByteArray written = readFile(file);
        QCOMPARE(written.left(MrvContainerCodec::kHeaderSize), header);
        QCOMPARE(historySectionOf(file), history);
        QVERIFY(codec.decodeContent(written, kStoreKey).bytesAt("manifest.json")->contains("edited"));
        QCOMPARE(*codec.decodeHistory(written, kStoreKey)->bytesAt(".git/refs/heads/main"),
                 QByteArray("commit-1\n"));
        WorkspaceHistoryRestore::forget(folder);
    }

    void aKilledPackingLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("work");
        const QString file = dir.filePath("book.mrv");
        writeState(folder, 0);
        QCOMPARE(packAndWait(folder, file), QString());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildFolder, folder);
        environment.insert(kChildFile, file);
        int lastState = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), { "tst_mrv_project_store" });
            QVERIFY(child.waitForStarted(-1));
            // Once it has packed at least once, kill it at a random moment of its next packings.
            QByteArray output;
            while (!output.contains("packed ") && child.waitForReadyRead(-1))
                output += child.readAllStandardOutput();
            QVERIFY(output.contains("packed "));
            QTest::qWait(QRandomGenerator::global()->bounded(60));
            child.kill();
            QVERIFY(child.waitForFinished(-1));

            int state = -1;
            try {
                state = stateOf(readFile(file));
            } catch (const MorvaneException &e) {
                QFAIL(qPrintable("the file does not decode: " + e.message()));
            }
            QVERIFY2(state >= 0, "the file mixes two states");
            lastState = std::max(lastState, state);
        }
        // The children really did pack, and a temporary file never took the project's place.
        QVERIFY(lastState > 0);
    }
};

MORVANE_TEST(TestMrvProjectStore)
#include "tst_mrv_project_store.moc"
