#include "features/project/application/project_file_store.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace morvane;
using namespace morvane::test;

namespace {

// A file of lines under the header "v1"; anything else cannot be read.
struct Lines
{
    std::shared_ptr<std::atomic<int>> writes = std::make_shared<std::atomic<int>>(0);

    ProjectFileFormat<QStringList> format(const QString &relativePath = "content/lines.txt") const
    {
        return { relativePath,
            [](const QByteArray &bytes) {
                QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
                if (lines.value(0) != u"v1")
                    throw ProjectFileUnreadable(QStringLiteral("не та версия"));
                lines.removeFirst();
                return lines;
            },
            [writes = writes](const QStringList &lines) {
                ++*writes;
                return (QStringList { "v1" } + lines).join(u'\n').toUtf8() + '\n';
            } };
    }
};

QByteArray fileOf(const QStringList &lines)
{
    return (QStringList { "v1" } + lines).join(u'\n').toUtf8() + '\n';
}

QFuture<void> appended(ProjectFile<QStringList> &file, const QString &line)
{
    return file.change([line](QStringList lines) {
        lines.append(line);
        return lines;
    });
}

} // namespace

class TestProjectFileStore : public QObject
{
    Q_OBJECT

private slots:
    void missingFileStartsEmptyAndTheFirstChangeCreatesIt()
    {
        QTemporaryDir folder;
        ProjectFile<QStringList> file(folder.path(), Lines().format());
        QSignalSpy loaded(&file.store(), &ProjectFileStore::loaded);
        QVERIFY(settle(file.load()));
        QVERIFY(file.isLoaded());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(readFileBytes(file.filePath()), QByteArray("<missing>"));
        QFuture<void> written = appended(file, "кот");
        QVERIFY(settle(written));
        QCOMPARE(failureMessage(written), QString());
        QCOMPARE(readFileBytes(folder.filePath("content/lines.txt")), fileOf({ "кот" }));
    }

    // A change made while the file is read shows at once, waits for the read and is then
    // applied to what was read, never written over it.
    void changeBeforeLoadIsAppliedToWhatWasRead()
    {
        QTemporaryDir folder;
        Lines lines;
        ProjectFile<QStringList> file(folder.path(), lines.format());
        QVERIFY(writeFileBytes(file.filePath(), fileOf({ "пёс", "ёж" })));

        QFuture<void> early = appended(file, "кот");
        QCOMPARE(file.value(), QStringList({ "кот" }));
        QTest::qWait(20);
        QVERIFY(!early.isFinished());
        QCOMPARE(*lines.writes, 0);

        QFuture<void> loaded = file.load();
        QVERIFY(settle(early));
        QVERIFY(loaded.isFinished());
        QCOMPARE(file.value(), QStringList({ "пёс", "ёж", "кот" }));
        QCOMPARE(readFileBytes(file.filePath()), fileOf({ "пёс", "ёж", "кот" }));
        QCOMPARE(*lines.writes, 1);
    }

    // Changes made while a write runs go out together in the next one; the file ends with the
    // latest state, and no older state lands after it.
    void burstOfChangesLeavesTheLastState()
    {
        QTemporaryDir folder;
        Lines lines;
        ProjectFile<QStringList> file(folder.path(), lines.format());
        QVERIFY(settle(file.load()));
        QList<QFuture<void>> changes;
        QStringList expected;
        for (int i = 0; i < 50; ++i) {
            expected.append(QString::number(i));
            changes.append(appended(file, expected.last()));
        }
        QVERIFY(settle(changes.last()));
        for (const QFuture<void> &change : changes)
            QVERIFY(change.isFinished() && !change.isCanceled());
        QCOMPARE(readFileBytes(file.filePath()), fileOf(expected));
        QCOMPARE(*lines.writes, 2);
    }

    // Writes take their turn in the working folder's order, behind a packing that runs.
    void writesWaitForTheFolderWriteOrder()
    {
        QTemporaryDir folder;
        ProjectFile<QStringList> file(folder.path(), Lines().format());
        QVERIFY(settle(file.load()));
        auto packing = std::make_shared<QPromise<void>>();
        packing->start();
        ProjectWriteQueue::of(folder.path()).enqueueStarted([packing] {
            return packing->future();
        });
        QFuture<void> written = appended(file, "кот");
        QTest::qWait(30);
        QVERIFY(!written.isFinished());
        QCOMPARE(readFileBytes(file.filePath()), QByteArray("<missing>"));
        packing->finish();
        QVERIFY(settle(written));
        QCOMPARE(readFileBytes(file.filePath()), fileOf({ "кот" }));
    }

    // Waiting for the writes: at once when none runs; otherwise until the newest state, also
    // one changed while a write was held up, is on disk, and before the file was read, after
    // the read and its write.
    void whenWrittenWaitsForTheNewestState()
    {
        QTemporaryDir folder;
        ProjectFile<QStringList> file(folder.path(), Lines().format());
        appended(file, "до");
        QFuture<void> waiting = file.whenWritten();
        QVERIFY(!waiting.isFinished());
        file.load();
        QVERIFY(settle(waiting));
        QCOMPARE(readFileBytes(file.filePath()), fileOf({ "до" }));
        QVERIFY(file.whenWritten().isFinished());

        auto packing = std::make_shared<QPromise<void>>();
        packing->start();
        ProjectWriteQueue::of(folder.path()).enqueueStarted([packing] {
            return packing->future();
        });
        appended(file, "кот");
        waiting = file.whenWritten();
        appended(file, "пёс");
        QTest::qWait(30);
        QVERIFY(!waiting.isFinished());
        packing->finish();
        QVERIFY(settle(waiting));
        QCOMPARE(readFileBytes(file.filePath()), fileOf({ "до", "кот", "пёс" }));
    }

