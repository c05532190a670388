/*
 * Checks that a bookmark made from a project file's path leads back to that file, and that
 * restoring yields nothing when the bookmark is unusable. The tests work on real files in a
 * temporary folder, because the results depend on what exists on disk.
 */
#include "features/project/infrastructure/native_project_file_access.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// Only the bookmark varies; the recorded path points elsewhere, so a restored temporary path can
// only have come from the bookmark.
RecentProject withBookmark(std::optional<QString> bookmark)
{
    return RecentProject(QStringLiteral("p"), QStringLiteral("Книга"), QString(),
        QStringLiteral("/elsewhere/p.mrv"), {}, std::nullopt, std::move(bookmark));
}

} // namespace

class TestNativeProjectFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void bookmarkLeadsBackWhileTheFileExists()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("роман.mrv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A link in the path still gives the real file.
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir.path(), link));

        const NativeProjectFileAccess access;
        const std::optional<QString> bookmark
            = access.createBookmark(link + QStringLiteral("/роман.mrv"));
        // The canonical path has to be taken while the file exists, since Qt returns an empty
        // string for a missing one.
        QCOMPARE(bookmark, std::optional(QFileInfo(path).canonicalFilePath()));
        // The bookmark, not the entry's recorded path, decides where the file is.
        QCOMPARE(access.restore(withBookmark(bookmark)), bookmark);

        // The same bookmark that worked above must now give nothing, so existence is checked at
        // each restore.
        QVERIFY(QFile::remove(path));
        QCOMPARE(access.restore(withBookmark(bookmark)), std::nullopt);
        QCOMPARE(access.createBookmark(path), std::nullopt);
    }

    void nothingToRestore_data()
    {
        QTest::addColumn<std::optional<QString>>("bookmark");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional(QString());
        QTest::newRow("relative") << std::optional(QStringLiteral("роман.mrv"));
        // This path is absolute and exists, so it is refused for being a folder.
        QTest::newRow("a folder") << std::optional(QDir::tempPath());
    }

    void nothingToRestore()
    {
        QFETCH(std::optional<QString>, bookmark);
        QCOMPARE(NativeProjectFileAccess().restore(withBookmark(bookmark)), std::nullopt);
    }
};

MORVANE_TEST(TestNativeProjectFileAccess)
#include "tst_native_project_file_access.moc"
