/*
 * Checks that the gate calls its reveal callback once, after both the minimum time and the
 * preparation are over, and that the splash label follows its status object. The gate tests count
 * the calls and let the event loop run in between, because the minimum time ends on a timer.
 */
#include "app/morvane_splash_screen.h"
#include "app/morvane_splash_status.h"
#include "app/splash_gate.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

using namespace morvane;

class TestSplashGate : public QObject
{
    Q_OBJECT

private slots:
    void waitsForTheMinimumTimeWhenPreparationIsQuick()
    {
        int reveals = 0;
        QElapsedTimer clock;
        // Started before the gate, so the measured time covers the gate's whole wait.
        clock.start();
        SplashGate gate([&] { ++reveals; });
        gate.preparationFinished();
        QCOMPARE(reveals, 0);

        QTRY_COMPARE(reveals, 1);
        // The timer and the clock round to whole milliseconds each on its own.
        QVERIFY2(clock.elapsed() >= kMinimumSplashMilliseconds - 1,
            qPrintable(QString::number(clock.elapsed())));
        gate.preparationFinished();
        QCOMPARE(reveals, 1);
    }

    void waitsForASlowPreparation()
    {
        int reveals = 0;
        SplashGate gate([&] { ++reveals; }, 10);
        QTest::qWait(50);
        // 50 ms is well past the 10 ms minimum, yet time alone must not reveal anything.
        QCOMPARE(reveals, 0);
        QTRY_VERIFY(!gate.isMinimumTimeRunning());
        gate.preparationFinished();
        // Not retried: once the minimum time is over, preparationFinished() reveals within the
        // call.
        QCOMPARE(reveals, 1);
    }

    void splashFollowsTheStatus()
    {
        MorvaneSplashStatus status;
        MorvaneSplashScreen splash(status);
        QCOMPARE(splash.size(), QSize(kSplashWidth, kSplashHeight));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash.windowTitle(), QStringLiteral("Морвейн"));
        auto *line = splash.findChild<QLabel *>(QStringLiteral("splash-status"));
        QVERIFY(line);
        QCOMPARE(line->text(), QString());
        status.setText(QStringLiteral("Открываем «Тихий сад»"));
        QCOMPARE(line->text(), QStringLiteral("Открываем «Тихий сад»"));
        status.setText(std::nullopt);
        QCOMPARE(line->text(), QString());
    }
};

MORVANE_TEST(TestSplashGate)
#include "tst_splash_gate.moc"
