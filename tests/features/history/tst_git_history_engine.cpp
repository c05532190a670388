/*
 * Runs LibGit2Service against real folders on disk and checks what ends up in the repository. A
 * typical test writes a small book into a HistoryFolder, lets the engine create the history, edits
 * files, awaits an operation and then reads commits, trees and tags through the folder's helpers.
 * Operations return futures, are queued by folder, and wait for a gate that reports whether an
 * earlier history restore has ended; several tests replace that gate or leave it pending. One test
 * hands the finished repository to the git command line as an independent judge.
 */
#include "features/history/infrastructure/git_engine_exception.h"
#include "features/history/infrastructure/history_tracking_policy.h"
#include "features/history/infrastructure/libgit2_handles.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "history_fixture.h"
#include "support/test_registry.h"

#include <QProcess>
#include <QPromise>
#include <QStandardPaths>

#include <sys/stat.h>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Kept in sorted order, because tests compare it directly with the paths of a commit's tree. Its
// size also serves as the expected number of changes in a folder that has no commit yet.
const QStringList kBookFiles {
    QStringLiteral("content/documents/ch-1.json"), QStringLiteral("content/documents/ch-2.json"),
    QStringLiteral("content/order.json"), QStringLiteral("manifest.json")
};

// The ids "ch-1" and "ch-2" are relied on by the tests that later rewrite the first chapter or
// delete the second.
void writeSmallBook(const HistoryFolder &folder, const QString &title = QStringLiteral("Тихий сад"))
{
    folder.writeBook(title, { chapter("ch-1", "Первая", { paragraph("b1", "Утро было тихим.") }),
                              chapter("ch-2", "Вторая", { paragraph("b2", "Вечер настал.") }) });
}

// Files that are never history.
void writeSideFiles(const HistoryFolder &folder)
{
    folder.writeFile("ui/panel.json", "{\"left\":true}");
    folder.writeFile("meta/migrations.json", "{}");
    folder.writeFile("assets/cover.png", "PNG");
    // This picture lies under "content", next to files that are versioned, so the folder alone
    // cannot decide what belongs to the history.
    folder.writeFile("content/characters/portrait.png", "PNG");
}

// Answers the engine's message, or a marker text when the action succeeds, so that a check on the
// message's wording fails and prints the marker. Exceptions of other types pass through to the
// caller.
QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const GitEngineException &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}


// The git command line, untouched by the user's own configuration; none when git is missing.
struct GitTool
{
    // Empty when no executable is found, and the test that needs git skips itself on that.
    QString program = QStandardPaths::findExecutable(QStringLiteral("git"));
    QTemporaryDir home;

    // Standard output; fails the test when git exits with an error.
    QByteArray run(const QString &folder, const QStringList &arguments) const
    {
        QProcess git;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables point at an empty folder, so no user-level settings are read, and
        // GIT_CONFIG_NOSYSTEM leaves out the system-wide file. Settings from either place could
        // change the output that the tests compare byte by byte.
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("GIT_CONFIG_NOSYSTEM", "1");
        // Keeps git's messages untranslated and its text in UTF-8, since the expected output holds
        // Cyrillic.
        environment.insert("LC_ALL", "C.UTF-8");
        git.setProcessEnvironment(environment);
        // The "-C" option makes git work in the given folder without changing the test process's
        // own directory.
        git.start(program, QStringList { "-C", folder } + arguments);
        git.waitForFinished(-1);
        const QByteArray errors = git.readAllStandardError();
        if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
            qWarning("git %s: %s", qPrintable(arguments.join(' ')), errors.constData());
        // A marker instead of an empty answer: fsck and status are expected to print nothing, so
        // an empty result from a failed command would look like success.
        return git.exitCode() == 0 ? git.readAllStandardOutput() : QByteArray("<git failed>");
    }
};
} // namespace

