// Working folders kept after a failed save, found again for their book: a folder belongs to the
// book whose project id its manifest records, wherever that book's file lies now; only that
// book's kept folders are offered (never the folder it is open in now, nor one another running
// program uses), the newest first, and letting one go removes it with its marks.
#include "core/base/process_liveness.h"
#include "core/model/document_json_codec.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/infrastructure/kept_working_folders.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "support/dead_process.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace morvane;

namespace {

MorvaneDocument chapter(const QString &id, const QString &text)
{
    return MorvaneDocument(
        id, "Глава " + id, { MorvaneBlock::plain(id + "-b1", MorvaneBlockType::paragraph, text) });
}

struct KeptFolderSpec
{
    QString name;
    // The project file the mark names (empty: a mark that names nothing).
    QString markedBook;
    // The manifest: the projectId it records (none: a manifest without one), or its raw text.
    std::optional<QString> projectId;
    int age = 0; // seconds since its mark was last written
    std::optional<qint64> owner = std::nullopt;
    QByteArray rawManifest = {};
};

// A folder in `temp` kept after a failed save as `spec` says.
QString keptFolder(const QString &temp, const KeptFolderSpec &spec)
{
    const QString folder = QDir(temp).filePath(spec.name);
    QDir().mkpath(folder);
    QFile manifest(folder + "/manifest.json");
    manifest.open(QIODevice::WriteOnly);
    if (!spec.rawManifest.isEmpty())
        manifest.write(spec.rawManifest);
    else if (spec.projectId)
        manifest.write(
            R"({"format": "morvane-project", "projectId": ")" + spec.projectId->toUtf8() + "\"}\n");
    else
        manifest.write(R"({"format": "morvane-project"})");
    manifest.close();
    if (spec.owner) {
        QFile owner(folder + ".owner");
        owner.open(QIODevice::WriteOnly);
        owner.write(QByteArray::number(*spec.owner) + '\n');
    }
    QFile mark(folder + ".unsaved");
    mark.open(QIODevice::WriteOnly);
    if (!spec.markedBook.isEmpty())
        mark.write(spec.markedBook.toUtf8() + '\n');
    // Written out first: the close would otherwise stamp the mark with the time of closing.
    mark.flush();
    mark.setFileTime(
        QDateTime::currentDateTimeUtc().addSecs(-spec.age), QFileDevice::FileModificationTime);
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
    void aFailedPackingMarksItsFolder()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        // A book of its own, so that no folder left by another run is taken for one of its.
        const QString book
            = QDir(QDir::tempPath()).filePath(QFileInfo(folder).fileName() + "-Сад.mrv");
        const QString id = QFileInfo(folder).fileName();
        ProjectWorkspace(folder).writeJson(
            "manifest.json", Json { { "projectId", id.toStdString() } });
        ProjectWriteQueue &queue = ProjectWriteQueue::of(folder);
        QVERIFY(!test::failureOf(queue.enqueuePacking(book, []() -> QFuture<void> {
            throw ProjectSaveException(QStringLiteral("Диск переполнен."));
        })).isEmpty());
        QVERIFY(WorkingFolderMarks::isUnsaved(folder));
        QCOMPARE(WorkingFolderMarks::unsavedProjectFile(folder), book);
        QCOMPARE(foldersOf(KeptWorkingFolders::of(id, QString())),
            QStringList { QFileInfo(folder).fileName() });

