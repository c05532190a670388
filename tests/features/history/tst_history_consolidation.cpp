/*
 * Checks the gathering of loose git objects into one pack, and that no snapshot is lost on the
 * way. Gathering has two steps: gatherObjects builds a pack in a side folder, and installGathered
 * moves it into the history and removes what it replaces. Most tests write a history of known
 * chapter texts, gather it, then read the snapshots back and ask an independent git where there is
 * one. Hooks called at named stages let a test look at the disk in the middle of the work, or kill
 * a child process there.
 */
#include "features/history/infrastructure/git_temporaries.h"
#include "features/history/infrastructure/git_workspace_repository.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "history_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

using namespace morvane;
using namespace morvane::test;

namespace {

// The crash test passes the folder through this variable to a child run of the same program. When
// it is set, initTestCase gathers that folder instead of letting the tests run.
constexpr const char *kChildFolder = "MORVANE_TEST_GATHER_CHILD_FOLDER";
// Holds the number of the GatheringStage at which the child has to die.
constexpr const char *kChildStage = "MORVANE_TEST_GATHER_CHILD_STAGE";

// The gate is ready at once, so operations start without looking for a history restore.
LibGit2Service engine()
{
    return LibGit2Service([](const QString &) { return QtFuture::makeReadyFuture(); });
}

// A paragraph of `words` words that differs from one version to the next.
QString prose(int version, int words)
{
    static const QStringList forms = QStringLiteral(
        "дорога шла вдоль реки мимо старых садов где по утрам пели птицы а вечером туман "
        "поднимался к домам и окна светились тёплым светом пока отец читал письма матери")
                                         .split(u' ');
    QStringList picked;
    // Picks words by a fixed formula, so the same arguments give the same text on each run. With
    // 28 forms, version 1 starts at index 13 ("вечером") and goes on at 7 + 13 + 1 = 21
    // ("тёплым"). Versions that differ by a multiple of 28 give the same words.
    for (int w = 0; w < words; ++w)
        picked.append(forms.at((w * 7 + version * 13 + w * w) % forms.size()));
    return picked.join(u' ');
}

// Chapter `c` as `version` left it: ten paragraphs, one of them rewritten by that version.
Json chapterAt(int c, int version)
{
    QList<Json> blocks;
    for (int p = 0; p < 10; ++p) {
        // Version 12 rewrites paragraph 12 % 10 = 2 with seed 1012; the others depend on the
        // paragraph and the chapter alone. Two versions of a chapter thus differ in two paragraphs
        // at most, which leaves much for a pack to share between them.
        const int seed = p == version % 10 ? 1000 + version : p * 31 + c;
        blocks.append(paragraph(QStringLiteral("b%1").arg(p), prose(seed, 60)));
    }
    return chapter(QStringLiteral("ch-%1").arg(c), QStringLiteral("Глава %1").arg(c), blocks);
}

// Every snapshot's chapter texts, by snapshot id.
QMap<QString, QStringList> textsOf(const HistoryFolder &folder)
{
    LibGit2Service git = engine();
    QMap<QString, QStringList> texts;
    for (const GitSnapshot &snapshot : await(git.listSnapshots(folder.path()))) {
        // The three entries stand in chapter order, so an index in the list is a chapter number. A
        // file missing from the snapshot becomes an empty string instead of shifting the others.
        for (int c = 0; c < 3; ++c)
            texts[snapshot.id()].append(
                await(git.readFileAt(folder.path(), snapshot.id(),
                          QStringLiteral("content/documents/ch-%1.json").arg(c)))
                    .value_or(QString()));
    }
    return texts;
}

// A book of three chapters and `versions` snapshots, each rewriting a paragraph of one chapter;
// the last one tagged as a named version. Answers every snapshot's chapter texts.
QMap<QString, QStringList> writeHistory(const HistoryFolder &folder, int versions)
{
    LibGit2Service git = engine();
    // Version 5 gives chapter 2 its text 5, as 5 % 3 = 2, and chapters 0 and 1 their text 3.
    // Version 6 gives all three their text 6.
    const auto chapters = [](int version) {
        QList<Json> list;
        for (int c = 0; c < 3; ++c)
            list.append(chapterAt(c, c == version % 3 ? version : version - version % 3));
        return list;
    };
    folder.writeBook("Роман", chapters(0));
    // Version 0 goes into the creation commit, so the loop starts at 1 and the history ends up
    // with `versions` snapshots in all.
    await(git.initializeRepository(folder.path(), "Роман"));
    for (int v = 1; v < versions; ++v) {
        for (const Json &one : chapters(v))
            folder.writeChapter(one);
        await(git.commitSnapshot(folder.path(), QStringLiteral("Правка %1").arg(v)));
    }
    // Created after the last commit, so the history also holds a tag that must survive gathering;
    // verifyEveryVersion looks for its name.
    await(git.createVersion(folder.path(), ProjectVersion("version-1", "Черновик")));
    return textsOf(folder);
}

// Every snapshot's chapters as `texts` holds them, read afresh.
void verifyEveryVersion(const HistoryFolder &folder, const QMap<QString, QStringList> &texts)
{
    // A new service for each check, so the answers do not come from one that worked on the history
    // before the gathering.
    LibGit2Service git = engine();
    const QList<GitSnapshot> listed = await(git.listSnapshots(folder.path()));
    QCOMPARE(listed.size(), texts.size());
    QVERIFY(std::any_of(listed.cbegin(), listed.cend(), [](const GitSnapshot &snapshot) {
        return snapshot.versionName() == std::optional<QString>("Черновик");
    }));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(await(git.readFileAt(folder.path(), it.key(),
                               QStringLiteral("content/documents/ch-%1.json").arg(c)))
                         .value_or(QString()),
                it.value().at(c));
        }
    }
}

