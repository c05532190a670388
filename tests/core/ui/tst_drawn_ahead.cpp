#include "core/ui/drawn_ahead.h"
#include "support/test_registry.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

using namespace morvane;

namespace {

class DrawnPart : public QWidget
{
public:
    using QWidget::QWidget;
    int painted = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++painted; }
};

} // namespace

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
        auto *part = new DrawnPart(&window);
        part->setGeometry(0, 0, 200, 150);
        auto *inside = new DrawnPart(part);
        inside->setGeometry(10, 10, 50, 50);
        auto *hiddenInside = new DrawnPart(part);
        hiddenInside->setGeometry(70, 10, 50, 50);
        hiddenInside->hide();
        auto *hiddenPart = new DrawnPart(&window);
        hiddenPart->setGeometry(200, 0, 100, 100);
        hiddenPart->hide();
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(part->painted > 0);
        }
        const int partBefore = part->painted;
        const int insideBefore = inside->painted;

        drawAhead(part);
        drawAhead(hiddenPart);
        QCOMPARE(part->painted, partBefore + 1);
        QCOMPARE(inside->painted, insideBefore + 1);
        QCOMPARE(hiddenInside->painted, 0);
        QCOMPARE(hiddenPart->painted, 0);
        // Nothing was marked for the screen: the next frames draw no more of it.
        QCoreApplication::processEvents();
        QCOMPARE(part->painted, partBefore + 1);
    }
};

MORVANE_TEST(TestDrawnAhead)
#include "tst_drawn_ahead.moc"
