/*
 * Checks the pure function that decides, from the window's width and the open flags, which regions
 * become columns, which become overlays and what the two rails mark as selected. A table of cases
 * covers the widths around the breakpoints with a side section open, and a separate test covers
 * having no section.
 */
#include "features/workspace/domain/workspace_layout.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

// Lets the enum be stored in a QVariant, which the test table's columns and QFETCH rely on.
Q_DECLARE_METATYPE(WorkspaceLeftRegion)

class TestWorkspaceLayout : public QObject
{
    Q_OBJECT

private slots:
    void regionsFollowTheWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("structureOpen");
        QTest::addColumn<bool>("overlayOpen");
        QTest::addColumn<bool>("changesOpen");
        QTest::addColumn<bool>("hasChanges");
        QTest::addColumn<WorkspaceLeftRegion>("column");
        QTest::addColumn<WorkspaceLeftRegion>("overlay");
        QTest::addColumn<bool>("panelColumn");
        QTest::addColumn<QString>("leftRail");

        using R = WorkspaceLeftRegion;
        QTest::newRow("1039: structure and panel as overlays")
            << 1039.0 << true << true << false << true << R::none << R::structure << false
            << "structure";
        // Below 1040 the left region follows overlayOpen; structureOpen counts only from 1040 up,
        // so here the rail has no selection either.
        QTest::newRow("1039: the wide flag alone shows nothing")
            << 1039.0 << true << false << false << true << R::none << R::none << false << "";
        QTest::newRow("1040: structure column, panel still an overlay")
            << 1040.0 << true << false << false << true << R::structure << R::none << false
            << "structure";
        // The side panel needs more room than the structure: it is still an overlay at 1040 and a
        // column at 1280.
        QTest::newRow("1280: both columns")
            << 1280.0 << true << false << false << true << R::structure << R::none << true
            << "structure";
        QTest::newRow("1280: changes take the structure's place")
            << 1280.0 << true << false << true << true << R::changes << R::none << true
            << "changes";
        QTest::newRow("narrow changes overlay")
            << 900.0 << false << true << true << true << R::none << R::changes << false
            << "changes";
        // With nothing changed the column falls back to the structure, while the rail still marks
        // changes because changesOpen is set.
        QTest::newRow("no working changes: never the changes panel")
            << 1280.0 << true << false << true << false << R::structure << R::none << true
            << "changes";
    }

    void regionsFollowTheWidth()
    {
        QFETCH(double, width);
        QFETCH(bool, structureOpen);
        QFETCH(bool, overlayOpen);
        QFETCH(bool, changesOpen);
        QFETCH(bool, hasChanges);
        QFETCH(WorkspaceLeftRegion, column);
        QFETCH(WorkspaceLeftRegion, overlay);
        QFETCH(bool, panelColumn);
        QFETCH(QString, leftRail);

        const WorkspaceLayout layout = planWorkspaceLayout(
            {width, structureOpen, overlayOpen, changesOpen, hasChanges, QStringLiteral("notes")});
        QCOMPARE(layout.leftColumn, column);
        QCOMPARE(layout.leftOverlay, overlay);
        QCOMPARE(layout.sidePanelColumn, panelColumn);
        // With a section open the side panel is shown in exactly one of the two forms.
        QCOMPARE(layout.sidePanelOverlay, !panelColumn);
        // The table writes a rail without a selection as an empty string.
        QCOMPARE(layout.leftRailSelection.value_or(QString()), leftRail);
        QCOMPARE(layout.rightRailSelection, std::optional<QString>("notes"));
    }

    void withoutAnOpenSectionThereIsNoSidePanel()
    {
        // At 1400 the side panel would have its column, so only the empty section can be what
        // leaves it out.
        const WorkspaceLayout layout = planWorkspaceLayout({1400, true, false, false, true, {}});
        QVERIFY(!layout.sidePanelColumn && !layout.sidePanelOverlay);
        QCOMPARE(layout.rightRailSelection, std::nullopt);
    }
};

MORVANE_TEST(TestWorkspaceLayout)
#include "tst_workspace_layout.moc"
