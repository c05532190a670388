/*
 * Checks how the state of the workspace's side panel is turned into JSON and back, clamped on
 * restore, and kept in ui/panel.json under a working folder. The table-driven tests call the
 * static write, read and clamping functions directly, with no disk involved; Qt Test runs each of
 * them once per row of its _data slot. The last three tests go through a store made for a
 * temporary folder and wait on its load and save with resultOf. Each makes its own folder, so no
 * state passes from one test to another.
 */
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "support/file_bytes.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using test::resultOf;

using OptionalState = std::optional<WorkspacePanelState>;
// Makes the optional state known to Qt's meta-type system, through which addColumn and QFETCH
// store and fetch table cells.
Q_DECLARE_METATYPE(OptionalState)

class TestWorkspacePanelStore : public QObject
{
    Q_OBJECT

private slots:
    void writtenForm_data()
    {
        QTest::addColumn<WorkspacePanelState>("state");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("everything") << WorkspacePanelState(380, QString("notes"), 320.5, true)
                                    << QByteArray("{\"schemaVersion\":1,\"width\":380.0,\"section\":"
                                                  "\"notes\",\"navigationWidth\":320.5,"
                                                  "\"structureOpen\":true}");
        // An absent optional leaves its key out altogether; it is not written as null.
        QTest::newRow("no section, no navigation width")
            << WorkspacePanelState(412.25, std::nullopt, std::nullopt, false)
            << QByteArray(
                   "{\"schemaVersion\":1,\"width\":412.25,\"structureOpen\":false}");
    }
    // The bytes are compared exactly, so key order, spacing and the decimal in 380.0 are all part
    // of the format. Reading the same bytes back must give an equal state.
    void writtenForm()
    {
        QFETCH(WorkspacePanelState, state);
        QFETCH(QByteArray, bytes);
        QCOMPARE(WorkspacePanelStore::write(state), bytes);
        QCOMPARE(WorkspacePanelStore::read(bytes), OptionalState(state));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptionalState>("state");
        QTest::newRow("an integer width")
            << QByteArray("{\"width\":380}")
            << OptionalState(WorkspacePanelState(380.0, std::nullopt, std::nullopt, true));
        // Width is the one required field: if it is text or missing, the whole state reads as
        // none, even with a valid section beside it.
        QTest::newRow("width as text") << QByteArray("{\"width\":\"380\",\"section\":\"notes\"}")
                                       << OptionalState();
        QTest::newRow("no width") << QByteArray("{\"schemaVersion\":1}") << OptionalState();
        // Optional fields of the wrong type are dropped one by one and the width survives. A
        // structureOpen that is not a boolean counts as true, the same as when it is missing.
        QTest::newRow("fields of other types")
            << QByteArray("{\"width\":350.5,\"section\":7,\"navigationWidth\":\"x\","
                          "\"structureOpen\":\"нет\"}")
            << OptionalState(WorkspacePanelState(350.5, std::nullopt, std::nullopt, true));
        QTest::newRow("an integer navigation width")
            << QByteArray("{\"width\":300.0,\"navigationWidth\":100,\"structureOpen\":false}")
            << OptionalState(WorkspacePanelState(300.0, std::nullopt, 100.0, false));
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptionalState, state);
        QCOMPARE(WorkspacePanelStore::read(bytes), state);
    }

    void notAnObjectIsADamagedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"width\":");
        QTest::newRow("an array") << QByteArray("[380]");
    }
    // Valid JSON is not enough: the top level must be an object. Otherwise read throws, unlike an
    // object without a usable width, which gives an empty result.
    void notAnObjectIsADamagedFile()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(ProjectFileUnreadable, WorkspacePanelStore::read(bytes));
    }

    void restoreClamps_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("navigation");
        // The two widths have separate limits, 300 to 600 for the panel and 250 to 440 for the
        // navigation, so a stored 1000 becomes 600 and 440.
        QTest::newRow("too wide") << 1000.0 << 600.0 << 440.0;
        QTest::newRow("too narrow") << 100.0 << 300.0 << 250.0;
        QTest::newRow("inside") << 380.0 << 380.0 << 380.0;
    }
    void restoreClamps()
    {
        QFETCH(double, stored);
        QFETCH(double, width);
        QFETCH(double, navigation);
        QCOMPARE(WorkspacePanelState::restoredWidth(stored), width);
        QCOMPARE(WorkspacePanelState::restoredNavigationWidth(stored), navigation);
    }

    void savedAndLoadedInTheWorkingFolder()
    {
        QTemporaryDir folder;
        // An empty folder path yields no store at all, so callers must check for null.
        QCOMPARE(createWorkspacePanelStore(QString()), nullptr);
        const WorkspacePanelState state(420, QString("history"), 300, false);
        {
            // The first store goes out of scope before the second is made, so the state loaded
            // later has to come from the file. Loading before anything was saved gives none, not
            // an error.
            auto store = createWorkspacePanelStore(folder.path());
            QCOMPARE(resultOf(store->load()), OptionalState());
            resultOf(store->save(state));
        }
        QCOMPARE(test::readFileBytes(folder.filePath("ui/panel.json")),
                 WorkspacePanelStore::write(state));
        auto reopened = createWorkspacePanelStore(folder.path());
        QCOMPARE(resultOf(reopened->load()), OptionalState(state));
    }

    // Where read would throw on such bytes, load gives none and keeps the damaged content, byte
    // for byte, in panel.json.bak.
    void aDamagedFileIsSetAsideAndReadsAsNone()
    {
        QTemporaryDir folder;
        QVERIFY(test::writeFileBytes(folder.filePath("ui/panel.json"), "{oops"));
        auto store = createWorkspacePanelStore(folder.path());
        QCOMPARE(resultOf(store->load()), OptionalState());
        QCOMPARE(test::readFileBytes(folder.filePath("ui/panel.json.bak")), QByteArray("{oops"));
    }

    void aFailedWriteIsLetGo()
    {
        QTemporaryDir folder;
        // A plain file named ui takes the folder's place, so ui/panel.json cannot be created.
        // Nothing is compared afterwards: the test is that load and save still come to an end.
        QVERIFY(test::writeFileBytes(folder.filePath("ui"), "a file where the folder should be"));
        auto store = createWorkspacePanelStore(folder.path());
        resultOf(store->load());
        resultOf(store->save(WorkspacePanelState(380, std::nullopt, std::nullopt, true)));
    }
};

MORVANE_TEST(TestWorkspacePanelStore)
#include "tst_workspace_panel_store.moc"
