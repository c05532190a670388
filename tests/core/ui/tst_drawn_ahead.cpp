#include "core/ui/drawn_ahead.h"
#include "support/paint_count.h"
#include "support/test_registry.h"

#include <QTest>
#include <QWidget>

using namespace morvane;

class TestDrawnAhead : public QObject
{
    Q_OBJECT

private slots:
    // A part and what it holds are drawn, whether or not the window is on screen yet (a book
    // opened at the start is laid out behind the splash); a part hidden in its window is not,
    // and nothing waits to be drawn on screen afterwards.
    void drawsThePartAndItsChildrenOnceWithoutTheScreen_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("window on screen") << true;
        QTest::newRow("window not shown yet") << false;
    }

    void drawsThePartAndItsChildrenOnceWithoutTheScreen()
    {
        QFETCH(bool, shown);
        QWidget window;
        window.resize(300, 200);
        auto *part = new QWidget(&window);
        part->setGeometry(0, 0, 200, 150);
        auto *inside = new QWidget(part);
        inside->setGeometry(10, 10, 50, 50);
        auto *hiddenInside = new QWidget(part);
        hiddenInside->setGeometry(70, 10, 50, 50);
        hiddenInside->hide();
        auto *hiddenPart = new QWidget(&window);
        hiddenPart->setGeometry(200, 0, 100, 100);
        hiddenPart->hide();
        const test::PaintCount partPaints({ part });
        const test::PaintCount insidePaints({ inside });
        const test::PaintCount hiddenPaints({ hiddenInside, hiddenPart });
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(partPaints.paints > 0);
        }
        const int partBefore = partPaints.paints;
        const int insideBefore = insidePaints.paints;

        drawAhead(part);
        drawAhead(hiddenPart);
        QCOMPARE(partPaints.paints, partBefore + 1);
        QCOMPARE(insidePaints.paints, insideBefore + 1);
        QCOMPARE(hiddenPaints.paints, 0);
        // Nothing was marked for the screen: the next frames draw no more of it.
        QCoreApplication::processEvents();
        QCOMPARE(partPaints.paints, partBefore + 1);
    }
};

MORVANE_TEST(TestDrawnAhead)
#include "tst_drawn_ahead.moc"
