#include "core/ui/window_surface_ahead.h"
#include "support/test_registry.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include <cmath>
#include <optional>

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

// Asked inside an empty paint: Qt vouches for the paint device only there.
const uchar *surfaceBits(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    if (!store)
        return nullptr;
    store->beginPaint(QRegion());
    QPaintDevice *device = store->paintDevice();
    const uchar *bits = device && device->devType() == QInternal::Image
        ? static_cast<const QImage *>(device)->constBits()
        : nullptr;
    store->endPaint();
    return bits;
}

// The platforms whose hidden window has the surface it will be drawn into. A Wayland window's
// buffer is made at its first paint, at a size (its decorations) settled as it shows.
bool surfaceMadeAheadHere()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen");
}

// The surface's pages of a window of this size, at the scale the window is drawn at.
long surfacePagesOf(const QWidget &window)
{
    const qreal scale = window.devicePixelRatioF();
    return long(std::ceil(window.width() * scale) * std::ceil(window.height() * scale) * 4 / 4096);
}

} // namespace

class TestWindowSurfaceAhead : public QObject
{
    Q_OBJECT

private slots:
    // Readied while hidden, the window draws its first frame into the surface made ahead, whose
    // pages are in already: the frame takes few page faults, where it took one for every page.
    // Where the platform makes the surface only as the window shows, readying says it made
    // nothing and the window shows as it would have.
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
        const uchar *made = nullptr;
        if (readied) {
            std::optional<bool> madeAhead;
            readyWindowSurfaceAhead(window).andThen([&](bool done) { madeAhead = done; });
            QTRY_VERIFY(madeAhead.has_value());
            QCOMPARE(*madeAhead, surfaceMadeAheadHere());
            QVERIFY(!window.isVisible());
            if (*madeAhead) {
                made = surfaceBits(window);
                QVERIFY(made);
            }
        }

        const long before = pageFaultsOfThisThread();
        window.show();
        // Run on real X11 and Wayland servers as well, where the exposure waits on a server that
        // a busy machine may hold back longer than Qt's five seconds.
        QVERIFY(QTest::qWaitForWindowExposed(&window, MORVANE_PATIENT_WAIT_MS));
        QTRY_VERIFY(window.paints > 0);
        const long taken = pageFaultsOfThisThread() - before;
        const long pages = surfacePagesOf(window);
        const QString faults = QStringLiteral("%1 faults for %2 pages on %3 at %4")
                                   .arg(taken)
                                   .arg(pages)
                                   .arg(QGuiApplication::platformName())
                                   .arg(window.devicePixelRatioF());
        // Without the X server's shared memory the frame reaches the server through copies of
        // the surface that fault page by page whatever was readied: there the surface made ahead
        // is drawn into, and nothing more is promised.
        const bool sentThroughCopies = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
        if (made) {
            QCOMPARE(surfaceBits(window), made);
            if (!sentThroughCopies)
                QVERIFY2(taken < pages / 4, qPrintable(faults));
        } else if (surfaceMadeAheadHere()) {
            // What the readied row is measured against: the fresh surface faults page by page.
            QVERIFY2(taken >= pages, qPrintable(faults));
        }
        QCOMPARE(window.grab().toImage().pixelColor(600, 450), QColor(30, 60, 90));
    }

    // Shown before its surface is readied, the window has nothing more done to it and shows as
    // it would have.
    void aWindowShownMeanwhileEndsTheReadying()
    {
        FilledWindow shown;
        std::optional<bool> madeAhead;
        readyWindowSurfaceAhead(shown).andThen([&](bool done) { madeAhead = done; });
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown, MORVANE_PATIENT_WAIT_MS));
        QTRY_VERIFY(madeAhead.has_value());
        QVERIFY(!*madeAhead);
        QTRY_VERIFY(shown.paints > 0);
        QCOMPARE(shown.grab().toImage().pixelColor(600, 450), QColor(30, 60, 90));
    }
};

MORVANE_TEST(TestWindowSurfaceAhead)
#include "tst_window_surface_ahead.moc"
