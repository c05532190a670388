// Working folders kept after a failed save, found again for their book: the mark names the book,
// only that book's kept folders are offered (never the folder it is open in now), the newest
// first, and letting one go removes it with its marks.
#include "core/model/document_json_codec.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/infrastructure/kept_working_folders.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

MorvaneDocument chapter(const QString &id, const QString &text)
{
    return MorvaneDocument(
        id, "Глава " + id, { MorvaneBlock::plain(id + "-b1", MorvaneBlockType::paragraph, text) });
}

// A folder in `temp` with the unsaved mark naming `book` (empty: a mark that names nothing), its
// mark last written `age` seconds ago.
QString keptFolder(const QString &temp, const QString &name, const QString &book, int age)
{
    const QString folder = QDir(temp).filePath(name);
    QDir().mkpath(folder);
    QFile mark(folder + ".unsaved");
    mark.open(QIODevice::WriteOnly);
    if (!book.isEmpty())
        mark.write(book.toUtf8() + '\n');
    // Written out first: the close would otherwise stamp the mark with the time of closing.
    mark.flush();
    mark.setFileTime(
        QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime);
    return folder;
}

QStringList foldersOf(const QList<KeptWorkingFolder> &kept)
{
    QStringList folders;
    for (const KeptWorkingFolder &folder : kept)
        folders.append(QFileInfo(folder.folder).fileName());
    return folders;
}

} // namespace

class TestKeptWorkingFolders : public QObject
{
    Q_OBJECT

private slots:
    // The mark left by a failed packing names the file it failed to reach; the next packing
    // that succeeds takes the mark away.
    void aFailedPackingNamesItsBook()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        // A book of its own, so that no folder left by another run is taken for one of its.
        const QString book
            = QDir(QDir::tempPath()).filePath(QFileInfo(folder).fileName() + "-Сад.mrv");
        ProjectWriteQueue &queue = ProjectWriteQueue::of(folder);
        QVERIFY(!test::failureOf(queue.enqueuePacking(book, []() -> QFuture<void> {
            throw ProjectSaveException(QStringLiteral("Диск переполнен."));
        })).isEmpty());
        QVERIFY(WorkingFolderMarks::isUnsaved(folder));
        QCOMPARE(WorkingFolderMarks::unsavedProjectFile(folder), book);
        QCOMPARE(foldersOf(KeptWorkingFolders::of(book, QString())),
            QStringList { QFileInfo(folder).fileName() });

        QCOMPARE(
            test::failureOf(queue.enqueuePacking(book, [] { return QtFuture::makeReadyFuture(); })),
            QString());
        QVERIFY(!WorkingFolderMarks::isUnsaved(folder));
        QVERIFY(KeptWorkingFolders::of(book, QString()).isEmpty());
        ProjectWorkspace::removeFolder(folder);
    }

    void onlyTheBooksOwnKeptFoldersAreFound()
    {
        QTemporaryDir temp;
        QVERIFY(QDir(temp.path()).mkpath("книги"));
        const QString book = QDir(temp.path()).filePath("книги/Сад.mrv");
        QFile(book).open(QIODevice::WriteOnly);
        const QString other = QDir(temp.path()).filePath("книги/Лес.mrv");
        keptFolder(temp.path(), "morvane-open-older", book, 3600);
        keptFolder(temp.path(), "morvane-open-newer", book, 60);
        // The same file reached by another path is the same book.
        keptFolder(temp.path(), "morvane-open-roundabout",
            QDir(temp.path()).filePath("книги/../книги/Сад.mrv"), 1800);
        keptFolder(temp.path(), "morvane-open-other", other, 10);
        keptFolder(temp.path(), "morvane-open-unnamed", QString(), 10);
        const QString open = keptFolder(temp.path(), "morvane-open-now", book, 0);
        QDir(keptFolder(temp.path(), "morvane-open-gone", book, 5)).removeRecursively();
        keptFolder(temp.path(), "elsewhere-kept", book, 5);

        QCOMPARE(foldersOf(KeptWorkingFolders::of(book, open, temp.path())),
            (QStringList {
                "morvane-open-newer", "morvane-open-roundabout", "morvane-open-older" }));
        QCOMPARE(foldersOf(KeptWorkingFolders::of(other, open, temp.path())),
            QStringList { "morvane-open-other" });
    }

    // Ids become file names: only those that can be one are read, each once, in the folder's
    // order; a folder with no chapter to read says so.
    void theChaptersOfAKeptFolder()
    {
        QTemporaryDir temp;
        const ProjectWorkspace kept(temp.path());
        kept.writeOrder({ "c2", "../c9", "c1", "c2", "c3" });
        kept.writeJson(
            ProjectWorkspace::documentPath("c1"), DocumentJsonCodec::encode(chapter("c1", "Раз")));
        kept.writeJson(
            ProjectWorkspace::documentPath("c2"), DocumentJsonCodec::encode(chapter("c2", "Два")));
        const QList<MorvaneDocument> chapters = KeptWorkingFolders::chaptersOf(temp.path());
        QCOMPARE(chapters, (QList { chapter("c2", "Два"), chapter("c1", "Раз") }));

        kept.writeOrder({ "c3" });
        try {
            KeptWorkingFolders::chaptersOf(temp.path());
            QFAIL("a folder without chapters gave some");
        } catch (const MorvaneException &error) {
            QCOMPARE(
                error.message(), QStringLiteral("В оставленной рабочей папке нет ни одной главы."));
        }
    }

    void lettingAKeptFolderGo()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        WorkingFolderMarks::setUnsaved(folder, true, QDir(QDir::tempPath()).filePath("Сад.mrv"));
        KeptWorkingFolders::discard(folder);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(folder + ".unsaved"));
        QVERIFY(!QFileInfo::exists(folder + ".owner"));
    }
};

MORVANE_TEST(TestKeptWorkingFolders)
#include "tst_kept_working_folders.moc"
