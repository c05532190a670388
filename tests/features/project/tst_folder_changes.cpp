/*
 * Checks FolderChanges on real folders: watch starts the watching, and a take reports what
 * happened since the take before it. Its answer has three parts: whether the content changes are
 * fully known, which content files changed, and whether the history under .git did. Each test
 * therefore begins with a take that only sets the starting point, then changes files and looks
 * again.
 */
#include "features/project/infrastructure/folder_changes.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// Some callers name folders that do not exist yet, so this relies on writeFileBytes to make the
// parents.
void putFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(test::writeFileBytes(path, bytes));
}

// As every save writes a file: a new one moved over the old.
void saveByRename(const QString &path, const QByteArray &bytes)
{
    putFile(path + ".new", bytes);
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    QVERIFY(QFile::rename(path + ".new", path));
}

// A small working folder: content in two levels, and a history.
void writeFolder(const QString &root)
{
    putFile(root + "/manifest.json", "{}");
    putFile(root + "/content/documents/ch-1.json", "{}");
    putFile(root + "/.git/HEAD", "ref: refs/heads/main\n");
    putFile(root + "/.git/objects/11/11111111111111111111111111111111111111", "blob");
}

bool nothingChanged(const FolderChanges::Seen &seen)
{
    // All three are needed: an empty file list means "no change" only while contentKnown is true.
    return seen.contentKnown && seen.files.isEmpty() && !seen.historyChanged;
}

} // namespace

class TestFolderChanges : public QObject
{
    Q_OBJECT

private slots:
    void reportsWhatChangedSinceTheLastLook()
    {
        QTemporaryDir dir;
        writeFolder(dir.path());
        const std::shared_ptr<FolderChanges> changes = FolderChanges::watch(dir.path());
        QVERIFY(changes);

        // Nothing has been looked at yet: the first look vouches for nothing.
        const FolderChanges::Seen first = changes->take();
        QVERIFY(!first.contentKnown);
        QVERIFY(first.historyChanged);
        QVERIFY(nothingChanged(changes->take()));

        saveByRename(dir.filePath("content/documents/ch-1.json"), "{\"text\": 1}");
        putFile(dir.filePath("manifest.json"), "{\"title\": \"Роман\"}");
        FolderChanges::Seen seen = changes->take();
        QVERIFY(seen.contentKnown);
        QVERIFY(!seen.historyChanged);
        // Checked with contains and not as an exact set: saving by rename also touches
        // ch-1.json.new for a moment, and that name may be reported as well.
        QVERIFY(seen.files.contains("content/documents/ch-1.json"));
        QVERIFY(seen.files.contains("manifest.json"));
        QVERIFY(nothingChanged(changes->take()));

        // A file of the history tells only that the history changed.
        saveByRename(dir.filePath(".git/HEAD"), "ref: refs/heads/other\n");
        seen = changes->take();
        QVERIFY(seen.historyChanged);
        QVERIFY(seen.contentKnown);
        QVERIFY(seen.files.isEmpty());

        QFile::remove(dir.filePath("content/documents/ch-1.json"));
        // A removed file is reported by its path, like a written one.
        QVERIFY(changes->take().files.contains("content/documents/ch-1.json"));
    }

    void aNewFolderIsUnknownThenWatched_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("history");
        QTest::newRow("content") << "assets/персонажи" << false;
        // objects/ab is a new folder because writeFolder makes only objects/11.
        QTest::newRow("history") << ".git/objects/ab" << true;
    }

    void aNewFolderIsUnknownThenWatched()
    {
        QFETCH(QString, folder);
        QFETCH(bool, history);
        QTemporaryDir dir;
        writeFolder(dir.path());
        const std::shared_ptr<FolderChanges> changes = FolderChanges::watch(dir.path());
        changes->take();

        // Its files may have been written before it was watched: what it holds cannot be told.
        putFile(dir.filePath(folder + "/first"), "1");
        FolderChanges::Seen seen = changes->take();
        QCOMPARE(seen.historyChanged, history);
        // One flag serves both checks: a new content folder gives false for historyChanged and
        // contentKnown, a new history folder gives true for both, since an unknown folder under
        // .git puts no content in doubt.
        QCOMPARE(seen.contentKnown, history);

        putFile(dir.filePath(folder + "/second"), "2");
        seen = changes->take();
        QCOMPARE(seen.historyChanged, history);
        QVERIFY(seen.contentKnown);
        // In the content row the second file is now reported by name; in the history row it shows
        // only as historyChanged.
        QCOMPARE(seen.files.contains(folder + "/second"), !history);
    }

    void aMovedFolderIsWatchedUnderItsNewName()
    {
        QTemporaryDir dir;
        writeFolder(dir.path());
        putFile(dir.filePath("assets/old/cover.png"), "png");
        const std::shared_ptr<FolderChanges> changes = FolderChanges::watch(dir.path());
        changes->take();

        QVERIFY(QDir(dir.path()).rename("assets/old", "assets/new"));
        QVERIFY(!changes->take().contentKnown);
        putFile(dir.filePath("assets/new/cover.png"), "png 2");
        const FolderChanges::Seen seen = changes->take();
        QVERIFY(seen.contentKnown);
        // An exact set, so a report under the old name, assets/old/cover.png, would fail here.
        QCOMPARE(seen.files, QSet<QString> { "assets/new/cover.png" });
    }

    void aLookNotUsedLeavesTheNextUnknown()
    {
        QTemporaryDir dir;
        writeFolder(dir.path());
        const std::shared_ptr<FolderChanges> changes = FolderChanges::watch(dir.path());
        changes->take();
        putFile(dir.filePath("manifest.json"), "{\"lost\": true}");
        QVERIFY(changes->take().files.contains("manifest.json"));
        // The take above has already handed out the manifest change, so a later one would not
        // repeat it. Forgetting that look makes the next answer like a first one, and the change
        // is not silently lost.
        changes->forgetLastLook();
        const FolderChanges::Seen seen = changes->take();
        QVERIFY(!seen.contentKnown);
        QVERIFY(seen.historyChanged);
    }

    void foldersWatchedTogetherHearOnlyTheirOwn()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        writeFolder(first.path());
        writeFolder(second.path());
        const std::shared_ptr<FolderChanges> a = FolderChanges::watch(first.path());
        std::shared_ptr<FolderChanges> b = FolderChanges::watch(second.path());
        // Both first looks are taken before anything is written, so the later answers speak only
        // of the changes below.
        a->take();
        b->take();

        putFile(second.filePath("manifest.json"), "{\"b\": 1}");
        QVERIFY(nothingChanged(a->take()));
        putFile(first.filePath("manifest.json"), "{\"a\": 1}");
        // The second folder's watch ends while an event of the first waits: it still arrives.
        b.reset();
        const FolderChanges::Seen seen = a->take();
        QVERIFY(seen.contentKnown);
        QCOMPARE(seen.files, QSet<QString> { "manifest.json" });
    }
};

MORVANE_TEST(TestFolderChanges)
#include "tst_folder_changes.moc"
