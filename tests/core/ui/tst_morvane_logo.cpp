// The brand mark and word: when the mark is simplified, how the word sits beside it, and what the
// mark paints.
#include "support/test_registry.h"

#include "core/ui/morvane_logo.h"
#include "core/ui/morvane_theme.h"

#include <QPainter>
#include <QTest>

using namespace morvane;

class TestMorvaneLogo : public QObject
{
    Q_OBJECT

private slots:
    void simplifiedBelow24OrWhenAsked_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("simplified");
        QTest::newRow("23.9 px") << 23.9 << false << true;
        QTest::newRow("24 px") << 24.0 << false << false;
        QTest::newRow("64 px, asked") << 64.0 << true << true;
    }

    void simplifiedBelow24OrWhenAsked()
    {
        QFETCH(double, size);
        QFETCH(bool, asked);
        QFETCH(bool, simplified);
        QCOMPARE(MorvaneLogo(size, false, asked).isSimplified(), simplified);
    }

    void markOnlyIsASquareAndTheWordFollowsIt()
    {
        const MorvaneLogo mark(40, true);
        QCOMPARE(mark.sizeHint(), QSize(40, 40));
        QCOMPARE(mark.accessibleName(), QStringLiteral("Знак Морвейна"));
        const MorvaneLogo full(40);
        QCOMPARE(full.sizeHint().height(), 40);
        QVERIFY(full.sizeHint().width() > 40 + 0.38 * 40);
        QCOMPARE(full.accessibleName(), QStringLiteral("Морвейн"));
    }

    void markIsCentredOnTheShorterSideInOneColour()
    {
        // The simplified mark leaves out the drop above the spine.
        QCOMPARE(MorvaneLogoPainter::rightPageAndDrop(false).toSubpathPolygons().size(), 2);
        QCOMPARE(MorvaneLogoPainter::rightPageAndDrop(true).toSubpathPolygons().size(), 1);

        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        MorvaneLogoPainter::paint(painter, QRectF(0, 0, 200, 100), theme::kAccent, false);
        painter.end();
        // Scaled to 100 px and centred: nothing left of x = 50 or right of x = 150.
        for (int y = 0; y < 100; ++y) {
            QCOMPARE(image.pixelColor(49, y), QColor(Qt::white));
            QCOMPARE(image.pixelColor(150, y), QColor(Qt::white));
        }
        QCOMPARE(image.pixelColor(70, 55), theme::kAccent);
    }
};

MORVANE_TEST(TestMorvaneLogo)
#include "tst_morvane_logo.moc"
