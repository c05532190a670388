// The red wave under a spelling finding is copied from a short tile stroked once: laid end to end,
// the tiles draw the wave a single stroke of the finding's length draws, seams and all.
#include "features/editor/presentation/block_painter.h"
#include "support/test_registry.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace morvane;

namespace {

QImage blank(qreal ratio)
{
    QImage image(QSize(int(std::ceil(1400 * ratio)), int(std::ceil(40 * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of one channel between the two images over the device columns
// [from, to).
int largestDifference(const QImage &a, const QImage &b, int from, int to)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = from; x < to; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                std::abs(qAlpha(p) - qAlpha(q)) });
        }
    }
    return largest;
}

} // namespace

class TestSpellingWave : public QObject
{
    Q_OBJECT

private slots:
    void theTilesDrawTheWaveOneStrokeDraws()
    {
        QRandomGenerator random(107);
        const qreal ratios[] = { 1.0, 1.25, 1.5, 2.0 };
        for (int round = 0; round < 40; ++round) {
            const qreal ratio = ratios[random.bounded(4)];
            // On whole device pixels, where a copy of the tile lands as drawn.
            const int left = 8 + 4 * random.bounded(10);
            const int length = 1 + random.bounded(1200);
            const double y = 16 + BlockPainter::kSpellingWaveHeight / 2;
            QImage tiled = blank(ratio);
            {
                QPainter painter(&tiled);
                BlockPainter::paintSpellingWave(painter, left, left + length, y);
            }
            // One stroke of the whole wave, from a wave before the finding to a wave after it,
            // cut to the finding.
            QImage whole = blank(ratio);
            {
                QPainter painter(&whole);
                painter.setClipRect(QRectF(left, 0, length, 40));
                BlockPainter::strokeSpellingWave(painter, left - 4, left + length + 4, y);
            }
            // Inside the finding, clear of its ends' partial pixels.
            const int from = int(std::ceil((left + 1) * ratio));
            const int to = int(std::floor((left + length - 1) * ratio));
            QVERIFY2(largestDifference(tiled, whole, from, to) <= 1,
                qPrintable(QStringLiteral("ratio %1, from %2, %3 px").arg(ratio).arg(left).arg(length)));
        }
    }
};

MORVANE_TEST(TestSpellingWave)
#include "tst_spelling_wave.moc"
