/*
 * Checks that a book's file stays locked against other holders for as long as a working folder of
 * this program uses it. The other program is played by a bare QLockFile on the path from
 * lockPathOf, outside the bookkeeping of ProjectFileLocks. The first tests call take and release
 * directly, with refusals, shared holds and leftover lock files. The last goes through
 * LocalProjectOpener, where opening takes the lock and removing the working folder gives it back.
 */
#include "core/model/document_json_codec.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "support/dead_process.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using namespace morvane;

namespace {

// Whether a holder other than this program's locks could take the file now: the stand-in for a
// second running copy of the program.
bool freeForAnotherHolder(const QString &projectFile)
{
    QLockFile other(ProjectFileLocks::lockPathOf(projectFile));
    // Zero turns off staleness by age. With Qt's default, a lock older than 30 seconds could be
    // taken over and a held file would look free.
    other.setStaleLockTime(0);
    // A timeout of zero answers at once. If the lock is gained, the destructor of other lets it go
    // on return, so asking does not change the state.
    return other.tryLock(0);
}

// Writes the smallest book these tests open and returns its path; it takes no lock itself. The id
// c1 has to agree in three places: the chapter, the order list and the name of the document's
// file. The key comes from the same provider that the opener is given later.
QString lockedBookFile(const QString &folder)
{
    const MorvaneDocument chapter(
        QStringLiteral("c1"), QStringLiteral("Первая"),
        { MorvaneBlock::plain(QStringLiteral("c1-b"), MorvaneBlockType::paragraph,
                              QStringLiteral("Утро было серым.")) });
    const MorvaneProjectBundle bundle({
        { QStringLiteral("manifest.json"),
          R"({"format": "morvane-project", "projectId": "p1", "title": "Книга"})" },
        { QStringLiteral("content/order.json"), R"({"schemaVersion": 1, "documents": ["c1"]})" },
        { QStringLiteral("content/documents/c1.json"), DocumentJsonCodec::encodeText(chapter) },
    });
    const QString path = QDir(folder).filePath(QStringLiteral("Книга.mrv"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(MrvContainerCodec().encodeInPlace(bundle, PrototypeProjectKeyProvider().projectKey()));
    return path;
}

// Looks up the temporary path on each call, so it follows a change of TMPDIR made by a test.
QStringList openFolders()
{
    return QDir(QDir::tempPath()).entryList({ QStringLiteral("morvane-open-*") }, QDir::Dirs);
}

} // namespace

class TestProjectFileLocks : public QObject
{
    Q_OBJECT

private slots:
    void aFileHeldByAnotherRunningHolderIsRefused()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("Роман.mrv"));
        QLockFile other(ProjectFileLocks::lockPathOf(book));
        // QLockFile keeps out a second object even within one process, so a lock held here works
        // like one held by another program.
        QVERIFY(other.tryLock(0));

        try {
            ProjectFileLocks::take(book, dir.filePath(QStringLiteral("work")));
            QFAIL("a file held elsewhere was taken");
        } catch (const ProjectSaveException &e) {
            // The book is named by its file name without the extension: Роман.mrv appears as
            // «Роман».
            QCOMPARE(e.message(), QStringLiteral("Проект «Роман» уже открыт в другом окне "
                                                 "Морвейна. Закройте его там, чтобы открыть здесь."));
        }
        // The refused folder holds nothing that a later release could let go of.
        ProjectFileLocks::release(dir.filePath(QStringLiteral("work")));
        other.unlock();
        // The file is free once the other holder unlocks, so the refused take left no lock of its
        // own behind.
        QVERIFY(freeForAnotherHolder(book));
    }

