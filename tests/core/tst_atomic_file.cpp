/*
 * Checks that a file is replaced whole or not at all. New content goes to a temporary file in the
 * target's folder, which takes the target's name by a rename, so a failure or an abandoned writer
 * leaves the old bytes in place. The tests write through the one-call functions or through
 * AtomicFileWriter, then read the target back and list the folder to see that no temporary
 * remains. Two tests cover the clearing of temporaries that dead processes left behind. Each test
 * works in a temporary folder of its own.
 */
#include "core/base/morvane_exception.h"
#include "core/io/atomic_file.h"
#include "core/base/process_liveness.h"
#include "support/dead_process.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <thread>

using namespace morvane;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which a test below
    // expects as a valid result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList leftovers(const QString &folder)
{
    // Temporary names begin with a dot, so without the Hidden flag a forgotten one would go
    // unseen. Folders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Gives the synced write a plain two-argument signature, so that a test can choose between its
// address and that of replaceFileWithoutSync in one conditional expression, which needs a common
// pointer type.
void writeBytesAtomically(const QString &path, const QByteArray &bytes)
{
    writeFileAtomically(path, bytes);
}

// A scratch copy is replaced as atomically as a durable file, only without waiting for the disk.
void durabilities()
{
    QTest::addColumn<bool>("synced");
    QTest::newRow("synced") << true;
    QTest::newRow("scratch copy") << false;
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void writesAndReplaces_data() { durabilities(); }

    void writesAndReplaces()
    {
        QFETCH(bool, synced);
        const auto write = synced ? &writeBytesAtomically : &replaceFileWithoutSync;
        QTemporaryDir dir;
        const QString path = dir.filePath("book.mrv");
        write(path, "first");
        QCOMPARE(readAll(path), QByteArray("first"));
        write(path, QByteArray(1 << 20, 'x'));
        QCOMPARE(readAll(path).size(), 1 << 20);
        // Going from 1 MiB to nothing must leave an existing file of length 0, with no tail of the
        // longer content.
        write(path, QByteArray());
        QCOMPARE(readAll(path), QByteArray());
        QCOMPARE(leftovers(dir.path()), QStringList{"book.mrv"});
    }

    void writesPartsOneAfterAnother()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.mrv");
        // The list holds views, not copies, so this array has to outlive the call. The empty part
        // beside it must neither end the write nor shift what follows.
        const QByteArray large(3 << 20, 'h');
        writeFileAtomically(path, QList<QByteArrayView> { "head", "", large, "tail" });
        QCOMPARE(readAll(path), QByteArray("head") + large + "tail");
        QCOMPARE(leftovers(dir.path()), QStringList{"book.mrv"});
    }

    // A save writes what it knows of the new file, from several threads, before it knows all
    // of it: the file is what was put where, cut to the length the commit names, and the old one
    // stays until then.
    void aFileWrittenPieceByPieceIsWhatWasPutWhere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.mrv");
        writeFileAtomically(path, "old");
        // The final layout is "head:" at 0 to 4, "12345" at 5 to 9, and the 2 MiB block from 10
        // on. The pieces arrive out of order, the gap at 5 being filled last.
        AtomicFileWriter writer(path);
        const QByteArray middle(2 << 20, 'm');
        bool farWritten = false;
        std::thread far([&] {
            farWritten = writer.tryWrite(10, middle);
        });
        // Lies wholly beyond the length committed below, so none of it may show up in the finished
        // file.
        writer.write(10 + middle.size(), "past the end");
        writer.write(0, "head:");
        // Joining comes before farWritten is read: it is a plain bool, and the join is what makes
        // the other thread's write to it visible here.
        far.join();
        QVERIFY(farWritten);
        writer.write(5, "12345");
        QCOMPARE(readAll(path), QByteArray("old"));
        const std::shared_ptr<KeptFile> kept = writer.commit(10 + middle.size());
        QCOMPARE(readAll(path), QByteArray("head:12345") + middle);
        QVERIFY(kept && kept->isStillThere());
        QCOMPARE(leftovers(dir.path()), QStringList{"book.mrv"});
    }

    void aWriterLetGoBeforeItsCommitLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("wrote");
        QTest::newRow("after writing") << true;
        QTest::newRow("before writing") << false;
    }

    void aWriterLetGoBeforeItsCommitLeavesTheFileAsItWas()
    {
        QFETCH(bool, wrote);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.mrv");
        writeFileAtomically(path, "old");
        {
            // The inner scope destroys the writer without a commit, and the checks after it see
            // what its destructor left. The row that never wrote covers a writer dropped before
            // its first byte.
            AtomicFileWriter writer(path);
            if (wrote)
                writer.write(0, "new");
        }
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(leftovers(dir.path()), QStringList{"book.mrv"});
    }

    void createsMissingFolders()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("content/deep/chapter.json");
        writeFileAtomically(path, "{}\n");
        QCOMPARE(readAll(path), QByteArray("{}\n"));
    }

    void failureBeforeRenameLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("manifest.json");
        writeFileAtomically(path, "old");
        QString seenTemporary;
        AtomicWriteHooks hooks;
        // Runs when the temporary is complete but the target is still untouched. Throwing here
        // stands for a failure at the last moment before the rename.
        hooks.beforeRename = [&](const QString &temporary) {
            seenTemporary = temporary;
            QCOMPARE(readAll(temporary), QByteArray("new"));
            throw FileWriteException(QStringLiteral("прервано"));
        };
        QVERIFY_THROWS_EXCEPTION(FileWriteException, writeFileAtomically(path, "new", hooks));
        QCOMPARE(readAll(path), QByteArray("old"));
        // Proves that the hook ran, since the check for a removed temporary would mean nothing
        // with an empty path.
        QVERIFY(!seenTemporary.isEmpty());
        QVERIFY(!QFile::exists(seenTemporary));
        QCOMPARE(leftovers(dir.path()), QStringList{"manifest.json"});
    }

    void removesOnlyTheLeftoversOfWritersThatNoLongerRun()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Книга.mrv");
        writeFileAtomically(path, "book");
        const qint64 ended = test::endedProcessId();
        // The cases below rest on this id belonging to no running process; otherwise its leftover
        // would rightly stay.
        QVERIFY(ended > 0 && !processIsRunning(ended));
        const auto leftover = [&](const QString &name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half");
        };
        leftover(QStringLiteral(".Книга.mrv.tmp-%1-Ab12Cd").arg(ended));
        // The test's own process is running, yet a leftover with its id is cleared as well. So is
        // the next one, whose name carries no process id.
        leftover(QStringLiteral(".Книга.mrv.tmp-%1-Ef34Gh").arg(currentProcessId()));
        leftover(QStringLiteral(".Книга.mrv.tmp-Ij56Kl"));
        // A writer that still runs, another file's leftover and a look-alike stay.
        leftover(QStringLiteral(".Книга.mrv.tmp-1-Mn78Op"));
        leftover(QStringLiteral(".Другая.mrv.tmp-%1-Qr90St").arg(ended));
        leftover(QStringLiteral(".Книга.mrv.tmp-заметка"));

        // The three are those of the ended process, of this process and the one without an id.
        // Process 1 is running, so its file stays.
        QCOMPARE(removeStaleAtomicWriteLeftovers(path), 3);
        QStringList expected{QStringLiteral(".Другая.mrv.tmp-%1-Qr90St").arg(ended),
                             ".Книга.mrv.tmp-1-Mn78Op", ".Книга.mrv.tmp-заметка", "Книга.mrv"};
        QStringList found = leftovers(dir.path());
        // QDir and QStringList order names by different rules, so both lists are sorted the same
        // way before they are compared.
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
        QCOMPARE(readAll(path), QByteArray("book"));
        // This test goes by the form of the name alone: the file of process 1 is a leftover by
        // name even though it is not yet due for removal.
        QVERIFY(isAtomicWriteLeftover(QStringLiteral(".Книга.mrv.tmp-1-Mn78Op")));
        QVERIFY(!isAtomicWriteLeftover(QStringLiteral(".Книга.mrv.tmp-заметка")));
    }

    void aNameAtTheFileSystemLimitIsWrittenAndItsLeftoversCleared()
    {
        QTemporaryDir dir;
        // 255 bytes of UTF-8: as long as a Russian title can make a book's file name.
        const QString name = QString(125, QChar(0x0416)) + QStringLiteral("x.mrv");
        // 125 letters of two bytes each make 250, and "x.mrv" adds 5. Counting characters would
        // give just 130 and hide how close the name is to the limit.
        QCOMPARE(name.toUtf8().size(), 255);
        const QString path = dir.filePath(name);
        QString temporary;
        AtomicWriteHooks hooks;
        hooks.beforeRename = [&](const QString &seen) { temporary = QFileInfo(seen).fileName(); };
        writeFileAtomically(path, "book", hooks);
        QCOMPARE(readAll(path), QByteArray("book"));
        // The target's name already fills the limit, so a temporary name that adds a process id to
        // it has to shorten it, and must still be recognised as a leftover.
        QVERIFY(temporary.toUtf8().size() <= 255);
        QVERIFY(isAtomicWriteLeftover(temporary));

        // What a killed writer of this file leaves behind goes at the next save.
        const QString mine = QStringLiteral("-%1-").arg(currentProcessId());
        QVERIFY(temporary.contains(mine));
        QString leftover = temporary;
        // Swapping the live id for an ended one makes the name a killed writer would have left.
        // Clearing must then tie the shortened name back to this book.
        leftover.replace(mine, QStringLiteral("-%1-").arg(test::endedProcessId()));
        QFile half(dir.filePath(leftover));
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.close();
        QCOMPARE(removeStaleAtomicWriteLeftovers(path), 1);
        QCOMPARE(leftovers(dir.path()), QStringList { name });
    }

    void unwritableFolderFailsWithRussianMessage()
    {
        // Root passes the permission checks, so the write would succeed and the expected exception
        // would not come.
        if (::geteuid() == 0)
            QSKIP("root may write into a read-only folder");
        QTemporaryDir dir;
        const QString path = dir.filePath("a.json");
        writeFileAtomically(path, "old");
        // Without write permission on the folder no temporary can be created in it. Read and
        // search rights stay, so the old file can still be reached.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        try {
            writeFileAtomically(path, "new");
            QFAIL("no exception");
        } catch (const FileWriteException &e) {
            QCOMPARE(e.message(), QStringLiteral("Не удалось сохранить файл «a.json»: нет прав на "
                                                 "доступ к файлу или папке"));
        }
        // Given back so that QTemporaryDir can delete the folder's contents when it goes out of
        // scope.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readAll(path), QByteArray("old"));
    }

    void targetThatIsAFolderFails_data() { durabilities(); }

    void targetThatIsAFolderFails()
    {
        QFETCH(bool, synced);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("taken");
        try {
            (synced ? &writeBytesAtomically : &replaceFileWithoutSync)(dir.filePath("taken"), "x");
            QFAIL("no exception");
        } catch (const FileWriteException &e) {
            // The reason reads in Russian whatever the language of the system.
            QCOMPARE(e.message(),
                     QStringLiteral("Не удалось сохранить файл «taken»: на этом месте папка, а не "
                                    "файл"));
        }
        // The folder "taken" is not counted, since just files are listed. An empty list means that
        // the failed write took its temporary away in both modes.
        QCOMPARE(leftovers(dir.path()), QStringList());
    }

    void keepsTheModeOfAnExistingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("private.json");
        writeFileAtomically(path, "a");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // The rename puts a new file under the old name, so the permissions of the old one have to
        // be carried over, or a private file could become readable to others after a save.
        writeFileAtomically(path, "b");
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // st_mode also holds the file type, so the mask leaves the nine permission bits to
        // compare.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
};

MORVANE_TEST(TestAtomicFile)
#include "tst_atomic_file.moc"
