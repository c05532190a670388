// Card shadows: a card of any size gets the shadow a card's blurred silhouette casts, even and
// seamless along its edges, with corners that are never stretched.
#include "support/test_registry.h"

#include "core/ui/morvane_shadow.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdlib>

using namespace morvane;

namespace {

constexpr double kRadius = 10;
const MorvaneShadow kShadow { QColor(0, 0, 0, 0x60), QPointF(0, 0), 12 };
const int kReach = int(std::ceil(kShadow.blur));

// The shadow alone, on a transparent image with room for its reach on every side.
QImage shadowOf(QSize card)
{
    QImage image(card + QSize(2 * kReach, 2 * kReach), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintMorvaneShadows(
        painter, QRectF(QPointF(kReach, kReach), QSizeF(card)), kRadius, { kShadow });
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// What a straight edge's shadow is, worked out on its own: across the edge, from `kReach` outside
// the card to as far inside, the card's step blurred three times by a box a quarter of the blur
// wide on each side, then tinted.
QList<int> straightEdgeProfile()
{
    const int radius = int(std::lround(kShadow.blur / 4.0));
    QList<int> alpha;
    for (int i = 0; i < 2 * kReach; ++i)
        alpha.append(i < kReach ? 0 : 255);
    for (int pass = 0; pass < 3; ++pass) {
        QList<int> blurred;
        for (int i = 0; i < alpha.size(); ++i) {
            int sum = 0;
            for (int j = i - radius; j <= i + radius; ++j)
                sum += j < 0 ? 0 : alpha.value(j, 255);
            blurred.append(sum / (2 * radius + 1));
        }
        alpha = blurred;
    }
    for (int &a : alpha)
        a = a * kShadow.colour.alpha() / 255;
    return alpha;
}

} // namespace

class TestMorvaneShadow : public QObject
{
    Q_OBJECT

private slots:
    void shadowIsTheSameAtEverySize_data()
    {
        QTest::addColumn<QSize>("card");
        QTest::newRow("smaller than its corners") << QSize(40, 30);
        QTest::newRow("wide strip") << QSize(900, 60);
        QTest::newRow("tall strip") << QSize(60, 700);
        QTest::newRow("odd-sized window") << QSize(1407, 867);
        QTest::newRow("even-sized window") << QSize(1408, 868);
    }
    void shadowIsTheSameAtEverySize()
    {
        QFETCH(QSize, card);
        const QImage image = shadowOf(card);
        const int width = image.width();
        const int height = image.height();

        // Mirror images left to right and top to bottom: a misplaced seam shows as a difference.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                QVERIFY2(std::abs(alphaAt(image, x, y) - alphaAt(image, width - 1 - x, y)) <= 1,
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height / 2; ++y) {
                QVERIFY2(std::abs(alphaAt(image, x, y) - alphaAt(image, x, height - 1 - y)) <= 1,
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }

        // The corner is the corner of a card just large enough to hold it, not a stretched one.
        const int corner = int(2 * (kRadius + 2 * kReach));
        const QImage reference
            = shadowOf(QSize(std::min(card.width(), corner), std::min(card.height(), corner)));
        for (int y = 0; y < std::min(reference.height() / 2, height / 2); ++y) {
            for (int x = 0; x < std::min(reference.width() / 2, width / 2); ++x) {
                QVERIFY2(std::abs(alphaAt(image, x, y) - alphaAt(reference, x, y)) <= 1,
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }

        // Along a straight edge the shadow does not change, and it fades outwards from the card.
        if (width > 2 * corner) {
            for (int x = corner; x < width - corner; ++x) {
                for (int y = 0; y < height / 2; ++y)
                    QCOMPARE(alphaAt(image, x, y), alphaAt(image, width / 2, y));
            }
        }
        // Across the middle of a long edge, the shadow is that of a straight edge.
        const QList<int> edge = straightEdgeProfile();
        if (card.width() > corner) {
            for (int y = 0; y < std::min(int(edge.size()), height / 2); ++y)
                QVERIFY2(std::abs(alphaAt(image, width / 2, y) - edge.at(y)) <= 1,
                    qPrintable(QStringLiteral("top edge at %1").arg(y)));
        }
        if (card.height() > corner) {
            for (int x = 0; x < std::min(int(edge.size()), width / 2); ++x)
                QVERIFY2(std::abs(alphaAt(image, x, height / 2) - edge.at(x)) <= 1,
                    qPrintable(QStringLiteral("left edge at %1").arg(x)));
        }
    }
};

MORVANE_TEST(TestMorvaneShadow)
#include "tst_morvane_shadow.moc"
