/*
 * Checks where placeMorvaneTooltip puts a tooltip, as pure geometry: each row gives a target and a
 * pair of anchors, and the rectangle returned is compared with one worked out by hand, with no
 * widget shown.
 */
#include "core/ui/morvane_tooltip.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestMorvaneTooltip : public QObject
{
    Q_OBJECT

private slots:
    void placesBesideTheTargetAndFlipsWhenItDoesNotFit_data()
    {
        QTest::addColumn<QRect>("target");
        QTest::addColumn<int>("targetAnchor");
        QTest::addColumn<int>("tooltipAnchor");
        QTest::addColumn<QRect>("expected");
        const QRect button(400, 300, 34, 34);
        // Anchors are stored as int in the table and turned back into Qt::Alignment at the call.
        const int top = int(Qt::AlignTop | Qt::AlignHCenter);
        const int bottom = int(Qt::AlignBottom | Qt::AlignHCenter);
        const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        // 100 × 24 tooltips, 4 px from the button.
        QTest::newRow("above a toolbar button") << button << top << bottom << QRect(367, 272, 100, 24);
        QTest::newRow("inward from a right-hand rail") << button << left << right << QRect(296, 305, 100, 24);
        QTest::newRow("inward from a left-hand rail") << button << right << left << QRect(438, 305, 100, 24);
        // Above would start at 10 - 4 - 24 = -18, off the screen, so it flips to 10 + 34 + 4 = 48.
        QTest::newRow("no room above: below") << QRect(400, 10, 34, 34) << top << bottom
                                              << QRect(367, 48, 100, 24);
        QTest::newRow("no room left: right") << QRect(20, 300, 34, 34) << left << right
                                             << QRect(58, 305, 100, 24);
        // Centring gives 17 - 50 = -33, which is moved to 0; the side does not flip, and the top
        // stays 300 - 4 - 24 = 272.
        QTest::newRow("centred near the edge slides in") << QRect(0, 300, 34, 34) << top << bottom
                                                         << QRect(0, 272, 100, 24);
    }
    void placesBesideTheTargetAndFlipsWhenItDoesNotFit()
    {
        QFETCH(QRect, target);
        QFETCH(int, targetAnchor);
        QFETCH(int, tooltipAnchor);
        QFETCH(QRect, expected);
        const QRect screen(0, 0, 1280, 800);
        QCOMPARE(placeMorvaneTooltip(target, Qt::Alignment(targetAnchor),
                     Qt::Alignment(tooltipAnchor), QSize(100, 24), 4, screen),
            expected);
    }
};

MORVANE_TEST(TestMorvaneTooltip)
#include "tst_morvane_tooltip.moc"
