// The page editor's sheet: its soft shadow looks as the rings of faint ink always did, and is laid
// from pictures kept from one sheet and frame to the next instead of being inked again as paths.
#include "core/model/document_appearance.h"
#include "core/ui/morvane_theme.h"
#include "features/editor/presentation/page_chrome.h"
#include "support/test_registry.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QWidget>

#include <algorithm>

using namespace morvane;

namespace {

// The shadow as the rings were inked around a sheet: black at 5/255, four rounded rectangles 1 to
// 4 px wider than the sheet moved 2 px down, each outside the paper less 2 device pixels.
void inkRings(QPainter &painter, const QRectF &sheet)
{
    const double pixel = 1.0 / std::abs(painter.worldTransform().m11());
    const QRectF paper = sheet.adjusted(2 * pixel, 2 * pixel, -2 * pixel, -2 * pixel);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 5));
    for (int ring = 4; ring >= 1; --ring) {
        QPainterPath band;
        band.addRoundedRect(sheet.translated(0, 2).adjusted(-ring, -ring, ring, ring), ring, ring);
        band.addRect(paper);
        painter.drawPath(band);
    }
    painter.restore();
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(PageChrome::kCanvasBackground);
    return image;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}

// A device that keeps what was asked of its painter: the paths drawn, and the pictures laid.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    int paths = 0;
    QList<qint64> pictures;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    // The paper and its frame are rectangles.
    void drawRects(const QRectF *, int) override { }
    void drawRects(const QRect *, int) override { }
    void drawPath(const QPainterPath &) override { ++paths; }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++paths; }
    void drawPixmap(const QRectF &, const QPixmap &pixmap, const QRectF &) override
    {
        pictures.append(pixmap.cacheKey());
    }
    void drawImage(
        const QRectF &, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        pictures.append(image.cacheKey());
    }
    Type type() const override { return QPaintEngine::User; }
};

class RecordingDevice : public QPaintDevice
{
public:
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 1200;
        case PdmHeight:
            return 1600;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }
};

} // namespace

// A sheet drawn by a widget that lies inside its window, as the pages do.
class SheetWidget : public QWidget
{
public:
    using QWidget::QWidget;
    static constexpr QRectF kSheet { 30, 20, 200, 260 };

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        PageChrome::paintSheet(painter, kSheet, DocumentAppearance());
    }
};

