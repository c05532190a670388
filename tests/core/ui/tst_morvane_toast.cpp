// Notices: at the foot of the window, out of the pointer's way, replaced by a newer one, gone by
// themselves.
#include "support/test_registry.h"

#include "core/ui/morvane_toast.h"

#include <QLabel>
#include <QTest>

using namespace morvane;

class TestMorvaneToast : public QObject
{
    Q_OBJECT

private slots:
    void showsAtTheFootAndGoesByItself()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *toast = showMorvaneToast(&window, QStringLiteral("Не удалось сохранить"), 50);
        QVERIFY(toast);
        QCOMPARE(toast->objectName(), QStringLiteral("morvane-toast"));
        QVERIFY(toast->isVisible());
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(toast->geometry().left(), (800 - toast->width()) / 2);
        QVERIFY(toast->geometry().bottom() < 600 && toast->geometry().bottom() > 540);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("morvane-toast")));
    }

    void newerNoticeReplacesTheOlder()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        showMorvaneToast(&window, QStringLiteral("Первое"));
        showMorvaneToast(&window, QStringLiteral("Второе"));
        QTRY_COMPARE(window.findChildren<QLabel *>(QStringLiteral("morvane-toast")).size(), 1);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("morvane-toast"))->text(),
            QStringLiteral("Второе"));
        QVERIFY(!showMorvaneToast(nullptr, QStringLiteral("Никуда")));
    }

    // A toolbar floating at the same foot stays visible: the notice stands above it while it is
    // shown, whichever of the two came first, and goes back down when it hides.
    void standsAboveAToolbarAtTheFoot()
    {
        QWidget window;
        window.resize(800, 600);
        auto *canvas = new QWidget(&window);
        canvas->setGeometry(100, 0, 600, 600);
        auto *toolbar = new QWidget(canvas);
        toolbar->setGeometry(150, 520, 300, 60);
        keepMorvaneToastsClearOf(*toolbar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect toolbarInWindow(toolbar->mapTo(&window, QPoint(0, 0)), toolbar->size());

        QWidget *toast = showMorvaneToast(&window, QStringLiteral("Заменено: 3."));
        QVERIFY(!toast->geometry().intersects(toolbarInWindow));
        QVERIFY(toast->geometry().bottom() < toolbarInWindow.top());

        toolbar->hide();
        QVERIFY(toast->geometry().intersects(QRect(0, 540, 800, 60)));
        toolbar->show();
        QVERIFY(!toast->geometry().intersects(toolbarInWindow));
        toolbar->move(150, 400);
        QVERIFY(toast->geometry().bottom() > 540);
    }
};

MORVANE_TEST(TestMorvaneToast)
#include "tst_morvane_toast.moc"
