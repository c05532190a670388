/*
 * Checks that HistoryFolderFingerprint::of gives another value whenever something under .git
 * changes, and the same value otherwise. Each data row carries a function that alters a small
 * hand-made repository and says whether the fingerprint should differ. The test takes the
 * fingerprint, runs the function and takes it again; a second test changes only files beside .git.
 */
#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace morvane;

namespace {

// A failed check marks the running test as failed and returns from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(test::writeFileBytes(path, bytes));
}

// A small repository as git lays it out.
void writeRepository(const QString &git)
{
    writeFile(git + "/HEAD", "ref: refs/heads/main\n");
    writeFile(git + "/refs/heads/main", "1111111111111111111111111111111111111111\n");
    writeFile(git + "/logs/HEAD", "0000 1111 Анна <a@b> 1 +0000\tcommit (initial): Начало\n");
    writeFile(git + "/objects/11/11111111111111111111111111111111111111", "blob");
    writeFile(git + "/objects/22/22222222222222222222222222222222222222", "tree");
    writeFile(git + "/objects/pack/pack-1.pack", "PACK");
    writeFile(git + "/objects/info/packs", "P pack-1.pack\n");
}

// A new file moved into place, as git writes objects, refs and the index.
void replaceByRename(const QString &path, const QByteArray &bytes)
{
    // The side file lies in the same folder as its target, so the rename is a plain move within
    // one file system.
    writeFile(path + ".lock", bytes);
    QFile::remove(path);
    QVERIFY(QFile::rename(path + ".lock", path));
}

} // namespace

class TestHistoryFolderFingerprint : public QObject
{
    Q_OBJECT

private slots:
    void followsEveryChangeOfTheHistory_data()
    {
        // The column holds a std::function, so the rows wrap their lambdas in Change to give them
        // exactly that type.
        QTest::addColumn<std::function<void(const QString &)>>("change");
        QTest::addColumn<bool>("changes");
        using Change = std::function<void(const QString &)>;

        QTest::newRow("nothing") << Change([](const QString &) {}) << false;
        // Reading can move a file's access time, which must not count as a change.
        QTest::newRow("reading files") << Change([](const QString &git) {
            QFile file(git + "/objects/11/11111111111111111111111111111111111111");
            QVERIFY(file.open(QIODevice::ReadOnly));
            file.readAll();
        }) << false;
        QTest::newRow("a new loose object") << Change([](const QString &git) {
            writeFile(git + "/objects/11/33333333333333333333333333333333333333", "blob");
        }) << true;
        // Here the folder ab is new as well, while the row above adds to a folder that was already
        // there.
        QTest::newRow("an object in a new fan-out folder") << Change([](const QString &git) {
            writeFile(git + "/objects/ab/33333333333333333333333333333333333333", "blob");
        }) << true;
        QTest::newRow("an object removed") << Change([](const QString &git) {
            QVERIFY(QFile::remove(git + "/objects/22/22222222222222222222222222222222222222"));
        }) << true;
        QTest::newRow("an object moved over by a new one") << Change([](const QString &git) {
            // Same path and same bytes as before: neither name, size nor content gives this away,
            // so the fingerprint has to notice the replacement of the file itself.
            replaceByRename(git + "/objects/22/22222222222222222222222222222222222222", "tree");
        }) << true;
        QTest::newRow("a new pack") << Change([](const QString &git) {
            writeFile(git + "/objects/pack/pack-2.pack", "PACK");
        }) << true;
        QTest::newRow("a ref moved to another commit") << Change([](const QString &git) {
            // Both hashes have 40 digits, so the file keeps its size and a fingerprint of names
            // and sizes would miss the move.
            replaceByRename(git + "/refs/heads/main", "2222222222222222222222222222222222222222\n");
        }) << true;
        QTest::newRow("a new tag") << Change([](const QString &git) {
            writeFile(git + "/refs/tags/1", "1111111111111111111111111111111111111111\n");
        }) << true;
        QTest::newRow("a reflog appended in place") << Change([](const QString &git) {
            QFile log(git + "/logs/HEAD");
            QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Append));
            QVERIFY(log.write("1111 2222 Анна <a@b> 2 +0000\tcommit: Дальше\n") > 0);
        }) << true;
        QTest::newRow("a file outside the objects rewritten in place") << Change([](const QString &git) {
            // Only one digit differs from the text written at the start, so the length stays the
            // same here too.
            writeFile(git + "/objects/info/packs", "P pack-2.pack\n");
        }) << true;
        QTest::newRow("an empty folder") << Change([](const QString &git) {
            // Adds a folder and no file, so folders have to count in their own right.
            QVERIFY(QDir().mkpath(git + "/refs/remotes"));
        }) << true;
        QTest::newRow("permissions") << Change([](const QString &git) {
            // The content of HEAD stays as it was; only its permission bits change.
            QVERIFY(QFile::setPermissions(git + "/HEAD", QFile::ReadOwner));
        }) << true;
        QTest::newRow("the history removed") << Change([](const QString &git) {
            // With .git gone, the fingerprint must still be obtainable and differ from the one
            // taken before.
            QVERIFY(QDir(git).removeRecursively());
        }) << true;
    }

    void followsEveryChangeOfTheHistory()
    {
        QFETCH(std::function<void(const QString &)>, change);
        QFETCH(bool, changes);
        QTemporaryDir dir;
        const QString git = dir.filePath(".git");
        writeRepository(git);
        const QByteArray before = HistoryFolderFingerprint::of(dir.path());
        // Two looks with nothing in between must agree; if they varied by themselves, the rows
        // that expect a change would pass without proving anything.
        QCOMPARE(HistoryFolderFingerprint::of(dir.path()), before);
        // The change gets the path of .git itself, while the fingerprint is asked for by the
        // folder that holds it.
        change(git);
        QCOMPARE(HistoryFolderFingerprint::of(dir.path()) != before, changes);
    }

    void theContentAroundTheHistoryDoesNotCount()
    {
        QTemporaryDir dir;
        writeRepository(dir.filePath(".git"));
        const QByteArray before = HistoryFolderFingerprint::of(dir.path());
        writeFile(dir.filePath("manifest.json"), "{}\n");
        // The name begins like .git but belongs to a file beside it, so matching by prefix would
        // wrongly count it.
        writeFile(dir.filePath(".gitignore"), "meta/\n");
        QCOMPARE(HistoryFolderFingerprint::of(dir.path()), before);
    }
};

MORVANE_TEST(TestHistoryFolderFingerprint)
#include "tst_history_folder_fingerprint.moc"
