#include "core/ui/frame_drawn.h"
#include "support/test_registry.h"

#include <QPaintEvent>
#include <QTest>
#include <QTimer>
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

// Counts the turns of the event loop: a timer of no interval times out once in each.
struct TurnCount
{
    TurnCount()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] { ++turns; });
        tick.start(0);
    }
    QTimer tick;
    int turns = 0;
};

// A widget that notes the turn it was painted in.
class TurnNotingWidget : public QWidget
{
public:
    explicit TurnNotingWidget(const TurnCount &count)
        : m_count(count)
    { }
    int paintedInTurn = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (paintedInTurn < 0)
            paintedInTurn = m_count.turns;
    }

private:
    const TurnCount &m_count;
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

    // Work that waits on a window's first frame must not lengthen the turn that drew it: the wait
    // ends after the paint, in a later turn.
    void theWaitForAPaintEndsInALaterTurn()
    {
        TurnCount count;
        TurnNotingWidget window(count);
        window.resize(200, 100);
        int endedInTurn = -1;
        const QFuture<void> painted = turnAfterNextPaint(&window, std::chrono::hours(1))
                                          .andThen([&] { endedInTurn = count.turns; });
        window.show();
        QTRY_VERIFY(painted.isFinished());
        QVERIFY(!painted.isCanceled());
        QVERIFY(window.paintedInTurn >= 0);
        QVERIFY2(endedInTurn > window.paintedInTurn,
            qPrintable(QStringLiteral("painted in turn %1, the wait ended in turn %2")
                    .arg(window.paintedInTurn)
                    .arg(endedInTurn)));
    }

    // A platform that never draws the widget holds the work back only as long as asked.
    void anUnpaintedWidgetEndsTheWaitAfterThePatience()
    {
        CountingWidget hidden;
        const QFuture<void> painted = turnAfterNextPaint(&hidden, std::chrono::milliseconds(1));
        QTRY_VERIFY(painted.isFinished());
        QVERIFY(!painted.isCanceled());
        QCOMPARE(hidden.painted, 0);

        auto *gone = new CountingWidget;
        bool ran = false;
        const QFuture<void> never
            = turnAfterNextPaint(gone, std::chrono::milliseconds(1)).andThen([&] { ran = true; });
        delete gone;
        QTRY_VERIFY(never.isFinished());
        QVERIFY(never.isCanceled());
        QVERIFY(!ran);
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
