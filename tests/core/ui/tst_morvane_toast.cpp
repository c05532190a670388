// Notices: at the foot of the window, out of the pointer's way, replaced by a newer one, gone by
// themselves.
#include "support/test_registry.h"

#include "core/ui/morvane_toast.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QTest>

using namespace morvane;

namespace {

// Remembers every region it was asked to paint, in its own coordinates.
class PaintedFloor : public QWidget
{
public:
    using QWidget::QWidget;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override { painted += event->region(); }
};

} // namespace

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

    // A notice raised before its window is drawn (still being built, or its thread busy laying
    // a book out) stays its whole time once it is on screen.
    void theTimeCountsFromWhenItIsFirstDrawn()
    {
        QWidget window;
        window.resize(800, 600);
        const QPointer<QWidget> toast
            = showMorvaneToast(&window, QStringLiteral("Не удалось прочитать"), 1);
        QVERIFY(toast);
        bool later = false;
        QTimer::singleShot(50, &window, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(toast);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!toast);
    }

    // A sentence of eighteen words (an import refused for what the file holds) gone after the
    // usual four seconds flashes by half read: it stays as long as it takes to read, and still
    // goes by itself; a short notice keeps the usual time.
    void aLongSentenceStaysUntilItCanBeRead()
    {
        const QString refusal = QStringLiteral("Не удалось импортировать Word: в документе больше "
                                               "100 000 абзацев и строк таблиц, а столько не "
                                               "вмещает одна глава.");
        QCOMPARE(morvaneToastReadingMs(QStringLiteral("Книга экспортирована в Word.")),
            kToastDurationMs);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPointer<QWidget> toast = showMorvaneToast(&window, refusal);
        QVERIFY(toast);
        bool later = false;
        QTimer::singleShot(kToastDurationMs + 1000, &window, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(toast && toast->isVisible());
        QTRY_VERIFY(!toast);
    }

    // The notice of work going on (a Word file being read) stays past a notice's usual time, until
    // the work ends and dismisses it; dismissing one already gone is harmless.
    void aNoticeOfWorkStaysUntilDismissed()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPointer<QWidget> toast = showMorvaneToast(
            &window, QStringLiteral("Читаем документ Word…"), kToastUntilDismissed);
        QVERIFY(toast);
        bool later = false;
        QTimer::singleShot(kToastDurationMs + 500, &window, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(toast && toast->isVisible());
        dismissMorvaneToast(toast);
        QTRY_VERIFY(!toast);
        dismissMorvaneToast(toast);
        dismissMorvaneToast(nullptr);
    }

    // The notice's shadow reaches below its box; when it goes, the text under the shadow is drawn
    // again too, or an empty card stays on the page.
    void goingRepaintsWhatItsShadowCovered()
    {
        QWidget window;
        window.resize(800, 600);
        auto *floor = new PaintedFloor(&window);
        floor->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!floor->painted.isEmpty());
        floor->painted = QRegion();
        QWidget *toast
            = showMorvaneToast(&window, QStringLiteral("Книга экспортирована в Word."), 300);
        const QRect box = toast->geometry();
        const QPoint underShadow(box.center().x(), box.bottom() + 6);
        QVERIFY(underShadow.y() < 600);
        // Showing it paints there first; what is painted after that comes from its going.
        QTRY_VERIFY(floor->painted.contains(underShadow));
        floor->painted = QRegion();
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("morvane-toast")));
        QTRY_VERIFY(floor->painted.contains(underShadow));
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
