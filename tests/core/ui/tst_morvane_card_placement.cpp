// The placement rule of pop-up cards: beside the point, flipped at the far edges, 8 px clear of
// every edge.
#include "support/test_registry.h"

#include "core/ui/morvane_card_placement.h"

#include <QTest>

using namespace morvane;

class TestMorvaneCardPlacement : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the card's size, the point asked for, the area's size and the expected
    // top-left corner. In the 1000 x 700 window the 8 px margin leaves 992 and 692 as the furthest
    // right and bottom edges.
    void placement_data()
    {
        QTest::addColumn<QSize>("card");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QPoint>("expected");

        const QSize window(1000, 700);
        QTest::newRow("fits beside the point")
            << QSize(220, 120) << QPoint(100, 100) << window << QPoint(100, 100);
        // 950 + 220 = 1170 is past 992, so the card's right edge goes to the point: 950 - 220 =
        // 730.
        QTest::newRow("50 px from the right edge opens to the left")
            << QSize(220, 120) << QPoint(950, 100) << window << QPoint(730, 100);
        QTest::newRow("3 px from the top stays 8 px from the top")
            << QSize(220, 120) << QPoint(100, 3) << window << QPoint(100, 8);
        // 650 + 120 = 770 is past 692, so the card ends at the point: 650 - 120 = 530.
        QTest::newRow("near the bottom opens above")
            << QSize(220, 120) << QPoint(100, 650) << window << QPoint(100, 530);
        // 772 + 220 = 992 touches the margin exactly, which still counts as fitting; the next row
        // is one pixel further and flips to 773 - 220 = 553.
        QTest::newRow("exactly at the margin stays")
            << QSize(220, 120) << QPoint(772, 100) << window << QPoint(772, 100);
        QTest::newRow("one past the margin flips")
            << QSize(220, 120) << QPoint(773, 100) << window << QPoint(553, 100);
        // The area ends at 292 here: 150 + 220 = 370 does not fit, and flipping gives 150 - 220 =
        // -70, which is raised to 8.
        QTest::newRow("flipped past the left edge is clamped")
            << QSize(220, 120) << QPoint(150, 100) << QSize(300, 700) << QPoint(8, 100);
        QTest::newRow("bottom-right corner flips both ways")
            << QSize(220, 120) << QPoint(990, 690) << window << QPoint(770, 570);
        // When neither side has room, the left margin wins and the card runs over the right edge:
        // 8 + 400 is past 300.
        QTest::newRow("card wider than the area goes to the margin")
            << QSize(400, 120) << QPoint(50, 100) << QSize(300, 700) << QPoint(8, 100);
        QTest::newRow("card taller than the area goes to the margin")
            << QSize(220, 900) << QPoint(100, 300) << window << QPoint(100, 8);
        QTest::newRow("negative point is clamped")
            << QSize(220, 120) << QPoint(-40, -10) << window << QPoint(8, 8);
    }

    void placement()
    {
        QFETCH(QSize, card);
        QFETCH(QPoint, point);
        QFETCH(QSize, area);
        QFETCH(QPoint, expected);
        QCOMPARE(placeMorvaneCard(card, point, area), expected);
    }
};

MORVANE_TEST(TestMorvaneCardPlacement)
#include "tst_morvane_card_placement.moc"