// An independent git finds the repository whole; skipped where there is no git.
void verifyWithGit(const HistoryFolder &folder, int commits)
{
    if (QStandardPaths::findExecutable("git").isEmpty())
        return;
    QProcess fsck;
    fsck.setWorkingDirectory(folder.path());
    // "--full" checks packed objects as well as loose ones. The verdict is taken from the exit
    // code, and the error text is shown when it is not zero.
    fsck.start("git", { "fsck", "--full", "--strict" });
    QVERIFY(fsck.waitForFinished(-1));
    QVERIFY2(fsck.exitCode() == 0, fsck.readAllStandardError().constData());
    QProcess log;
    log.setWorkingDirectory(folder.path());
    log.start("git", { "log", "--format=%H", "main" });
    QVERIFY(log.waitForFinished(-1));
    // One id is printed per line, so after trimming the final newline the number of lines is the
    // number of commits.
    QCOMPARE(log.readAllStandardOutput().trimmed().split('\n').size(), commits);
}

// Counts the indexes and hidden files as well as the packs, and is empty when the folder does not
// exist. A finished gathering leaves two names here: the pack and its index.
QStringList packFolderNames(const HistoryFolder &folder)
{
    return QDir(folder.filePath(".git/objects/pack")).entryList(QDir::Files | QDir::Hidden);
}

// Removes every empty folder under `path`, as a history unpacked from a project file has none.
void removeEmptyFolders(const QString &path)
{
    QDir folder(path);
    // The subfolders go first, so a folder that held nothing but empty folders is empty itself by
    // the time it is checked below.
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        removeEmptyFolders(folder.filePath(name));
    if (folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        folder.rmdir(path);
}

// Gathers whatever is loose.
void gatherAll(const HistoryFolder &folder)
{
    // The flag gathers even when too little is loose for it to be due. There may still be nothing
    // to gather, and then nothing is installed.
    if (const auto gathered = history::gatherObjects(folder.path(), true))
        history::installGathered(*gathered);
}

} // namespace

