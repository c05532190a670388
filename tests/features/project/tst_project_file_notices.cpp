/*
 * Checks that a project file which cannot be read is announced to the author inside the window.
 * The decoder throws ProjectFileUnreadable during the load, the store sets the file aside under a
 * .bak name, and showProjectFileNotices turns the store's message into a toast label.
 */
#include "features/project/application/project_file_store.h"
#include "features/project/presentation/project_file_notices.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace morvane;
using namespace morvane::test;

class TestProjectFileNotices : public QObject
{
    Q_OBJECT

private slots:
    void damagedFileIsAnnouncedOverTheWindow()
    {
        QTemporaryDir folder;
        QVERIFY(writeFileBytes(folder.filePath("content/notes.json"), "не JSON"));
        ProjectFile<QByteArray> file(folder.path(),
            { "content/notes.json",
                [](const QByteArray &) -> QByteArray { throw ProjectFileUnreadable("плохо"); },
                [](const QByteArray &bytes) { return bytes; } });
        QWidget window;
        window.resize(800, 600);
        window.show();
        // Must come before the load, because the store reports the damage while loading and a
        // later listener would miss it.
        showProjectFileNotices(file.store(), &window);
        QVERIFY(settle(file.load()));
        // The label may appear only after the load has settled, so the check is repeated while
        // events run.
        QTRY_VERIFY(window.findChild<QLabel *>(QStringLiteral("morvane-toast")));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("morvane-toast"))->text(),
            QStringLiteral("Не удалось прочитать «content/notes.json»: файл отложен как "
                           "«content/notes.json.bak», начат новый."));
    }
};

MORVANE_TEST(TestProjectFileNotices)
#include "tst_project_file_notices.moc"
