/*
 * Checks how the cover codec crops a picture to its central 2:3 region, renders it as a cover and
 * a thumbnail, and refuses bytes it cannot read. The pictures are made in memory with the wanted
 * region red and the rest blue, so any blue found after encoding and decoding shows a wrong crop.
 * The region's numbers are tested on their own first, since the picture helper gets its red area
 * from the same coverRegion().
 */
#include "features/project/infrastructure/project_cover_codec.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace morvane;

namespace {

// The result is empty when Qt cannot write the format, for example without a plugin for it; the
// rendering test checks for that before it encodes.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Blue everywhere but the central 2:3 region, which is red.
QImage pictureWithRedCentre(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(ProjectCoverCodec::coverRegion(size), Qt::red);
    return image;
}

QImage decoded(const QByteArray &png)
{
    return QImage::fromData(png, "PNG");
}

// Thresholds instead of an exact red leave room for the small colour shifts of lossy formats and
// scaling.
bool reddish(QRgb pixel)
{
    return qRed(pixel) > 200 && qBlue(pixel) < 60;
}

} // namespace

class TestProjectCoverCodec : public QObject
{
    Q_OBJECT

private slots:
    void cutsTheCentralTwoByThreeRegion_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("region");
        // The full height is kept: 1000 * 2 / 3 gives a width of about 666.67, and half of the
        // remaining 333.33 is the left edge, 1000 / 6.
        QTest::newRow("square") << QSize(1000, 1000) << QRectF(1000.0 / 6, 0, 2000.0 / 3, 1000);
        // Here the width is the limit: 600 * 3 / 2 gives a height of 900, and (2000 - 900) / 2
        // puts the top at 550.
        QTest::newRow("tall") << QSize(600, 2000) << QRectF(0, 550, 600, 900);
        QTest::newRow("exactly 2:3") << QSize(200, 300) << QRectF(0, 0, 200, 300);
        // 1200 * 2 / 3 gives a width of 800, and (3000 - 800) / 2 puts the left edge at 1100.
        QTest::newRow("wide") << QSize(3000, 1200) << QRectF(1100, 0, 800, 1200);
    }
    void cutsTheCentralTwoByThreeRegion()
    {
        QFETCH(QSize, picture);
        QFETCH(QRectF, region);
        const QRectF actual = ProjectCoverCodec::coverRegion(picture);
        // Thirds have no exact binary form, so the edges are compared with a small tolerance.
        QVERIFY2(qAbs(actual.left() - region.left()) < 1e-9
                && qAbs(actual.top() - region.top()) < 1e-9
                && qAbs(actual.width() - region.width()) < 1e-9
                && qAbs(actual.height() - region.height()) < 1e-9,
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(actual.left())
                           .arg(actual.top())
                           .arg(actual.width())
                           .arg(actual.height())));
    }

    void rendersTheRegionAtBothSizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Lossy formats bleed colour across the region's edge; only lossless ones are checked
        // to the corners.
        QTest::addColumn<bool>("lossless");
        QTest::newRow("wide PNG") << encoded(pictureWithRedCentre(QSize(900, 300)), "PNG") << true;
        QTest::newRow("tall PNG") << encoded(pictureWithRedCentre(QSize(200, 900)), "PNG") << true;
        QTest::newRow("square JPEG")
            << encoded(pictureWithRedCentre(QSize(600, 600)), "JPEG") << false;
        QTest::newRow("photo decoded smaller")
            << encoded(pictureWithRedCentre(QSize(3000, 2800)), "JPEG") << false;
        QTest::newRow("WebP") << encoded(pictureWithRedCentre(QSize(300, 300)), "WEBP") << false;
        // A red GIF of 2 x 3 pixels.
        QTest::newRow("tiny GIF scaled up") << QByteArray::fromHex(
            "47494638396102000300f00000ff000000000021f90400000000002c0000"
            "000002000300000202845f003b") << true;
    }
    void rendersTheRegionAtBothSizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, lossless);
        QVERIFY(!bytes.isEmpty());
        const EncodedProjectCover cover = ProjectCoverCodec::encodeNow(bytes);
        const QImage large = decoded(cover.coverPng);
        const QImage small = decoded(cover.thumbnailPng);
        // Both sizes are 2:3 and do not depend on the source: larger pictures shrink to them and
        // smaller ones are scaled up.
        QCOMPARE(large.size(), QSize(900, 1350));
        QCOMPARE(small.size(), QSize(240, 360));
        // Nothing of the blue margins made it in.
        for (const QImage &image : { large, small }) {
            QList<QPoint> points { QPoint(image.width() / 2, image.height() / 2) };
            if (lossless) {
                // Mirrors the 2 used at the near edges: in a width of 900 this is 897, which
                // leaves two pixels beyond it, as there are before 2.
                const int r = image.width() - 3;
                const int b = image.height() - 3;
                points << QPoint(2, 2) << QPoint(r, 2) << QPoint(2, b) << QPoint(r, b);
            }
            for (const QPoint &at : points)
                QVERIFY2(reddish(image.pixel(at)),
                    qPrintable(QStringLiteral("%1,%2 of %3x%4")
                                   .arg(at.x())
                                   .arg(at.y())
                                   .arg(image.width())
                                   .arg(image.height())));
        }
    }

    void refusesWhatIsNotAPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("это не картинка, хотя файл назван cover.png");
        QTest::newRow("empty") << QByteArray();
        // The first 60 bytes still hold the PNG signature and header, 33 bytes together, so the
        // format is recognisable but the image data is cut off.
        QTest::newRow("truncated PNG")
            << encoded(pictureWithRedCentre(QSize(40, 60)), "PNG").left(60);
        QTest::newRow("SVG") << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                           R"(width="20" height="30"><rect width="20" )"
                                           R"(height="30" fill="red"/></svg>)");
    }
    void refusesWhatIsNotAPicture()
    {
        QFETCH(QByteArray, bytes);
        QFuture<EncodedProjectCover> future = encodeProjectCover(bytes);
        // QFuture rethrows the task's exception in the waiting thread, so both calls stand inside
        // the try. QFAIL is reached only if nothing was thrown.
        try {
            future.waitForFinished();
            future.result();
            QFAIL("encoded");
        } catch (const ProjectCoverException &error) {
            QCOMPARE(error.message(),
                QStringLiteral("Не удалось прочитать изображение. Подойдут "
                               "PNG, JPEG, WebP или GIF."));
        }
    }

    void encodesInTheBackground()
    {
        const QByteArray bytes = encoded(pictureWithRedCentre(QSize(30, 45)), "PNG");
        QFuture<EncodedProjectCover> future = encodeProjectCover(bytes);
        const EncodedProjectCover cover = future.result();
        QCOMPARE(decoded(cover.coverPng).size(), QSize(900, 1350));
        // The background call must give the same bytes as the direct one. result() above has
        // already waited for the task to end.
        QCOMPARE(cover.thumbnailPng, ProjectCoverCodec::encodeNow(bytes).thumbnailPng);
    }
};

MORVANE_TEST(TestProjectCoverCodec)
#include "tst_project_cover_codec.moc"