class TestHistoryConsolidation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the test functions, so a child process takes its own path here and
    // does not reach them.
    void initTestCase()
    {
        // Child mode of the crash test: gather, and die at the stage asked for.
        const QString folder = qEnvironmentVariable(kChildFolder);
        if (folder.isEmpty())
            return;
        const int stop = qEnvironmentVariableIntValue(kChildStage);
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the disk stays as it was
        // at that moment.
        const history::GatheringHook die = [stop](history::GatheringStage stage) {
            if (int(stage) == stop)
                std::raise(SIGKILL);
        };
        const auto gathered = history::gatherObjects(folder, true, die);
        // The same hook goes into the second step too, because the later stages, such as the pack
        // being in place, are reached there.
        if (gathered)
            history::installGathered(*gathered, die);
        // A normal exit makes the parent's check for CrashExit fail, and leaving at once keeps the
        // child from running the other tests.
        std::_Exit(3); // the stage never came
    }

    void gatheringPacksTheWholeHistoryIntoOnePackThatGitReads()
    {
        HistoryFolder folder;
        const QMap<QString, QStringList> texts = writeHistory(folder, 12);
        const history::LooseObjects before = history::looseObjectsOf(folder.path());
        // Makes sure that there is something to pack, so that the zero expected after gathering
        // means something.
        QVERIFY(before.count > 30);

        gatherAll(folder);
        QCOMPARE(history::looseObjectsOf(folder.path()).count, 0);
        QCOMPARE(packFolderNames(folder).filter(".pack").size(), 1);
        // Versions of one chapter are stored as differences: far below the loose objects.
        QVERIFY(history::packedBytesOf(folder.path()) * 2 < before.bytes);
        verifyEveryVersion(folder, texts);
        verifyWithGit(folder, 12);

        // The next gathering takes the new objects and the old pack into one pack again.
        LibGit2Service git = engine();
        // Version 99 rewrites paragraph 9 of chapter 1, which gives the commit new objects that
        // the first pack does not hold.
        folder.writeChapter(chapterAt(1, 99));
        QVERIFY(await(git.commitSnapshot(folder.path(), "Ещё правка")));
        // Gathering moves objects about but must leave the references alone, so the head has to be
        // the same afterwards.
        const QString head = folder.headId();
        gatherAll(folder);
        // Still one pack, not two: the old one was taken into the new one and removed.
        QCOMPARE(packFolderNames(folder).filter(".pack").size(), 1);
        QCOMPARE(history::looseObjectsOf(folder.path()).count, 0);
        QCOMPARE(folder.headId(), head);
        QCOMPARE(await(git.listSnapshots(folder.path())).size(), 13);
        verifyWithGit(folder, 13);
    }

    // A project file keeps no empty folders: a history unpacked from it has no pack folder
    // until its first pack.
    void aHistoryWithoutItsEmptyFoldersIsGathered()
    {
        HistoryFolder folder;
        const QMap<QString, QStringList> texts = writeHistory(folder, 12);
        // Nothing has been packed yet, so the pack folder is empty and goes too; the next line
        // makes sure of that before gathering starts.
        removeEmptyFolders(folder.filePath(".git"));
        QVERIFY(!QDir(folder.filePath(".git/objects/pack")).exists());

        gatherAll(folder);
        QCOMPARE(packFolderNames(folder).filter(".pack").size(), 1);
        QCOMPARE(history::looseObjectsOf(folder.path()).count, 0);
        verifyEveryVersion(folder, texts);
        verifyWithGit(folder, 12);
    }

    // Until it is put in place the pack lies where nothing of the history is looked for, so that
    // a save made meanwhile seals neither half a pack nor a whole one beside what it replaces.
    void aGatheredPackStaysAsideUntilItIsPutInPlace()
    {
        HistoryFolder folder;
        const QMap<QString, QStringList> texts = writeHistory(folder, 12);
        // Lists the files that count as history, leaving out the temporary ones. The paths are
        // made relative to the project folder because isGitTemporary expects them to begin with
        // ".git/". They are sorted since the iterator promises no order.
        const auto historyFiles = [&folder] {
            QStringList files;
            QDirIterator it(folder.filePath(".git"), QDir::Files | QDir::Hidden,
                QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = QDir(folder.path()).relativeFilePath(it.next());
                if (!history::isGitTemporary(path))
                    files.append(path);
            }
            files.sort();
            return files;
        };
        const QStringList before = historyFiles();
        QStringList seenAside;
        // Looks at the disk at the two stages that come before the pack is installed, and notes
        // whether the history's files are still the same as before.
        const history::GatheringHook look = [&](history::GatheringStage stage) {
            if (stage == history::GatheringStage::writingPack
                || stage == history::GatheringStage::packDurable)
                seenAside.append(historyFiles() == before ? "aside" : "in the history");
        };
        const auto gathered = history::gatherObjects(folder.path(), true, look);
        QVERIFY(gathered);
        // Two entries are expected, so a stage that is never reported fails the test as well as a
        // pack that shows up too early.
        QCOMPARE(seenAside, (QStringList { "aside", "aside" }));
        history::installGathered(*gathered);
        QCOMPARE(packFolderNames(folder).filter(".pack").size(), 1);
        // Installing also removes the side folder, so nothing of the work remains beside the
        // history.
        QVERIFY(!QDir(folder.filePath(history::gatheringFolder())).exists());
        verifyEveryVersion(folder, texts);
    }

    void libgit2TemporaryFilesAreKnownByTheirNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("a pack being written") << ".git/objects/pack/pack_git2_a1B2c3" << true;
        QTest::newRow("a loose object being written") << ".git/objects/tmp_object_git2_Zx9Qw1" << true;
        // Git replaces a file by writing the new content under its name with ".lock" and renaming
        // it, so such a file inside ".git" is unfinished work.
        QTest::newRow("the index being replaced") << ".git/index.lock" << true;
        QTest::newRow("a reference being replaced") << ".git/refs/heads/main.lock" << true;
        QTest::newRow("a pack's index being written")
            << ".git/objects/pack/pack-0123456789abcdef0123456789abcdef01234567.idx.lock" << true;
        QTest::newRow("git's own temporary pack") << ".git/objects/pack/tmp_pack_Ab12Cd" << true;
        QTest::newRow("the gathering's folder") << ".git/morvane-gathering" << true;
        QTest::newRow("a pack in the gathering's folder")
            << ".git/morvane-gathering/pack-0123456789abcdef0123456789abcdef01234567.pack" << true;
        QTest::newRow("a pack") << ".git/objects/pack/pack-0123456789abcdef0123456789abcdef01234567.pack"
                                << false;
        QTest::newRow("a loose object") << ".git/objects/ab/0123456789abcdef0123456789abcdef012345"
                                        << false;
        QTest::newRow("the index") << ".git/index" << false;
        // The folder's name has to match as a whole, not just its beginning.
        QTest::newRow("a folder named like the gathering's") << ".git/morvane-gathering-old/x" << false;
        // A user's own file may end in ".lock"; the rule applies inside ".git" alone.
        QTest::newRow("outside the history") << "content/notes.lock" << false;
        // Containing "_git2_" is not enough to be taken for temporary, or a tag with such a name
        // would be lost.
        QTest::newRow("a name that only ends alike") << ".git/refs/tags/x_git2_ab" << false;
    }
    void libgit2TemporaryFilesAreKnownByTheirNames()
    {
        QFETCH(QString, path);
        QFETCH(bool, temporary);
        QCOMPARE(history::isGitTemporary(path), temporary);
    }

    // What libgit2 was writing when an earlier version sealed the file comes back with the book;
    // it goes before anything works on the history, and a lock among it no longer refuses
    // commits.
    void anUnpackedHistoryLosesWhatKilledWorkLeft()
    {
        HistoryFolder folder;
        const QMap<QString, QStringList> texts = writeHistory(folder, 4);
        // By its name this is an ordinary pack, and isGitTemporary answers false for it. It is
        // expected to be removed because no index lies beside it, so it was never finished.
        const QString pack = ".git/objects/pack/pack-0123456789abcdef0123456789abcdef01234567.pack";
        const QStringList left { ".git/objects/pack/pack_git2_a1B2c3", ".git/index.lock",
            ".git/objects/tmp_object_git2_Zx9Qw1", ".git/morvane-gathering/pack_git2_q1w2e3", pack };
        for (const QString &path : left)
            folder.writeFile(path, "половина");
        QStringList removed = history::removeGitTemporaries(folder.path());
        removed.sort();
        // The side folder is reported as one entry of its own, not by the file inside it.
        QStringList expected { ".git/index.lock", ".git/morvane-gathering", pack,
            ".git/objects/pack/pack_git2_a1B2c3", ".git/objects/tmp_object_git2_Zx9Qw1" };
        expected.sort();
        QCOMPARE(removed, expected);
        for (const QString &path : left)
            QVERIFY2(!QFileInfo::exists(folder.filePath(path)), qPrintable(path));
        // The cleaning must take the leftovers alone: the loose objects written before it are
        // still needed by every snapshot.
        verifyEveryVersion(folder, texts);
        folder.writeChapter(chapterAt(0, 500));
        // Git refuses to update the index while "index.lock" exists, so this commit would fail if
        // the lock were still there.
        QVERIFY(await(engine().commitSnapshot(folder.path(), "После открытия")));
        verifyWithGit(folder, texts.size() + 1);
    }

    // The rows give the number and size of the loose objects and the size of what is already
    // packed. They lie on both sides of the limits without fixing their exact values.
    void gatheringWaitsUntilTheLooseObjectsWeighEnough_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("packed");
        QTest::addColumn<bool>("due");
        QTest::newRow("nothing loose") << qsizetype(0) << qint64(0) << qint64(0) << false;
        QTest::newRow("a first few, no pack")
            << qsizetype(20) << qint64(50'000) << qint64(0) << false;
        QTest::newRow("a few versions, no pack")
            << qsizetype(30) << qint64(70'000) << qint64(0) << true;
        // More is loose here than in the row above, yet nothing is due: 150,000 bytes are 7.5
        // percent of the packed 2,000,000, while the 210,000 of the next row are 10.5 percent.
        QTest::newRow("little beside a long history")
            << qsizetype(60) << qint64(150'000) << qint64(2'000'000) << false;
        QTest::newRow("a tenth of a long history")
            << qsizetype(90) << qint64(210'000) << qint64(2'000'000) << true;
    }
    void gatheringWaitsUntilTheLooseObjectsWeighEnough()
    {
        QFETCH(qsizetype, count);
        QFETCH(qint64, bytes);
        QFETCH(qint64, packed);
        QFETCH(bool, due);
        QCOMPARE(history::gatheringDue({ count, bytes }, packed), due);
    }

    void aSmallHistoryIsLeftLooseUntilItIsDue()
    {
        HistoryFolder folder;
        writeHistory(folder, 2);
        const qsizetype loose = history::looseObjectsOf(folder.path()).count;
        // Called without the flag that forces it, gathering first asks whether it is due, and
        // answers with nothing for two snapshots.
        QVERIFY(!history::gatherObjects(folder.path()));
        QCOMPARE(history::looseObjectsOf(folder.path()).count, loose);
        QVERIFY(packFolderNames(folder).isEmpty());
    }

    // A reader that opened the repository before a gathering (the listing's counting, which runs
    // beside it) still finds every object once the packs it knew are gone.
    void aRepositoryOpenedBeforeTheGatheringStillReadsEveryObject()
    {
        HistoryFolder folder;
        const QMap<QString, QStringList> texts = writeHistory(folder, 6);
        // Leaves a first pack, which the reader opened below will know and the second gathering
        // will replace.
        gatherAll(folder);
        LibGit2Service git = engine();
        folder.writeChapter(chapterAt(2, 77));
        QVERIFY(await(git.commitSnapshot(folder.path(), "Правка перед упаковкой")));

        const auto reader = history::GitWorkspaceRepository::open(folder.path());
        // Read before the second gathering, so the reader has already used the repository in its
        // old state.
        const auto head = reader.headCommit();
        QVERIFY(head);
        gatherAll(folder);
        QCOMPARE(packFolderNames(folder).filter(".pack").size(), 1);
        // Goes through the reader opened earlier, not a new one: it has to notice that its packs
        // and loose files are gone and find the objects in the new pack. The snapshots checked are
        // the six from before the extra commit.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            const auto commit = reader.commitOf(it.key());
            auto tree = libgit2::make<libgit2::Tree>(git_commit_tree, commit.get());
            for (int c = 0; c < 3; ++c) {
                const auto bytes = reader.fileBytes(
                    tree.get(), QStringLiteral("content/documents/ch-%1.json").arg(c));
                QVERIFY(bytes);
                QCOMPARE(QString::fromUtf8(*bytes), it.value().at(c));
            }
        }
    }

    void aGatheringKilledAtAnyMomentLosesNothing_data()
    {
        QTest::addColumn<int>("stage");
        // The rows follow the order of the work. At the first two stages the pack is still aside;
        // from the third on it is in place, and the objects may exist both in it and in their old
        // form, which must do no harm.
        QTest::newRow("while the pack is written") << int(history::GatheringStage::writingPack);
        QTest::newRow("with the pack durable aside") << int(history::GatheringStage::packDurable);
        QTest::newRow("with the pack in place, nothing removed")
            << int(history::GatheringStage::packInPlace);
        QTest::newRow("while loose objects go") << int(history::GatheringStage::removingLoose);
        QTest::newRow("with everything removed") << int(history::GatheringStage::removed);
    }
    void aGatheringKilledAtAnyMomentLosesNothing()
    {
        QFETCH(int, stage);
        HistoryFolder folder;
        // An older pack as well, so that the old packs' removal is killed too.
        writeHistory(folder, 5);
        gatherAll(folder);
        LibGit2Service git = engine();
        for (int v = 0; v < 4; ++v) {
            // Versions 200 to 203 rewrite paragraphs 0 to 3 of the first chapter, so each commit
            // has something new and leaves loose objects beside the older pack.
            folder.writeChapter(chapterAt(0, 200 + v));
            QVERIFY(await(git.commitSnapshot(folder.path(), QStringLiteral("Ещё %1").arg(v))));
        }
        // Taken after the last commit and before the child starts, so it covers all nine snapshots
        // that the killed gathering must preserve.
        const QMap<QString, QStringList> texts = textsOf(folder);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildFolder, folder.path());
        environment.insert(kChildStage, QString::number(stage));
        QProcess child;
        child.setProcessEnvironment(environment);
        // Starts this same program with the name of this test class. The variables set above turn
        // it into the child that initTestCase handles.
        child.start(QCoreApplication::applicationFilePath(), { "tst_history_consolidation" });
        QVERIFY(child.waitForFinished(-1));
        // A crash shows that the child was killed at the stage asked for; if the stage never came,
        // it would have exited normally.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Checked before anything is cleaned up, since the history must be readable exactly as the
        // kill left it.
        verifyEveryVersion(folder, texts);
        verifyWithGit(folder, texts.size());
        // The next gathering clears what the killed one left, and ends with one pack.
        gatherAll(folder);
        const QStringList left = packFolderNames(folder);
        QCOMPARE(left.filter(".pack").size(), 1);
        // One pack and its index. Any unfinished file or older pack left behind would raise the
        // number.
        QCOMPARE(left.size(), 2);
        QCOMPARE(history::looseObjectsOf(folder.path()).count, 0);
        verifyEveryVersion(folder, texts);
    }

    // Versions made faster than the history is packed would stay loose: one made while a
    // gathering builds its pack waits for it once the loose objects weigh far more than is due,
    // and goes on when the pack is built or the gathering stops; otherwise it never waits.
    void aVersionWaitsForTheGatheringOnlyWhenTheHistoryIsFarBehind_data()
    {
        QTest::addColumn<bool>("farBehind");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("a little loose") << false << false;
        QTest::newRow("far behind, until the pack is built") << true << false;
        QTest::newRow("far behind, until the gathering stops") << true << true;
    }
    void aVersionWaitsForTheGatheringOnlyWhenTheHistoryIsFarBehind()
    {
        QFETCH(bool, farBehind);
        QFETCH(bool, stopped);
        HistoryFolder folder;
        writeHistory(folder, 2);
        LibGit2Service git = engine();
        // Adds commits until at least 200 KiB are loose; when the row is not far behind, the
        // condition is false from the start and the loop does nothing. The version 300 + v * 3 + c
        // is different for each chapter and round: 300 to 302 first, then 303 to 305.
        for (int v = 0; farBehind && history::looseObjectsOf(folder.path()).bytes < 200 * 1024; ++v) {
            for (int c = 0; c < 3; ++c)
                folder.writeChapter(chapterAt(c, 300 + v * 3 + c));
            QVERIFY(await(git.commitSnapshot(folder.path(), QStringLiteral("Ещё %1").arg(v))));
        }
        // The test takes the turn itself and plays the gathering, so it decides when the building
        // begins and ends.
        const auto turn = history::GatheringTurn::take(folder.path());
        QVERIFY(turn);
        turn->setBuilding(true);
        std::atomic_bool done = false;
        // The wait may block, so it runs in a thread of its own while the test watches the flag
        // and the number of waiters.
        std::thread version([&] {
            history::GatheringTurn::waitIfFarBehind(folder.path());
            done = true;
        });
        if (farBehind) {
            // One waiter shows that the thread has really arrived and is blocked; looking at the
            // flag alone could pass before the thread had even started.
            QTRY_COMPARE(turn->waiting(), 1);
            QVERIFY(!done);
            // Either way the waiter must be let go: by the end of the building, or by a stop while
            // the building is still marked as going on.
            if (stopped)
                history::GatheringTurn::stop(folder.path());
            else
                turn->setBuilding(false);
        }
        // With little loose the thread gets here without a release, although the turn is still
        // marked as building.
        QTRY_VERIFY(done.load());
        version.join();
        QCOMPARE(turn->waiting(), 0);
    }

    void aStoppedGatheringFailsAndLeavesTheHistoryAsItWas()
    {
        HistoryFolder folder;
        const QMap<QString, QStringList> texts = writeHistory(folder, 6);
        const qsizetype loose = history::looseObjectsOf(folder.path()).count;
        const auto turn = history::GatheringTurn::take(folder.path());
        QVERIFY(turn);
        // A folder has one turn at a time, so a second request gets nothing while the first is
        // held.
        QVERIFY(!history::GatheringTurn::take(folder.path()));
        // The stop comes before gathering starts. The turn remembers it, so gatherObjects, which
        // is given that turn, throws instead of building a pack.
        history::GatheringTurn::stop(folder.path());
        QVERIFY_THROWS_EXCEPTION(
            GitEngineException, history::gatherObjects(folder.path(), true, {}, turn.get()));
        // An equal count shows that no loose object was removed on the way to the failure.
        QCOMPARE(history::looseObjectsOf(folder.path()).count, loose);
        verifyEveryVersion(folder, texts);
    }
};

MORVANE_TEST(TestHistoryConsolidation)
#include "tst_history_consolidation.moc"
