#include "core/ui/window_surface_ahead.h"
#include "support/test_registry.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

using namespace morvane;

namespace {

// Fills the whole window, as the program's screens do: every pixel of the surface is written.
class FilledWindow : public QWidget
{
public:
    FilledWindow() { resize(1200, 900); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        QPainter(this).fillRect(event->rect(), QColor(30, 60, 90));
    }
};

// The page faults the calling thread has taken: each page of memory first written is one.
long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

const uchar *surfaceBits(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image
        ? static_cast<const QImage *>(device)->constBits()
        : nullptr;
}

} // namespace

class TestWindowSurfaceAhead : public QObject
{
    Q_OBJECT

private slots:
    // Readied while hidden, the window draws its first frame into the surface made ahead, whose
    // pages are in already: the frame takes few page faults, where it took one for every page.
    void theFirstFrameIsDrawnIntoPagesAlreadyIn_data()
    {
        QTest::addColumn<bool>("readied");
        QTest::newRow("readied ahead") << true;
        QTest::newRow("as it was") << false;
    }

    void theFirstFrameIsDrawnIntoPagesAlreadyIn()
    {
        QFETCH(bool, readied);
        FilledWindow window;
        const long pages = 1200L * 900 * 4 / 4096;
        const uchar *made = nullptr;
        if (readied) {
            bool done = false;
            readyWindowSurfaceAhead(window).andThen([&] { done = true; });
            QTRY_VERIFY(done);
            made = surfaceBits(window);
            QVERIFY(made);
            QVERIFY(!window.isVisible());
        }

        const long before = pageFaultsOfThisThread();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);
        const long taken = pageFaultsOfThisThread() - before;
        if (readied) {
            QCOMPARE(surfaceBits(window), made);
            QVERIFY2(
                taken < pages / 4, qPrintable(QStringLiteral("%1 of %2").arg(taken).arg(pages)));
        } else {
            // What the readied row is measured against: the fresh surface faults page by page.
            QVERIFY2(taken >= pages, qPrintable(QStringLiteral("%1 of %2").arg(taken).arg(pages)));
        }
        QCOMPARE(window.grab().toImage().pixelColor(600, 450), QColor(30, 60, 90));
    }

    // Shown before its surface is readied, the window has nothing more done to it and shows as
    // it would have.
    void aWindowShownMeanwhileEndsTheReadying()
    {
        FilledWindow shown;
        bool done = false;
        readyWindowSurfaceAhead(shown).andThen([&] { done = true; });
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_VERIFY(done);
        QTRY_VERIFY(shown.paints > 0);
        QCOMPARE(shown.grab().toImage().pixelColor(600, 450), QColor(30, 60, 90));
    }
};

MORVANE_TEST(TestWindowSurfaceAhead)
#include "tst_window_surface_ahead.moc"
