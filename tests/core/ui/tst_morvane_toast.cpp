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
};

MORVANE_TEST(TestMorvaneToast)
#include "tst_morvane_toast.moc"