    void thisProgramHoldsTheFileUntilItsLastFolderLetsGo()
    {
        QTemporaryDir dir;
        // The folder has to exist for sub/.. to be a real path on disk that leads back to the same
        // file.
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        const QString book = dir.filePath(QStringLiteral("Роман.mrv"));
        const QString otherSpelling = dir.filePath(QStringLiteral("sub/../Роман.mrv"));
        QCOMPARE(ProjectFileLocks::lockPathOf(otherSpelling), ProjectFileLocks::lockPathOf(book));

        ProjectFileLocks::take(book, dir.filePath(QStringLiteral("first")));
        ProjectFileLocks::take(otherSpelling, dir.filePath(QStringLiteral("second")));
        // Holds are kept per folder and not counted: second takes the file twice, yet the single
        // release below is enough. After first lets go, second still holds the file; after second
        // lets go, it is free.
        ProjectFileLocks::take(book, dir.filePath(QStringLiteral("second"))); // taken once per folder
        QVERIFY(!freeForAnotherHolder(book));

        ProjectFileLocks::release(dir.filePath(QStringLiteral("first")));
        QVERIFY(!freeForAnotherHolder(book));
        ProjectFileLocks::release(dir.filePath(QStringLiteral("second")));
        QVERIFY(freeForAnotherHolder(book));
    }

    void aLeftoverLockDoesNotStandInTheWay_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Follows QLockFile's layout of process id, application name and host name, one to a line.
        // The host must be this one, since a process id can only be checked on its own machine.
        QTest::newRow("ended process")
            << (QByteArray::number(test::endedProcessId()) + '\n'
                + QCoreApplication::applicationName().toUtf8() + '\n'
                + QHostInfo::localHostName().toUtf8() + '\n');
        QTest::newRow("unreadable") << QByteArray("\x01\x02 not a lock");
        QTest::newRow("empty") << QByteArray();
    }

    void aLeftoverLockDoesNotStandInTheWay()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("Роман.mrv"));
        QFile leftover(ProjectFileLocks::lockPathOf(book));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(content);
        // Closing flushes the content, so take meets the complete leftover on disk.
        leftover.close();

        ProjectFileLocks::take(book, dir.filePath(QStringLiteral("work")));
        // The leftover must be replaced by a working lock, not merely ignored, so another holder
        // is now kept out.
        QVERIFY(!freeForAnotherHolder(book));
        ProjectFileLocks::release(dir.filePath(QStringLiteral("work")));
        QVERIFY(freeForAnotherHolder(book));
    }

    void openingABookOpenElsewhereFailsAndLeavesNoWorkingFolder()
    {
        // A temporary folder of its own: the tests running beside this one open and close books
        // in the shared one, so its list of working folders changes under this test.
        QTemporaryDir temp;
        const QByteArray previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
        // A failed QVERIFY returns from the test early; the guard puts TMPDIR back on that way out
        // too. It is declared after temp, so the variable is restored before that folder is
        // deleted.
        const auto restoreTemp = qScopeGuard([&] { qputenv("TMPDIR", previousTemp); });
        QTemporaryDir dir;
        const QString book = lockedBookFile(dir.path());
        const QStringList before = openFolders();
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        {
            // The lock lives only to the end of this block, where its destructor frees the file
            // for the second open.
            QLockFile other(ProjectFileLocks::lockPathOf(book));
            QVERIFY(other.tryLock(0));
            const QFuture<ProjectSession> refused = opener.open(book);
            QVERIFY(test::settle(refused));
            QVERIFY(test::failureMessage(refused).contains(QStringLiteral("уже открыт в другом окне")));
            // The list is compared with the one from before the attempt, so a folder made and then
            // left behind by the refusal would show up.
            QCOMPARE(openFolders(), before);
        }

        // Once the other holder is gone the book opens, and holds the file until it is closed.
        const QFuture<ProjectSession> opened = opener.open(book);
        QVERIFY(test::settle(opened));
        const QString folder = opened.result().workspacePath();
        QVERIFY(!freeForAnotherHolder(book));
        // The restore still works in the folder after the open has finished, so it must end before
        // the folder is removed.
        QVERIFY(test::settle(WorkspaceHistoryRestore::whenReady(folder)));
        ProjectWorkspace::removeFolder(folder);
        // The test never calls release: removing the working folder is what lets go of the file.
        QVERIFY(freeForAnotherHolder(book));
    }
};

MORVANE_TEST(TestProjectFileLocks)
#include "tst_project_file_locks.moc"
