/*
 * Checks the widgets around a workspace panel: the side rail with its badges, the resizable
 * surface, the overlay and the segmented control. The widget tests build their subject directly,
 * look at its geometry in exact pixels, and then press or drag it and read what came back through
 * signals or callbacks. Child widgets of the rail and the surface are found by object name, so
 * those names are part of what is tested. In the resize test the test itself plays the owner that
 * applies the requested widths.
 */
#include "core/ui/morvane_icon_button.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_segmented.h"
#include "features/workspace/presentation/workspace_overlay.h"
#include "features/workspace/presentation/workspace_panel_surface.h"
#include "features/workspace/presentation/workspace_side_rail.h"
#include "support/test_registry.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

// One section for each case the rail tests need: "search" has a count of 0 and so no badge,
// "agent" has a badge but is switched off by its last field, and "notes" has a count far above
// what a badge can spell out.
QList<WorkspacePanelSection> rightSections()
{
    return {
        { QStringLiteral("search"), icons::kBook, QStringLiteral("Поиск"), 0, true },
        { QStringLiteral("agent"), icons::kBook, QStringLiteral("Агент"), 3, false },
        { QStringLiteral("notes"), icons::kNotes, QStringLiteral("Заметки"), 2500, true },
    };
}

// Delivers the event synchronously, so its handlers have run by the time this returns. `buttons`
// is the state after the event, which is why a release passes Qt::NoButton. The global position is
// worked out anew on each call, from where the target stands at that moment.
void sendMouse(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Presses the grip, moves it by each step in turn, releases it.
void dragGrip(QWidget *grip, const QList<int> &steps)
{
    // Inside the grip, which the drag test expects to be 6 px wide and 500 px high.
    QPoint at(3, 40);
    sendMouse(grip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int step : steps) {
        // Steps are relative and add up: -10 and then -20 take x from 3 to -7 and to -27. From a
        // width of 380 the left grip is then expected to report 390 and 410.
        at.rx() += step;
        sendMouse(grip, QEvent::MouseMove, at, Qt::LeftButton);
    }
    sendMouse(grip, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data is not a test itself but fills
// the table for the slot it is named after. The tests share no widgets, so none depends on another
// having run.
class TestWorkspacePanelChrome : public QObject
{
    Q_OBJECT

private slots:
    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("negative") << -1 << QString();
        QTest::newRow("one") << 1 << QStringLiteral("1");
        // The cap lies between this row and the next: 99 is still written out, and from 100 on the
        // text stays the same however large the count.
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("2500") << 2500 << QStringLiteral("99+");
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        // The function returns an optional; no value is turned into an empty string here, which is
        // what the rows for 0 and -1 expect.
        QCOMPARE(panelBadgeText(count).value_or(QString()), text);
    }

    void railShowsSectionsBadgesAndTheActiveOne()
    {
        WorkspaceSideRail rail(rightSections(), QStringLiteral("search"), WorkspacePanelEdge::right);
        // At 40 px wide, a 34 px button leaves 3 px on either side, hence the x of 3 below.
        rail.resize(40, 400);
        QSignalSpy selected(&rail, &WorkspaceSideRail::sectionSelected);

        auto *search = rail.findChild<MorvaneIconButton *>(QStringLiteral("panel-icon-search"));
        auto *notes = rail.findChild<MorvaneIconButton *>(QStringLiteral("panel-icon-notes"));
        QVERIFY(search && notes);
        QVERIFY(search->isSelected() && !notes->isSelected());
        QCOMPARE(search->geometry(), QRect(3, 10, 34, 34));
        // "notes" is the third section, so two steps of 40 px lie above it: 10 + 80 = 90. The
        // switched-off "agent" keeps its place in between.
        QCOMPARE(notes->geometry(), QRect(3, 10 + 2 * 40, 34, 34));
        QCOMPARE(search->iconColour(), QColor(0x34, 0x78, 0xF6));
        QCOMPARE(notes->iconColour(), QColor(0x29, 0x28, 0x24));
        QCOMPARE(notes->toolTip(), QStringLiteral("Заметки"));

        // A count of 0 makes no badge widget at all, rather than a hidden one.
        QVERIFY(!rail.findChild<QWidget *>(QStringLiteral("panel-badge-search")));
        QWidget *badge = rail.findChild<QWidget *>(QStringLiteral("panel-badge-notes"));
        QVERIFY(badge);
        // Its top-right corner 3 px above and to the right of the button's.
        QCOMPARE(badge->geometry().right(), notes->geometry().right() + 3);
        QCOMPARE(badge->geometry().top(), notes->geometry().top() - 3);
        QVERIFY(badge->width() >= 15 && badge->height() == 15);
        // The accessible name carries the full count, although the badge text for 2500 is cut to
        // "99+".
        QCOMPARE(badge->accessibleName(), QStringLiteral("2500 ожидают внимания"));

        QTest::mouseClick(notes, Qt::LeftButton);
        QCOMPARE(selected.size(), 1);
        // The signal's first argument is the section's id, not its title or its position.
        QCOMPARE(selected.first().first().toString(), QStringLiteral("notes"));
    }

    void disabledSectionIgnoresPressesEvenWhenActive()
    {
        WorkspaceSideRail rail(rightSections(), QStringLiteral("agent"), WorkspacePanelEdge::right);
        QSignalSpy selected(&rail, &WorkspaceSideRail::sectionSelected);
        auto *agent = rail.findChild<MorvaneIconButton *>(QStringLiteral("panel-icon-agent"));
        QVERIFY(agent);
        QVERIFY(agent->isSelected());
        // The button stays enabled for Qt, so the click below does reach it; that nothing is
        // selected is not the effect of Qt dropping mouse events for a disabled widget.
        QVERIFY(agent->isEnabled());
        QCOMPARE(agent->toolTip(), QStringLiteral("Агент"));
        // The switched-off grey wins over the active blue, even though the button is selected.
        QCOMPARE(agent->iconColour(), QColor(0xC4, 0xC4, 0xC4));
        QTest::mouseClick(agent, Qt::LeftButton);
        QCOMPARE(selected.size(), 0);
        // Its badge still counts.
        QVERIFY(rail.findChild<QWidget *>(QStringLiteral("panel-badge-agent")));
    }

    void gripDragsWithinLimits_data()
    {
        // The edge travels through the table as an int and is cast back to WorkspacePanelEdge in
        // the test.
        QTest::addColumn<int>("edge");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("reported");
        const int left = int(WorkspacePanelEdge::left);
        const int right = int(WorkspacePanelEdge::right);
        // Starting at 380 within 300 … 600; the owner hands every reported width back.
        QTest::newRow("left grip dragged left widens") << left << QList<int> { -10, -20 }
                                                       << QList<int> { 390, 410 };
        // 380 + 300 would be 680, so the report is held at 600; in the next row 380 - 150 = 230 is
        // raised to 300.
        QTest::newRow("left grip past the maximum") << left << QList<int> { -300 } << QList<int> { 600 };
        QTest::newRow("left grip past the minimum") << left << QList<int> { 150 } << QList<int> { 300 };
        QTest::newRow("right grip dragged right widens") << right << QList<int> { 30 }
                                                         << QList<int> { 410 };
        // The first step gives 330; the second would give 280 and stops at the minimum of 300.
        QTest::newRow("right grip dragged left narrows") << right << QList<int> { -50, -50 }
                                                         << QList<int> { 330, 300 };
    }
    void gripDragsWithinLimits()
    {
        QFETCH(int, edge);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, reported);
        auto *content = new QWidget;
        WorkspacePanelSurface surface(content, 380, WorkspacePanelEdge(edge), { 300, 600 },
            QStringLiteral("panel-resize-handle"));
        surface.resize(380, 500);
        surface.show();
        QList<int> widths;
        int ended = 0;
        // The surface asks for a width and the owner grants it. The request is recorded before
        // setPanelWidth() is called, so the list keeps the order in which the widths were asked
        // for.
        connect(&surface, &WorkspacePanelSurface::widthRequested, &surface, [&](int width) {
            widths.append(width);
            surface.setPanelWidth(width);
        });
        connect(&surface, &WorkspacePanelSurface::resizeEnded, &surface, [&] { ++ended; });
        QWidget *grip = surface.findChild<QWidget *>(QStringLiteral("panel-resize-handle"));
        QVERIFY(grip);
        QCOMPARE(grip->width(), 6);
        QCOMPARE(grip->height(), 500);
        // The grip lies along the edge being dragged: x is 0 on the left, and 380 - 6 = 374 on the
        // right.
        QCOMPARE(grip->x(), WorkspacePanelEdge(edge) == WorkspacePanelEdge::left ? 0 : 380 - 6);
        QCOMPARE(grip->cursor().shape(), Qt::SplitHCursor);
        dragGrip(grip, steps);
        // One report per move, already clamped. No waiting is needed, as dragGrip() sends its
        // events synchronously.
        QCOMPARE(widths, reported);
        // The end is reported once for the whole drag, however many moves it had.
        QCOMPARE(ended, 1);
        QCOMPARE(content->width(), reported.last());
    }

    void veilTapDismissesButAPanelTapDoesNot()
    {
        QWidget screen;
        screen.resize(900, 600);
        auto *panel = new QWidget;
        // Declared after the screen, so it is destroyed first; a parent widget deletes the
        // children it still has, which must not happen to an object on the stack.
        WorkspaceOverlay overlay(panel, Qt::AlignRight, 380, { 40, 40 }, &screen);
        screen.show();
        QSignalSpy dismissed(&overlay, &WorkspaceOverlay::dismissed);
        // The 40 px margins at both sides leave 900 - 80 = 820, while the height is taken whole.
        // The panel's x below is relative to the overlay, not to the screen.
        QCOMPARE(overlay.geometry(), QRect(40, 0, 820, 600));
        QCOMPARE(panel->geometry(), QRect(820 - 380, 0, 380, 600));

        // x is 460, 20 px inside the panel, which starts at 440. The click is sent to the overlay
        // itself, so the overlay has to tell panel from veil by the position.
        QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(820 - 380 + 20, 300));
        QCOMPARE(dismissed.size(), 0);
        QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(100, 300));
        QCOMPARE(dismissed.size(), 1);

        // The overlay follows the screen's size.
        screen.resize(1000, 700);
        QCOMPARE(overlay.geometry(), QRect(40, 0, 920, 700));
    }

    void segmentsShareTheWidthAndReportPresses()
    {
        QStringList pressed;
        MorvaneSegmented segmented({
            { QStringLiteral("Все"), true, [&] { pressed << QStringLiteral("all"); } },
            { QStringLiteral("Открытые"), false, [&] { pressed << QStringLiteral("open"); } },
            { QStringLiteral("Готовые"), false, [&] { pressed << QStringLiteral("done"); } },
        });
        // Padding of 3 at each end, three segments of 100 and two gaps of 2 make 310. The segments
        // therefore start at 3, 3 + 102 = 105 and 105 + 102 = 207, and are 36 - 6 = 30 high.
        segmented.resize(3 + 3 * 100 + 2 * 2 + 3, 36);
        segmented.show();
        const QList<QWidget *> buttons = segmented.segmentButtons();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[0]->geometry(), QRect(3, 3, 100, 30));
        QCOMPARE(buttons[1]->geometry(), QRect(105, 3, 100, 30));
        QCOMPARE(buttons[2]->geometry(), QRect(207, 3, 100, 30));
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        // Comparing the whole list also shows that no other segment's callback ran and that this
        // one ran once.
        QCOMPARE(pressed, QStringList { QStringLiteral("open") });
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so its moc output is included below, after the
// class definition it needs.
MORVANE_TEST(TestWorkspacePanelChrome)
#include "tst_workspace_panel_chrome.moc"
