#include "core/io/atomic_file.h"
#include "features/project/infrastructure/project_file_write_behind.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace morvane;

class TestProjectFileWriteBehind : public QObject
{
    Q_OBJECT

private slots:
    // Pieces handed from another thread while the file is still being begun are all in it, at
    // their places, once it is finished; the file itself changes only at the commit.
    void writesEveryPieceHandedBeforeItFinishes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Книга.mrv");
        QVERIFY(test::writeFileBytes(path, "old"));
        ProjectFileWriteBehind behind(path);
        QByteArray expected(20, 'h');
        std::thread maker([&] {
            for (int piece = 0; piece < 40; ++piece)
                behind.write(20 + piece * 1000, QByteArray(1000, char('a' + piece % 26)));
        });
        for (int piece = 0; piece < 40; ++piece)
            expected += QByteArray(1000, char('a' + piece % 26));
        maker.join();
        AtomicFileWriting *file = behind.finish();
        QVERIFY(file);
        QCOMPARE(test::readFileBytes(path), QByteArray("old"));
        file->writeAt(0, QByteArray(20, 'h'));
        file->commit(expected.size());
        QCOMPARE(test::readFileBytes(path), expected);
    }

    // Where the file's folder is gone, nothing is begun (and no folder made): the packing then
    // says why the file cannot be written.
    void beginsNothingWhereTheFolderIsGone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stick/book.mrv");
        ProjectFileWriteBehind behind(path);
        behind.write(20, "piece");
        QCOMPARE(behind.finish(), nullptr);
        QVERIFY(!QDir(dir.filePath("stick")).exists());
    }
};

MORVANE_TEST(TestProjectFileWriteBehind)
#include "tst_project_file_write_behind.moc"