class TestGitHistoryEngine : public QObject
{
    Q_OBJECT

private slots:
    void versionNamesLibGit2()
    {
        const QString version = LibGit2Service().version();
        QVERIFY2(QRegularExpression("^libgit2 \\d+\\.\\d+\\.\\d+$").match(version).hasMatch(),
                 qPrintable(version));
    }

    void creationCommitHoldsOnlyHistoryFilesAndIsTaggedOne()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        writeSideFiles(folder);
        folder.writeFile("content/notes/plan.md", "# План");
        folder.writeFile("content/notes/Plan.MD", "not history: extension is case-sensitive");
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Тихий сад"));

        const QString head = folder.headId();
        QCOMPARE(folder.messageOf(head), QStringLiteral("Create project: Тихий сад\n"));
        QCOMPARE(folder.parentsOf(head), QStringList());
        QStringList expected = kBookFiles;
        // Appended after "manifest.json", so the list has to be sorted again to match the order of
        // the tree's paths.
        expected << "content/notes/plan.md";
        expected.sort();
        QCOMPARE(folder.treePaths(head), expected);
        QCOMPARE(folder.tagTarget("1"), std::optional<QString>(head));
        // The ignore file is written into the folder but is missing from the tree compared above:
        // it is not versioned itself.
        QCOMPARE(folder.readFile(".gitignore"), history::ignoreFileText());
        QCOMPARE(folder.readFile(".git/HEAD"), QByteArray("ref: refs/heads/main\n"));
        QCOMPARE(folder.readFile(".git/description"), QStringLiteral("Morvane project: Тихий сад").toUtf8());
        // The side files and the ignore file still lie in the folder here, and they must not count
        // as changes.
        QCOMPARE(await(engine.hasChanges(folder.path())), false);
    }

    void firstOperationCreatesTheRepository_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("message");
        QTest::newRow("title") << QByteArray(R"({"title":"Сад"})") << "Create project: Сад\n";
        // An empty title is still a title, so it is kept; the fallback name "Книга" is for a title
        // that cannot be read as text.
        QTest::newRow("empty title kept") << QByteArray(R"({"title":""})") << "Create project: \n";
        // A null byte array means that no manifest is written at all, which the test tells apart
        // with isNull().
        QTest::newRow("no manifest") << QByteArray() << "Create project: Книга\n";
        QTest::newRow("not json") << QByteArray("{title") << "Create project: Книга\n";
        QTest::newRow("not an object") << QByteArray("[1]") << "Create project: Книга\n";
        QTest::newRow("title not text") << QByteArray(R"({"title":7})") << "Create project: Книга\n";
    }

    void firstOperationCreatesTheRepository()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, message);
        HistoryFolder folder;
        folder.writeChapter(chapter("ch-1", "Первая", { paragraph("b1", "Текст.") }));
        if (!manifest.isNull())
            folder.writeFile("manifest.json", manifest);
        writeSideFiles(folder);

        LibGit2Service engine;
        // Asking for changes in a folder without a repository creates one and commits what is
        // there, so the answer is already false.
        QCOMPARE(await(engine.hasChanges(folder.path())), false);
        const QString head = folder.headId();
        QCOMPARE(folder.messageOf(head), message);
        // The ignore rules are in place before the first commit, so side files stay out.
        for (const QString &path : folder.treePaths(head))
            QVERIFY2(path == "manifest.json" || path.startsWith("content/documents/"),
                     qPrintable(path));
        QVERIFY(folder.tagTarget("1").has_value());
    }

    void aRemovedFolderIsNotBroughtBack()
    {
        // Declared outside the inner scope, so the path outlives the HistoryFolder whose folder
        // goes away with it.
        QString path;
        {
            HistoryFolder folder;
            path = folder.path();
        }
        LibGit2Service engine;
        const QString failure = failureOf([&] { await(engine.hasChanges(path)); });
        QVERIFY2(failure.startsWith("Папка проекта не найдена"), qPrintable(failure));
        // A first operation normally creates what the history needs, so this checks that it does
        // not recreate the project folder itself.
        QVERIFY(!QFileInfo::exists(path));
    }

    // The edit travels through the data table as a function. The second column holds the answer
    // expected from both hasChanges and commitSnapshot, since the two must agree on what belongs
    // to the history.
    void changesAndCommits_data()
    {
        QTest::addColumn<std::function<void(const HistoryFolder &)>>("edit");
        QTest::addColumn<bool>("versioned");
        using Edit = std::function<void(const HistoryFolder &)>;
        QTest::newRow("nothing") << Edit([](const HistoryFolder &) {}) << false;
        QTest::newRow("chapter text") << Edit([](const HistoryFolder &f) {
            f.writeChapter(chapter("ch-1", "Первая", { paragraph("b1", "Утро было шумным.") }));
        }) << true;
        QTest::newRow("manifest") << Edit([](const HistoryFolder &f) {
            f.writeFile("manifest.json", R"({"title":"Другое"})");
        }) << true;
        QTest::newRow("order") << Edit([](const HistoryFolder &f) {
            // Holds the same two chapters in a different order, so the chapter files stay as they
            // were and the order file carries the change.
            f.writeFile("content/order.json", R"({"schemaVersion":1,"documents":["ch-2","ch-1"]})");
        }) << true;
        QTest::newRow("new chapter") << Edit([](const HistoryFolder &f) {
            f.writeChapter(chapter("ch-3", "Третья", { paragraph("b3", "Ночь.") }));
        }) << true;
        QTest::newRow("new nested text file") << Edit([](const HistoryFolder &f) {
            // Neither "notes" nor "deep" exists before, so the scan has to go down into new
            // folders to reach the file.
            f.writeFile("content/notes/deep/idea.txt", "мысль");
        }) << true;
        QTest::newRow("deleted chapter") << Edit([](const HistoryFolder &f) {
            f.removeFile("content/documents/ch-2.json");
        }) << true;
        QTest::newRow("panel state") << Edit([](const HistoryFolder &f) {
            f.writeFile("ui/panel.json", "{\"left\":false}");
        }) << false;
        QTest::newRow("meta and history cache") << Edit([](const HistoryFolder &f) {
            f.writeFile("meta/history-cache.json", "{}");
            f.writeFile("meta/migrations.json", "{\"applied\":[1]}");
        }) << false;
        QTest::newRow("images") << Edit([](const HistoryFolder &f) {
            f.writeFile("assets/cover.png", "PNG2");
            // One picture is changed and another is new, the second one under "content", where
            // text files would be versioned.
            f.writeFile("content/characters/new.png", "PNG");
        }) << false;
        QTest::newRow("ignore file") << Edit([](const HistoryFolder &f) {
            // These rules would let every file into the history. The engine has to put its own
            // text back, which the end of changesAndCommits checks.
            f.writeFile(".gitignore", "*\n!*\n");
        }) << false;
    }

    void changesAndCommits()
    {
        QFETCH(std::function<void(const HistoryFolder &)>, edit);
        QFETCH(bool, versioned);
        HistoryFolder folder;
        writeSmallBook(folder);
        writeSideFiles(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Тихий сад"));
        const QString before = folder.headId();

        edit(folder);
        // Asked before the commit, so that a status read which swallowed the change would make the
        // next line fail.
        QCOMPARE(await(engine.hasChanges(folder.path())), versioned);
        QCOMPARE(await(engine.commitSnapshot(folder.path(), "Правка")), versioned);
        if (versioned) {
            const QString after = folder.headId();
            QVERIFY(after != before);
            // The new commit must continue the history from the creation commit rather than start
            // a second root.
            QCOMPARE(folder.parentsOf(after), QStringList { before });
            QCOMPARE(folder.messageOf(after), QStringLiteral("Правка\n"));
            // The creation commit and the edit make two.
            QCOMPARE(folder.commitCount(), 2);
        } else {
            QCOMPARE(folder.headId(), before);
        }
        // Whatever was committed, the folder now matches the last snapshot.
        QCOMPARE(await(engine.hasChanges(folder.path())), false);
        // With nothing new in the folder no commit is made, not even an empty one under the new
        // message.
        QCOMPARE(await(engine.commitSnapshot(folder.path(), "Ещё")), false);
        for (const QString &path : folder.treePaths(folder.headId()))
            QVERIFY2(path == "manifest.json"
                             || (path.startsWith("content/") && !path.endsWith(".png")),
                     qPrintable(path));
        QCOMPARE(folder.readFile(".gitignore"), history::ignoreFileText());
    }

    void anEqualIgnoreFileIsLeftAlone()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // The inode number tells a replaced file from an untouched one even when the bytes are
        // equal, which comparing the contents could not show.
        const auto inode = [&] {
            struct stat info {};
            ::stat(QFile::encodeName(folder.filePath(".gitignore")).constData(), &info);
            return info.st_ino;
        };
        const auto before = inode();
        // Both status operations run between the two readings, so a rewrite by either of them
        // would be noticed.
        QCOMPARE(await(engine.hasChanges(folder.path())), false);
        QCOMPARE(await(engine.workingChanges(folder.path())).size(), 0);
        QCOMPARE(inode(), before);
    }

    void aHistoryLeftWithoutCommitsIsCompleted()
    {
        // A creation cut short between making ".git" and the first commit.
        HistoryFolder folder;
        writeSmallBook(folder);
        // The library has to be initialized before its functions are called, and no engine has
        // been built yet to do it.
        libgit2::ensureInitialized();
        git_repository *raw = nullptr;
        // The last argument asks for a repository with a work tree, not a bare one. Calling the
        // library directly leaves it without commits, whereas the engine would add the first
        // commit at once.
        QCOMPARE(git_repository_init(&raw, folder.path().toUtf8().constData(), 0), 0);
        // Releases the handle and leaves the ".git" folder on disk.
        git_repository_free(raw);

        LibGit2Service engine;
        // The head names a branch that does not exist yet, which must read as an empty list and
        // not as an error.
        QCOMPARE(await(engine.listSnapshots(folder.path())).size(), 0);
        // With no commit to compare against, each of the four book files counts as a change.
        QCOMPARE(await(engine.workingChanges(folder.path())).size(), kBookFiles.size());
        // Unlike in a folder without ".git", no creation commit is made on the way, so the files
        // are still waiting to be committed.
        QCOMPARE(await(engine.hasChanges(folder.path())), true);
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Начало")));
        // No parents: the snapshot becomes the root of the history.
        QCOMPARE(folder.parentsOf(folder.headId()), QStringList());
        QCOMPARE(folder.treePaths(folder.headId()), kBookFiles);
        QCOMPARE(await(engine.listSnapshots(folder.path())).size(), 1);
    }

    void commitMessageEndsWithOneNewline_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "Глава готова" << "Глава готова\n";
        // The newline is already there, so a second one must not be added.
        QTest::newRow("has newline") << "Глава готова\n" << "Глава готова\n";
        QTest::newRow("several lines") << "Итог\n\nПодробности" << "Итог\n\nПодробности\n";
        // An empty message is accepted and stored as a single newline.
        QTest::newRow("empty") << "" << "\n";
        QTest::newRow("safety") << "Страховка: перед удалением главы «Вторая»"
                                << "Страховка: перед удалением главы «Вторая»\n";
    }

    void commitMessageEndsWithOneNewline()
    {
        QFETCH(QString, message);
        QFETCH(QString, stored);
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        folder.writeChapter(chapter("ch-1", "Первая", { paragraph("b1", "Новое.") }));
        QVERIFY(await(engine.commitSnapshot(folder.path(), message)));
        QCOMPARE(folder.messageOf(folder.headId()), stored);
    }

    void readsFilesAtASnapshot()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QString first = folder.headId();
        const QByteArray firstOrder = folder.readFile("content/order.json");
        // The second snapshot changes this file, so reading it at the first one shows whether the
        // text comes from the commit or from the folder.
        folder.writeFile("content/order.json", R"({"schemaVersion":1,"documents":["ch-2"]})");
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Порядок")));

        QCOMPARE(await(engine.readFileAt(folder.path(), first, "content/order.json")),
                 std::optional<QString>(QString::fromUtf8(firstOrder)));
        // The hexadecimal id is accepted in either case.
        QCOMPARE(await(engine.readFileAt(folder.path(), first.toUpper(), "content/order.json")),
                 std::optional<QString>(QString::fromUtf8(firstOrder)));
        QCOMPARE(await(engine.readFileAt(folder.path(), first, "content/missing.json")),
                 std::optional<QString>());
        // The path exists in the snapshot but is a folder, which has no text; the answer is empty
        // rather than an error.
        QCOMPARE(await(engine.readFileAt(folder.path(), first, "content")),
                 std::optional<QString>());
        // A path that climbs out of the tree finds nothing, even though a file of that name exists
        // inside the book.
        QCOMPARE(await(engine.readFileAt(folder.path(), first, "../manifest.json")),
                 std::optional<QString>());
    }

    void refusesSnapshotIdsThatAreNotCommitIds_data()
    {
        QTest::addColumn<QString>("snapshotId");
        QTest::addColumn<QString>("message");
        // The first four rows fail on the form of the id, before any lookup: it must be 40
        // hexadecimal digits. Revision expressions and shortened ids that git itself would resolve
        // are refused too.
        QTest::newRow("revision expression") << "HEAD~1" << "Некорректный идентификатор снимка";
        QTest::newRow("short id") << "abc123" << "Некорректный идентификатор снимка";
        QTest::newRow("41 digits") << QString(41, u'a') << "Некорректный идентификатор снимка";
        // 39 digits and a "g" make the right length, so the last character alone is what gets the
        // id refused.
        QTest::newRow("not hex") << QString(39, u'a') + u'g' << "Некорректный идентификатор снимка";
        // Well formed, so it passes the check of its form and fails later, in the lookup, with a
        // different message.
        QTest::newRow("unknown") << QString(40, u'a') << "не найден в истории проекта";
    }

    void refusesSnapshotIdsThatAreNotCommitIds()
    {
        QFETCH(QString, snapshotId);
        QFETCH(QString, message);
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QString failure = failureOf(
                [&] { await(engine.readFileAt(folder.path(), snapshotId, "manifest.json")); });
        QVERIFY2(failure.contains(message), qPrintable(failure));
    }

    void workTreeIsAlwaysTheWorkingFolder()
    {
        // A configuration inside ".git" (which comes from a project file) must not point the
        // engine at other files.
        HistoryFolder folder;
        HistoryFolder elsewhere;
        writeSmallBook(folder);
        writeSmallBook(elsewhere, "Чужая");
        elsewhere.writeFile("content/secret.txt", "не для истории");
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        QFile config(folder.filePath(".git/config"));
        QVERIFY(config.open(QIODevice::Append));
        // Sections of the same name add up in a git configuration, so this line sets the work tree
        // without disturbing what the file already holds.
        config.write("[core]\n\tworktree = " + elsewhere.path().toUtf8() + "\n");
        config.close();

        // The other folder has a different title and an extra file, so comparing against it would
        // answer true here.
        QCOMPARE(await(engine.hasChanges(folder.path())), false);
        folder.writeFile("content/mine.txt", "моё");
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Своё")));
        const QStringList paths = folder.treePaths(folder.headId());
        QVERIFY(paths.contains("content/mine.txt"));
        QVERIFY(!paths.contains("content/secret.txt"));
        // The engine writes its ignore file into the folder it works on, so a missing one shows
        // that the other folder was not used.
        QVERIFY(!QFile::exists(elsewhere.filePath(".gitignore")));
    }

    void refusesAGitFolderThatLeadsElsewhere()
    {
        HistoryFolder folder;
        HistoryFolder elsewhere;
        writeSmallBook(folder);
        writeSmallBook(elsewhere);
        LibGit2Service engine;
        await(engine.initializeRepository(elsewhere.path(), "Чужая"));
        const QString elsewhereHead = elsewhere.headId();
        // A ".git" file with a "gitdir:" line is git's own way to point at a repository elsewhere.
        // Following it would commit this folder's files into the other book's history.
        folder.writeFile(".git", "gitdir: " + elsewhere.filePath(".git").toUtf8() + "\n");
        folder.writeFile("content/new.txt", "новое");

        const QString failure =
                failureOf([&] { await(engine.commitSnapshot(folder.path(), "Мимо")); });
        QVERIFY2(failure.startsWith("История проекта повреждена"), qPrintable(failure));
        // The error alone is not enough: the other history must also have gained no commit before
        // it was raised.
        QCOMPARE(elsewhere.headId(), elsewhereHead);
    }

    void operationsWaitForTheHistoryRestore()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        QPromise<void> restore;
        // A promise that is started but not finished keeps its future pending, as a restore still
        // under way would.
        restore.start();
        // The path is spelled differently from the one given to the engine, so the task has to be
        // found by the folder and not by the exact text.
        WorkspaceHistoryRestore::registerTask(folder.path() + "/./", restore.future());
        LibGit2Service engine;
        QFuture<bool> changes = engine.hasChanges(folder.path());
        QFuture<bool> commit = engine.commitSnapshot(folder.path(), "После");
        // Nothing may touch ".git" while the restore still writes it.
        QTest::qWait(50);
        QVERIFY(!changes.isFinished());
        QVERIFY(!QFile::exists(folder.filePath(".git")));
        restore.finish();
        QTRY_VERIFY(commit.isFinished());
        // Once the restore ends, the first queued operation creates the history and commits the
        // book, so nothing is left for either call.
        QCOMPARE(changes.result(), false);
        QCOMPARE(commit.result(), false);
        QVERIFY(QFile::exists(folder.filePath(".git/HEAD")));
        // The task was registered through a static function and is not tied to this test's
        // objects, so it is removed by hand.
        WorkspaceHistoryRestore::forget(folder.path());
    }

    void aCancelledRestoreBuildsNoNewHistory()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        // This gate answers with a future that is both cancelled and finished, so checking merely
        // that the restore has ended would let the operation go on.
        LibGit2Service engine([](const QString &) {
            QPromise<void> restore;
            restore.start();
            restore.future().cancel();
            restore.finish();
            return restore.future();
        });
        QVERIFY(!failureOf([&] { await(engine.hasChanges(folder.path())); }).isEmpty());
        // A new history built here would take the place of the one that was meant to be restored.
        QVERIFY(!QFile::exists(folder.filePath(".git")));
    }

    void aFailedGateFailsTheOperationOnly()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        // The gate captures this flag by reference, so the same engine can meet a failing gate
        // first and an open one later.
        bool failing = true;
        LibGit2Service engine([&](const QString &) {
            if (!failing)
                return QtFuture::makeReadyFuture();
            QPromise<void> restore;
            restore.start();
            restore.setException(std::make_exception_ptr(
                    GitEngineException("Не удалось восстановить историю.")));
            restore.finish();
            return restore.future();
        });
        const QString failure = failureOf([&] { await(engine.hasChanges(folder.path())); });
        // The gate's own message must arrive unchanged, not wrapped in another error.
        QCOMPARE(failure, QStringLiteral("Не удалось восстановить историю."));
        QVERIFY(!QFile::exists(folder.filePath(".git")));
        failing = false;
        // The failure is not remembered: the gate is asked again, and the operation then creates
        // the history as usual.
        QCOMPARE(await(engine.hasChanges(folder.path())), false);
    }

    void operationsOnOneFolderRunInOrder()
    {
        // A status read queued right behind a commit sees the commit's result.
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        for (int round = 0; round < 10; ++round) {
            folder.writeChapter(chapter("ch-1", "Первая",
                                        { paragraph("b1", QStringLiteral("Правка %1.").arg(round)) }));
            // The three operations are queued without waiting in between. In this order the commit
            // takes the edit, the status finds nothing and the repeat has nothing to commit; in
            // another order one of the answers would change.
            QFuture<bool> commit = engine.commitSnapshot(folder.path(), "Правка");
            QFuture<bool> changes = engine.hasChanges(folder.path());
            QFuture<bool> again = engine.commitSnapshot(folder.path(), "Повтор");
            // The second future is awaited before the first, so the results cannot owe their order
            // to the waiting.
            QCOMPARE(await(changes), false);
            QCOMPARE(await(commit), true);
            QCOMPARE(await(again), false);
        }
        // The creation commit and ten rounds make 11; the repeated commits add none.
        QCOMPARE(folder.commitCount(), 11);
    }

    void aFailedOperationDoesNotStopTheQueue()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // "HEAD" is not a commit id, so this operation fails while the commit below is queued
        // behind it.
        QFuture<std::optional<QString>> bad = engine.readFileAt(folder.path(), "HEAD", "x");
        folder.writeFile("content/new.txt", "новое");
        QFuture<bool> commit = engine.commitSnapshot(folder.path(), "Новое");
        QVERIFY(!failureOf([&] { await(bad); }).isEmpty());
        QCOMPARE(await(commit), true);
    }

    // Another git tool opens the repository as it is: one branch "main", commits by Morvane with
    // the messages as written, the tags, a clean work tree and no complaint from a strict check.
    void anyGitToolReadsTheRepository()
    {
        const GitTool git;
        if (git.program.isEmpty())
            QSKIP("git is not installed");
        HistoryFolder folder;
        writeSmallBook(folder);
        writeSideFiles(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Тихий сад"));
        folder.writeChapter(chapter("ch-1", "Первая", { paragraph("b1", "Утро стало громким.") }));
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Правка первой главы")));
        // A version with a name and a comment becomes an annotated tag that stores both as JSON,
        // while the unnamed one below is a plain tag on the commit. The object types checked
        // further down depend on this difference.
        await(engine.createVersion(folder.path(),
                                   ProjectVersion("version-1", "Черновик", "Первый проход")));
        await(engine.createVersion(folder.path(), ProjectVersion("version-2", QString())));

        const QString path = folder.path();
        // On a sound repository this prints nothing, and a failed run would return the marker
        // text, so an empty answer covers both the exit code and the output.
        QCOMPARE(git.run(path, { "fsck", "--strict", "--no-dangling" }), QByteArray());
        QCOMPARE(git.run(path, { "symbolic-ref", "HEAD" }), QByteArray("refs/heads/main\n"));
        QCOMPARE(git.run(path, { "for-each-ref", "--format=%(refname)", "refs/heads" }),
                 QByteArray("refs/heads/main\n"));
        // The log runs from the newest commit to the oldest. "%B" gives the message with its own
        // final newline, so the closing bar stands on a line of its own.
        QCOMPARE(QString::fromUtf8(git.run(path, { "log", "--format=%an <%ae>|%cn <%ce>|%B|" })),
                 QStringLiteral("Morvane <morvane@localhost>|Morvane <morvane@localhost>|"
                                "Правка первой главы\n|\n"
                                "Morvane <morvane@localhost>|Morvane <morvane@localhost>|"
                                "Create project: Тихий сад\n|\n"));
        // The one commit without parents must be the commit that the tag "1" points at.
        QCOMPARE(git.run(path, { "rev-list", "--max-parents=0", "HEAD" }).trimmed(),
                 git.run(path, { "rev-parse", "1" }).trimmed());
        // "cat-file -t" names the type of the object behind a tag: "commit" for a plain tag, "tag"
        // for an annotated one.
        QCOMPARE(git.run(path, { "cat-file", "-t", "1" }), QByteArray("commit\n"));
        QCOMPARE(git.run(path, { "cat-file", "-t", "version-2" }), QByteArray("commit\n"));
        QCOMPARE(git.run(path, { "cat-file", "-t", "version-1" }), QByteArray("tag\n"));
        // "%(*objectname)" is the object the annotated tag points at, expected to be the latest
        // commit, and not the id of the tag object itself.
        const QString tagFormat =
                QStringLiteral("--format=%(taggername) %(taggeremail)|%(*objectname)|%(contents)");
        QCOMPARE(QString::fromUtf8(
                         git.run(path, { "for-each-ref", tagFormat, "refs/tags/version-1" })),
                 QStringLiteral("Morvane <morvane@localhost>|%1|"
                                "{\"morvaneVersion\":1,\"label\":\"Черновик\",\"comment\":"
                                "\"Первый проход\"}\n")
                         .arg(folder.headId()));
        // Lists the index, which must agree with the committed files, or other tools would report
        // staged changes.
        QCOMPARE(git.run(path, { "ls-files" }),
                 QByteArray("content/documents/ch-1.json\ncontent/documents/ch-2.json\n"
                            "content/order.json\nmanifest.json\n"));
        // The side files and the ignore file are still in the folder, so an empty status shows
        // that the ignore rules cover them for git as well.
        QCOMPARE(git.run(path, { "status", "--porcelain" }), QByteArray());

        // Sealed into a project file and unpacked elsewhere (files only: a ZIP keeps no empty
        // folders), it is still the same whole repository.
        const QTemporaryDir elsewhere;
        const QString file = elsewhere.filePath("book.mrv");
        // The bytes have no meaning beyond their number; what matters is that the same key packs
        // and decodes the file.
        const ProjectKey key(QByteArray(ProjectKey::kSize, 'g'));
        MrvProjectStore::packFolder({ path, file, key.rawBytes(), {}, false, {} });
        QFile sealed(file);
        QVERIFY(sealed.open(QIODevice::ReadOnly));
        const QString unpacked = elsewhere.filePath("unpacked");
        ProjectWorkspace(unpacked).restoreFrom(MrvContainerCodec().decode(sealed.readAll(), key));
        QCOMPARE(git.run(unpacked, { "fsck", "--strict", "--no-dangling" }), QByteArray());
        // A commit id is computed from its content and its parents, so equal lists of ids mean
        // that the same history came through. "--all" takes in what the tags reach as well.
        QCOMPARE(git.run(unpacked, { "log", "--format=%H %s", "--all" }),
                 git.run(path, { "log", "--format=%H %s", "--all" }));
        QCOMPARE(git.run(unpacked, { "tag" }), QByteArray("1\nversion-1\nversion-2\n"));
        QCOMPARE(git.run(unpacked, { "status", "--porcelain" }), QByteArray());
    }

    void creatingOverAnExistingHistoryFails()
    {
        HistoryFolder folder;
        writeSmallBook(folder);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QString head = folder.headId();
        const QString failure =
                failureOf([&] { await(engine.initializeRepository(folder.path(), "Сад")); });
        QVERIFY2(failure.startsWith("libgit2: "), qPrintable(failure));
        // The failed attempt must leave the existing history where it was, without a second
        // creation commit.
        QCOMPARE(folder.headId(), head);
    }
};

MORVANE_TEST(TestGitHistoryEngine)
#include "tst_git_history_engine.moc"
