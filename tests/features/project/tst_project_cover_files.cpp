/*
 * Checks which files a project folder's cover code may read as a thumbnail and which it may
 * delete. Each test builds a project folder inside a temporary outer one, so that there is also a
 * place outside the project to put files that must stay unread or untouched. Reading is the looser
 * rule, open to other pictures in the folder, while removal is limited to the two cover files.
 */
#include "features/project/infrastructure/project_cover_files.h"
#include "support/image_bytes.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

QByteArray png()
{
    return test::pngBytes(4, 6, Qt::darkGreen);
}

// The parent folders are made first because QFile does not create them. A failed QVERIFY marks the
// test as failed but returns only from this helper.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestProjectCoverFiles : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailIsReadOnlyFromASafePathAndOnlyAsAPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("read");
        QTest::newRow("the stored thumbnail") << "assets/cover-thumb.png" << true;
        QTest::newRow("another picture inside") << "assets/other.png" << true;
        QTest::newRow("not a picture") << "content/order.json" << false;
        QTest::newRow("missing") << "assets/none.png" << false;
        QTest::newRow("leaves the folder") << "../outside.png" << false;
        QTest::newRow("absolute") << "/tmp/outside.png" << false;
        QTest::newRow("backslash") << "assets\\cover-thumb.png" << false;
        QTest::newRow("a folder") << "assets" << false;
    }

    void thumbnailIsReadOnlyFromASafePathAndOnlyAsAPicture()
    {
        QFETCH(QString, path);
        QFETCH(bool, read);
        QTemporaryDir outer;
        const QString root = outer.filePath("work");
        write(root + "/assets/cover-thumb.png", png());
        write(root + "/assets/other.png", png());
        write(root + "/content/order.json", "{}\n");
        // A real picture waits at the target of "../outside.png", so that row is refused for its
        // path and not because the file is missing or unreadable.
        write(outer.filePath("outside.png"), png());

        const auto bytes = readCoverThumbnail(root, path);
        QCOMPARE(bytes.has_value(), read);
        if (read)
            QVERIFY(!QImage::fromData(*bytes).isNull());
    }

    void aLinkOutOfTheFolderIsNotRead()
    {
        QTemporaryDir outer;
        const QString root = outer.filePath("work");
        write(outer.filePath("secret.png"), png());
        QDir().mkpath(root + "/assets");
        // The path lies inside the folder and leads to a valid picture; only following the link
        // shows that the file itself is elsewhere.
        QVERIFY(QFile::link(outer.filePath("secret.png"), root + "/assets/cover-thumb.png"));
        QCOMPARE(readCoverThumbnail(root, "assets/cover-thumb.png"), std::nullopt);
    }

    void onlyTheProjectsOwnCoverFilesAreRemoved_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("removedFile");
        QTest::newRow("cover") << "assets/cover.png" << "work/assets/cover.png";
        QTest::newRow("thumbnail") << "assets/cover-thumb.png" << "work/assets/cover-thumb.png";
        // An empty second column means that nothing is removed, since no file in the list has an
        // empty name.
        QTest::newRow("the manifest") << "manifest.json" << "";
        QTest::newRow("a chapter") << "content/documents/c1.json" << "";
        QTest::newRow("outside the folder") << "../keep.png" << "";
        // Leads to the same file as the first row but is spelled differently, and the file is
        // kept.
        QTest::newRow("dot segments to a cover") << "assets/../assets/cover.png" << "";
    }

    void onlyTheProjectsOwnCoverFilesAreRemoved()
    {
        QFETCH(QString, path);
        QFETCH(QString, removedFile);
        QTemporaryDir outer;
        const QStringList files{"work/assets/cover.png", "work/assets/cover-thumb.png",
                                "work/manifest.json", "work/content/documents/c1.json",
                                "keep.png"};
        for (const QString &file : files)
            write(outer.filePath(file), png());

        removeOwnCoverFile(outer.filePath("work"), path);
        // All files are checked, so a removal that takes a neighbour along with the right file
        // fails too.
        for (const QString &file : files)
            QCOMPARE(QFileInfo::exists(outer.filePath(file)), file != removedFile);
    }
};

MORVANE_TEST(TestProjectCoverFiles)
#include "tst_project_cover_files.moc"