    // A damaged file is kept under the first free backup name (never over an older backup);
    // the author is told once; the store goes on empty and writes anew.
    void damagedFileIsSetAside_data()
    {
        QTest::addColumn<QStringList>("backupsBefore");
        QTest::addColumn<QString>("backup");
        QTest::newRow("first") << QStringList() << "content/lines.txt.bak";
        QTest::newRow("second") << QStringList { "content/lines.txt.bak" }
                                << "content/lines.txt.1.bak";
        QTest::newRow("third") << QStringList { "content/lines.txt.bak", "content/lines.txt.1.bak" }
                               << "content/lines.txt.2.bak";
        QTest::newRow("a free number between two is taken")
            << QStringList { "content/lines.txt.bak", "content/lines.txt.2.bak" }
            << "content/lines.txt.1.bak";
    }
    void damagedFileIsSetAside()
    {
        QFETCH(QStringList, backupsBefore);
        QFETCH(QString, backup);
        QTemporaryDir folder;
        for (const QString &older : backupsBefore)
            QVERIFY(writeFileBytes(folder.filePath(older), "older " + older.toUtf8()));
        ProjectFile<QStringList> file(folder.path(), Lines().format());
        const QByteArray damaged = "v2\nчто-то\n";
        QVERIFY(writeFileBytes(file.filePath(), damaged));

        QSignalSpy notices(&file.store(), &ProjectFileStore::setAside);
        QFuture<void> early = appended(file, "кот");
        QVERIFY(settle(file.load()));
        QVERIFY(file.isLoaded());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
            QStringLiteral("Не удалось прочитать «content/lines.txt»: файл отложен как «%1», "
                           "начат новый.")
                .arg(backup));
        QCOMPARE(readFileBytes(folder.filePath(backup)), damaged);
        for (const QString &older : backupsBefore)
            QCOMPARE(readFileBytes(folder.filePath(older)), "older " + older.toUtf8());

        QVERIFY(settle(early));
        QCOMPARE(failureMessage(early), QString());
        QVERIFY(settle(appended(file, "пёс")));
        QCOMPARE(readFileBytes(file.filePath()), fileOf({ "кот", "пёс" }));
        QVERIFY(settle(file.load()));
        QCOMPARE(notices.size(), 1);
    }

    // When even the move fails, the file stays as it was and nothing is written to it; the
    // changes live on in memory and say why they were not saved.
    void fileThatCannotBeMovedIsLeftAlone()
    {
        QTemporaryDir folder;
        // One character short of the longest name, so that no backup name fits.
        const QString name = QStringLiteral("content/") + QString(251, u'x') + ".txt";
        ProjectFile<QStringList> file(folder.path(), Lines().format(name));
        const QByteArray damaged = "испорчено\n";
        QVERIFY(writeFileBytes(file.filePath(), damaged));
        QSignalSpy notices(&file.store(), &ProjectFileStore::setAside);
        QFuture<void> early = appended(file, "кот");
        QVERIFY(settle(file.load()));
        QVERIFY(!file.isLoaded());
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.at(0).at(0).toString().startsWith(u"Не удалось прочитать «content/xxx"));

        QVERIFY(settle(early));
        QVERIFY(failureMessage(early).startsWith(u"Изменение не сохранено: файл «content/xxx"));
        QFuture<void> later = appended(file, "пёс");
        QVERIFY(settle(later));
        QVERIFY(!failureMessage(later).isEmpty());
        QCOMPARE(file.value(), QStringList({ "кот", "пёс" }));
        QCOMPARE(readFileBytes(file.filePath()), damaged);
    }

    void failedWriteFailsItsChangesAndTheNextOneWrites()
    {
        QTemporaryDir folder;
        QVERIFY(writeFileBytes(folder.filePath("content"), "a file where the folder should be"));
        ProjectFile<QStringList> file(folder.path(), Lines().format());
        QVERIFY(settle(file.load()));
        QFuture<void> failed = appended(file, "кот");
        QVERIFY(settle(failed));
        QVERIFY(failureMessage(failed).startsWith(u"Не удалось сохранить файл «lines.txt»"));
        QVERIFY(QFile::remove(folder.filePath("content")));
        QVERIFY(settle(appended(file, "пёс")));
        QCOMPARE(readFileBytes(file.filePath()), fileOf({ "кот", "пёс" }));
    }

    // Whoever waits on a store that goes away is told so; a write already queued still lands.
    void destroyedWithAWriteQueued()
    {
        QTemporaryDir folder;
        auto file = std::make_unique<ProjectFile<QStringList>>(folder.path(), Lines().format());
        QVERIFY(settle(file->load()));
        auto packing = std::make_shared<QPromise<void>>();
        packing->start();
        ProjectWriteQueue::of(folder.path()).enqueueStarted([packing] {
            return packing->future();
        });
        QFuture<void> written = appended(*file, "кот");
        QFuture<void> next = appended(*file, "пёс");
        file.reset();
        QVERIFY(next.isCanceled());
        packing->finish();
        QVERIFY(settle(ProjectWriteQueue::of(folder.path()).whenIdle()));
        QTRY_VERIFY(written.isCanceled());
        QCOMPARE(readFileBytes(folder.filePath("content/lines.txt")), fileOf({ "кот" }));
    }
};

MORVANE_TEST(TestProjectFileStore)
#include "tst_project_file_store.moc"