        QCOMPARE(
            test::failureOf(queue.enqueuePacking(book, [] { return QtFuture::makeReadyFuture(); })),
            QString());
        QVERIFY(!WorkingFolderMarks::isUnsaved(folder));
        QVERIFY(KeptWorkingFolders::of(id, QString()).isEmpty());
        ProjectWorkspace::removeFolder(folder);
    }

    // The book is told by the id its kept folder's manifest records, never by the path its mark
    // names: a moved book finds its text, a book saved since at the old path finds none.
    void aKeptFolderBelongsToTheBookItsManifestNames()
    {
        QTemporaryDir temp;
        QVERIFY(QDir(temp.path()).mkpath("книги"));
        const QString book = QDir(temp.path()).filePath("книги/Сад.mrv");
        const QString before = QDir(temp.path()).filePath("старое/Сад.mrv");
        const QString sad = "p-sad", les = "p-les";
        const QList<KeptFolderSpec> folders = {
            { "morvane-open-older", book, sad, 3600 },
            { "morvane-open-newer", book, sad, 60 },
            { "morvane-open-moved", before, sad, 1800 },
            { "morvane-open-unnamed", QString(), sad, 900 },
            { "morvane-open-earlier-run", book, sad, 600, test::endedProcessId() },
            { "morvane-open-this-run", book, sad, 300, currentProcessId() },
            // Another running program has a copy of the book open there.
            { "morvane-open-in-use", book, sad, 30, qint64(::getppid()) },
            { "morvane-open-other-book-here", book, les, 10 },
            { "morvane-open-no-id", book, std::nullopt, 10 },
            { "morvane-open-empty-id", book, QString(), 10 },
            { "morvane-open-garbage", book, std::nullopt, 10, std::nullopt, "{не json" },
            { "morvane-open-now", book, sad, 0 },
            { "elsewhere-kept", book, sad, 5 },
        };
        for (const KeptFolderSpec &spec : folders)
            keptFolder(temp.path(), spec);
        QDir(keptFolder(temp.path(), { "morvane-open-gone", book, sad, 5 })).removeRecursively();
        const QString open = QDir(temp.path()).filePath("morvane-open-now");

        QCOMPARE(foldersOf(KeptWorkingFolders::of(sad, open, temp.path())),
            (QStringList { "morvane-open-newer", "morvane-open-this-run",
                "morvane-open-earlier-run", "morvane-open-unnamed", "morvane-open-moved",
                "morvane-open-older" }));
        QCOMPARE(foldersOf(KeptWorkingFolders::of(les, open, temp.path())),
            QStringList { "morvane-open-other-book-here" });
        // A book whose own id cannot be confirmed is offered nothing, not even what has none.
        QCOMPARE(foldersOf(KeptWorkingFolders::of(QString(), open, temp.path())), QStringList());
        for (const char *name : { "morvane-open-no-id", "morvane-open-garbage" })
            QVERIFY(WorkingFolderMarks::isUnsaved(QDir(temp.path()).filePath(name)));
    }

    // Opening reads the book's id from its own working folder: a session's id that stands in for
    // a missing one proves nothing.
    void theOpenBookIsToldByItsOwnManifest()
    {
        const QString open = ProjectWorkspace::createOpenFolder();
        const QString kept = ProjectWorkspace::createOpenFolder();
        const QString id = QFileInfo(open).fileName();
        ProjectWorkspace(kept).writeJson(
            "manifest.json", Json { { "projectId", id.toStdString() } });
        WorkingFolderMarks::setUnsaved(kept, true, QDir(QDir::tempPath()).filePath("Сад.mrv"));

        QCOMPARE(foldersOf(test::resultOf(KeptWorkingFolders::find(open))), QStringList());
        ProjectWorkspace(open).writeJson(
            "manifest.json", Json { { "projectId", id.toStdString() } });
        QCOMPARE(foldersOf(test::resultOf(KeptWorkingFolders::find(open))),
            QStringList { QFileInfo(kept).fileName() });
        ProjectWorkspace::removeFolder(open);
        KeptWorkingFolders::discard(kept);
    }

    // Ids become file names: only those that can be one are read, each once, in the folder's
    // order; a folder with no chapter's file says so.
    void theChaptersOfAKeptFolder()
    {
        QTemporaryDir temp;
        const ProjectWorkspace kept(temp.path());
        kept.writeOrder({ "c2", "../c9", "c1", "c2", "c3" });
        kept.writeJson(
            ProjectWorkspace::documentPath("c1"), DocumentJsonCodec::encode(chapter("c1", "Раз")));
        kept.writeJson(
            ProjectWorkspace::documentPath("c2"), DocumentJsonCodec::encode(chapter("c2", "Два")));
        QVERIFY(
            test::writeFileBytes(kept.absolutePath(ProjectWorkspace::documentPath("c4")), "[]"));
        kept.writeOrder({ "c2", "../c9", "c1", "c2", "c3", "c4" });
        const auto bytesOf = [&kept](const char *id) {
            return std::optional(
                test::readFileBytes(kept.absolutePath(ProjectWorkspace::documentPath(id))));
        };
        // Each as its file lies, one that is no chapter too; one without a file keeps its place.
        const QList<StoredChapterFile> chapters = KeptWorkingFolders::chaptersOf(temp.path());
        QCOMPARE(chapters,
            (QList<StoredChapterFile> { { "c2", bytesOf("c2") }, { "c1", bytesOf("c1") },
                { "c3", std::nullopt }, { "c4", QByteArray("[]") } }));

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
