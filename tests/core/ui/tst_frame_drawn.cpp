#include "core/ui/frame_drawn.h"
#include "support/test_registry.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

using namespace morvane;

namespace {

class CountingWidget : public QWidget
{
public:
    using QWidget::QWidget;
    int painted = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++painted; }
};

} // namespace

class TestFrameDrawn : public QObject
{
    Q_OBJECT

private slots:
    // What was changed before the wait has been painted when it ends: the frame was drawn, not
    // merely a turn of the event loop gone by.
    void theChangeBeforeTheWaitIsPaintedWhenItEnds()
    {
        QWidget window;
        window.resize(200, 100);
        auto *child = new CountingWidget(&window);
        child->setGeometry(10, 10, 50, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(child->painted > 0);
        const int before = child->painted;
        child->update();
        int paintedWhenDrawn = -1;
        const QFuture<void> drawn
            = nextFrameDrawn(child).andThen([&] { paintedWhenDrawn = child->painted; });
        QTRY_VERIFY(drawn.isFinished());
        QVERIFY(!drawn.isCanceled());
        QCOMPARE(paintedWhenDrawn, before + 1);

        // Several waiting for the same frame are told together; a frame with nothing to paint
        // ends the wait as well.
        int told = 0;
        nextFrameDrawn(&window).andThen([&] { ++told; });
        nextFrameDrawn(child).andThen([&] { ++told; });
        QTRY_COMPARE(told, 2);
    }

    void aWindowNotOnScreenEndsTheWaitInTheNextTurn()
    {
        QWidget hidden;
        const QFuture<void> drawn = nextFrameDrawn(&hidden);
        QVERIFY(!drawn.isFinished());
        QTRY_VERIFY(drawn.isFinished());
        QVERIFY(!drawn.isCanceled());
    }

    void aWidgetGoneFirstCancelsTheWait()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *child = new QWidget(&window);
        bool ran = false;
        const QFuture<void> drawn = nextFrameDrawn(child).andThen([&] { ran = true; });
        delete child;
        QTRY_VERIFY(drawn.isFinished());
        QVERIFY(drawn.isCanceled());
        QVERIFY(!ran);
    }
};

MORVANE_TEST(TestFrameDrawn)
#include "tst_frame_drawn.moc"
