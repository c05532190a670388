/*
 * Checks which leftover working folders a cleanup may delete, and that a folder's owner mark lives
 * and dies with the folder. The mark is a sibling file named after the folder plus ".owner",
 * holding a process id as text. The first test lays out one folder per case in a temporary
 * directory and runs the cleanup once over them; the second follows a real folder from creation to
 * removal.
 */
#include "core/base/process_liveness.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "support/dead_process.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// A working folder in `temp` with a chapter in it, marked as owned by `owner` (none: no mark).
QString folderOf(const QString &temp, const QString &name, std::optional<qint64> owner)
{
    const QString folder = QDir(temp).filePath(name);
    QDir().mkpath(folder + "/content");
    QFile chapter(folder + "/content/chapter.json");
    chapter.open(QIODevice::WriteOnly);
    chapter.write("{}\n");
    if (owner) {
        QFile mark(folder + ".owner");
        mark.open(QIODevice::WriteOnly);
        mark.write(QByteArray::number(*owner) + '\n');
    }
    return folder;
}

} // namespace

class TestWorkingFolderMarks : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheFoldersOfEndedRunsGo()
    {
        QTemporaryDir temp;
        const qint64 ended = test::endedProcessId();
        const QString abandoned = folderOf(temp.path(), "morvane-open-a", ended);
        const QString ours = folderOf(temp.path(), "morvane-open-b", currentProcessId());
        const QString unsaved = folderOf(temp.path(), "morvane-open-c", ended);
        WorkingFolderMarks::setUnsaved(unsaved, true);
        const QString unmarked = folderOf(temp.path(), "morvane-open-d", std::nullopt);
        const QString foreign = folderOf(temp.path(), "other-e", ended);

        // Five folders, one removal: "a" has an ended owner and goes. "b" belongs to this running
        // process, "c" is flagged unsaved although its owner has ended, "d" has no mark to judge
        // by, and "e" has an ended owner but lacks the "morvane-open-" prefix.
        QCOMPARE(WorkingFolderMarks::removeAbandoned(temp.path()), 1);
        QVERIFY(!QDir(abandoned).exists());
        QVERIFY(!QFile::exists(abandoned + ".owner"));
        for (const QString &kept : {ours, unsaved, unmarked, foreign})
            QVERIFY2(QDir(kept).exists(), qPrintable(kept));
        QVERIFY(WorkingFolderMarks::isUnsaved(unsaved));
    }

    void aNewWorkingFolderIsMarkedAndItsMarkGoesWithIt()
    {
        const QString folder = ProjectWorkspace::createOpenFolder();
        QFile owner(folder + ".owner");
        QVERIFY(owner.open(QIODevice::ReadOnly));
        QCOMPARE(owner.readAll().trimmed().toLongLong(), currentProcessId());
        // Close the mark before removing the folder: on Windows an open file cannot be deleted.
        owner.close();
        ProjectWorkspace::removeFolder(folder);
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!QFile::exists(folder + ".owner"));
    }
};

MORVANE_TEST(TestWorkingFolderMarks)
#include "tst_working_folder_marks.moc"