class TestPageChrome : public QObject
{
    Q_OBJECT

private slots:
    void theShadowLooksAsTheRingsDid_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("sheet");
        // Sheets that lie on whole device pixels at their scale.
        QTest::newRow("as drawn") << 1.0 << QRectF(40, 30, 300, 420);
        QTest::newRow("scaled down") << 0.8 << QRectF(50, 25, 300, 400);
        QTest::newRow("scaled up") << 1.25 << QRectF(32, 24, 240, 320);
        QTest::newRow("a sheet below another") << 1.0 << QRectF(40, 478, 300, 420);
    }

    void theShadowLooksAsTheRingsDid()
    {
        QFETCH(double, scale);
        QFETCH(QRectF, sheet);
        const DocumentAppearance appearance;
        QVERIFY(appearance.showPageBoundaries());
        QImage expected = canvas(QSize(500, 1000));
        QImage drawn = expected;
        for (QImage *image : { &expected, &drawn }) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            if (image == &expected) {
                inkRings(painter, sheet);
                painter.fillRect(sheet, PageChrome::pageColour(appearance));
                painter.setPen(QPen(theme::kBorder, 1));
                painter.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
            } else {
                PageChrome::paintSheet(painter, sheet, appearance);
            }
        }
        // The frame is the theme's border either way; the shadow around it is what is compared.
        const QRect paper = QTransform::fromScale(scale, scale).mapRect(sheet).toAlignedRect();
        QImage outside = expected;
        QImage outsideDrawn = drawn;
        for (QImage *image : { &outside, &outsideDrawn }) {
            QPainter(image).fillRect(paper.adjusted(1, 1, -1, -1), Qt::white);
        }
        QVERIFY(outside != canvas(QSize(500, 1000)));
        QVERIFY2(largestDifference(outside, outsideDrawn) <= 1,
            qPrintable(QString::number(largestDifference(outside, outsideDrawn))));
    }

    void theShadowIsLaidFromPicturesKeptBetweenSheets_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("pitch");
        QTest::newRow("on whole pixels") << 1.0 << 30.0 << 450.0;
        // Sheets scaled to the room fall between pixels, each differently.
        QTest::newRow("between pixels") << 0.85 << 30.3 << 450.37;
    }

    // Sheet after sheet and frame after frame, the same pictures are laid, and no path is inked.
    void theShadowIsLaidFromPicturesKeptBetweenSheets()
    {
        QFETCH(double, scale);
        QFETCH(double, top);
        QFETCH(double, pitch);
        RecordingDevice device;
        const DocumentAppearance appearance;
        QList<qint64> first;
        for (int sheet = 0; sheet < 4; ++sheet) {
            device.engine.pictures.clear();
            QPainter painter(&device);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            PageChrome::paintSheet(
                painter, QRectF(40.2, top + sheet * pitch, 300.6, 420.7), appearance);
            painter.end();
            QCOMPARE(device.engine.paths, 0);
            QVERIFY(!device.engine.pictures.isEmpty());
            if (sheet == 0)
                first = device.engine.pictures;
            else
                QCOMPARE(device.engine.pictures, first);
        }
    }

    // On a device of two pixels or one and a half to a point (a screen scaled by the desktop), the
    // sheet, its frame and its shadow take the very pixels they take on a device of one pixel
    // to a point drawn as large: the shadow lies at the sheet's edges, not inside it.
    void theShadowLiesAtTheEdgesAtEveryRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("sheet");
        QTest::newRow("ratio 2") << qreal(2) << 1.0 << QRectF(40, 30, 300, 420);
        QTest::newRow("ratio 2, scaled down") << qreal(2) << 0.8 << QRectF(50, 25, 300, 400);
        QTest::newRow("ratio 1.5") << qreal(1.5) << 1.0 << QRectF(40, 30, 300, 420);
        QTest::newRow("ratio 2, a sheet below another")
            << qreal(2) << 1.0 << QRectF(40, 478, 300, 420);
    }
    void theShadowLiesAtTheEdgesAtEveryRatio()
    {
        QFETCH(qreal, ratio);
        QFETCH(double, scale);
        QFETCH(QRectF, sheet);
        const DocumentAppearance appearance;
        const QSize pixels = (QSizeF(400, 1000) * ratio).toSize();
        QImage onRatio = canvas(pixels);
        onRatio.setDevicePixelRatio(ratio);
        QImage asLarge = canvas(pixels);
        {
            QPainter painter(&onRatio);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            PageChrome::paintSheet(painter, sheet, appearance);
        }
        {
            QPainter painter(&asLarge);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale * ratio, scale * ratio);
            PageChrome::paintSheet(painter, sheet, appearance);
        }
        onRatio.setDevicePixelRatio(1);
        // Beside the sheet's right edge, halfway down, lies ink; well inside it, only paper.
        const QRect paper
            = QTransform::fromScale(scale * ratio, scale * ratio).mapRect(sheet).toAlignedRect();
        const QPoint beside(paper.right() + 2, paper.center().y());
        QVERIFY(onRatio.pixelColor(beside) != PageChrome::kCanvasBackground);
        QCOMPARE(onRatio.pixelColor(paper.left() + 30, paper.center().y()),
            PageChrome::pageColour(appearance));
        QVERIFY2(largestDifference(onRatio, asLarge) <= 1,
            qPrintable(QString::number(largestDifference(onRatio, asLarge))));
    }

    // The picture of a sheet's shadow is made on a worker ahead of the frame that shows the
    // sheet: that frame inks none. A device of another ratio (the window moved to another screen)
    // gets a picture of its own, and the first one is still kept when the window comes back.
    void theShadowIsMadeAheadOfTheFrameThatShowsIt()
    {
        const DocumentAppearance appearance;
        const QRectF sheet(40, 30, 310, 430);
        const double scale = 0.9;
        const auto paintAt = [&](qreal ratio) {
            QImage image = canvas((QSizeF(420, 520) * ratio).toSize());
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            PageChrome::paintSheet(painter, sheet, appearance);
        };
        QObject context;
        const QFuture<void> made
            = PageChrome::makeSheetShadowAhead(&context, sheet.size(), scale, 2);
        QTRY_VERIFY(made.isFinished());
        QVERIFY(!made.isCanceled());
        const int inked = PageChrome::sheetShadowsInkedWhilePainting();
        paintAt(2);
        QCOMPARE(PageChrome::sheetShadowsInkedWhilePainting(), inked);
        paintAt(1);
        QCOMPARE(PageChrome::sheetShadowsInkedWhilePainting(), inked + 1);
        paintAt(2);
        paintAt(1);
        QCOMPARE(PageChrome::sheetShadowsInkedWhilePainting(), inked + 1);
        // Asked again for what is kept, it is there at once.
        QVERIFY(PageChrome::makeSheetShadowAhead(&context, sheet.size(), scale, 1).isFinished());
    }

    // The shadow lies around the sheet however far from its window's corner the pages are.
    void theShadowLiesAroundTheSheetInAWidgetWithinItsWindow()
    {
        QWidget window;
        window.resize(600, 500);
        auto *pages = new SheetWidget(&window);
        pages->setGeometry(170, 90, 300, 340);
        const QImage alone = pages->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage inWindow
            = window.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(pages->geometry());
        QCOMPARE(alone.size(), inWindow.size());
        const QPoint besideTheSheet(
            int(SheetWidget::kSheet.right()) + 2, int(SheetWidget::kSheet.center().y()));
        QVERIFY(alone.pixelColor(besideTheSheet) != QColor(Qt::white));
        QVERIFY2(largestDifference(alone, inWindow) <= 1,
            qPrintable(QString::number(largestDifference(alone, inWindow))));
    }
};

MORVANE_TEST(TestPageChrome)
#include "tst_page_chrome.moc"
