/*
 * Checks the conversion between stored millimetres and the text shown or typed in a display unit,
 * and the rule on whether margins leave room for text. Formatting and parsing are tested
 * separately with tables of rows, each holding an input and its expected result. Parsing covers
 * refusals as much as values, since typed text can be anything.
 */
#include "features/project/domain/page_measure_text.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestPageMeasureText : public QObject
{
    Q_OBJECT

private slots:
    void showsMeasuresInTheDisplayUnit_data()
    {
        QTest::addColumn<double>("millimeters");
        QTest::addColumn<PageUnits>("units");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole millimetres") << 210.0 << PageUnits::millimeters << "210";
        QTest::newRow("one decimal from ten") << 215.9 << PageUnits::millimeters << "215.9";
        // 210 / 25.4 is 8.2677, shown with two decimals as 8.27.
        QTest::newRow("inches") << 210.0 << PageUnits::inches << "8.27";
        QTest::newRow("margin in inches") << 25.0 << PageUnits::inches << "0.98";
        // 20 mm is exactly 2 cm, and the text carries no trailing zeros or decimal point.
        QTest::newRow("whole centimetres") << 20.0 << PageUnits::centimeters << "2";
        QTest::newRow("half centimetre") << 5.0 << PageUnits::centimeters << "0.5";
        // 25.4 mm is one inch, which is 72 points.
        QTest::newRow("points") << 25.4 << PageUnits::points << "72";
    }

    void showsMeasuresInTheDisplayUnit()
    {
        QFETCH(double, millimeters);
        QFETCH(PageUnits, units);
        QFETCH(QString, text);
        QCOMPARE(formatPageMeasure(millimeters, units), text);
    }

    void readsTypedMeasures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PageUnits>("units");
        QTest::addColumn<double>("millimeters"); // negative: refused
        // The comma counts as a decimal separator: 8.5 × 25.4 = 215.9.
        QTest::newRow("comma in inches") << "8,5" << PageUnits::inches << 215.9;
        QTest::newRow("spaces around") << "  148 " << PageUnits::millimeters << 148.0;
        QTest::newRow("centimetres") << "2.5" << PageUnits::centimeters << 25.0;
        QTest::newRow("letters") << "abc" << PageUnits::millimeters << -1.0;
        QTest::newRow("empty") << "" << PageUnits::millimeters << -1.0;
        QTest::newRow("zero") << "0" << PageUnits::millimeters << -1.0;
        QTest::newRow("negative") << "-5" << PageUnits::millimeters << -1.0;
        QTest::newRow("not a number") << "nan" << PageUnits::millimeters << -1.0;
        QTest::newRow("infinity") << "inf" << PageUnits::inches << -1.0;
        // 1e308 is still a finite double, but multiplying it by 25.4 gives infinity, so the result
        // has to be checked after conversion too.
        QTest::newRow("overflow after conversion") << "1e308" << PageUnits::inches << -1.0;
        QTest::newRow("two points") << "1.2.3" << PageUnits::millimeters << -1.0;
        // A side beyond what the book keeps stops the manuscript scrolling and is lost on reopening.
        QTest::newRow("largest side") << "5000" << PageUnits::millimeters << 5000.0;
        QTest::newRow("past the largest side") << "5000.1" << PageUnits::millimeters << -1.0;
        // 200 × 25.4 = 5080 mm, so the limit of 5000 applies to the converted millimetres and not
        // to the number typed.
        QTest::newRow("past it in inches") << "200" << PageUnits::inches << -1.0;
        QTest::newRow("a typo of exponent") << "1e300" << PageUnits::millimeters << -1.0;
    }

    void readsTypedMeasures()
    {
        QFETCH(QString, text);
        QFETCH(PageUnits, units);
        QFETCH(double, millimeters);
        const std::optional<double> parsed = parsePageMeasure(text, units);
        // No accepted measure is negative, which leaves the sign free to mark rows where parsing
        // must return nothing.
        if (millimeters < 0) {
            QVERIFY2(!parsed, qPrintable(text));
        } else {
            // Returns from the test when there is no value, so the dereference below is never
            // reached without one.
            QVERIFY(parsed);
            // Unit conversion can leave a tiny rounding error, hence a tolerance instead of exact
            // equality.
            QVERIFY2(qAbs(*parsed - millimeters) < 1e-9, qPrintable(QString::number(*parsed)));
        }
    }

    void needsMoreThanTenMillimetresForText_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("room");
        // Margins of 25 mm on both sides leave 60 − 50 = 10 mm, which is refused because the limit
        // is strict; 60.1 leaves 10.1 and passes.
        QTest::newRow("exactly ten across") << 60.0 << 297.0 << false;
        QTest::newRow("just over ten across") << 60.1 << 297.0 << true;
        // The width leaves 160 mm here, so the refusal comes from the height alone: both
        // directions must have room.
        QTest::newRow("exactly ten down") << 210.0 << 60.0 << false;
        QTest::newRow("A4") << 210.0 << 297.0 << true;
    }

    void needsMoreThanTenMillimetresForText()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, room);
        // All four margins are set explicitly so that the rows do not depend on the defaults of
        // PageSetup.
        const PageSetup setup
            = PageSetup().withWidthMm(width).withHeightMm(height).withMarginLeftMm(25)
                  .withMarginRightMm(25).withMarginTopMm(25).withMarginBottomMm(25);
        QCOMPARE(pageLeavesRoomForText(setup), room);
    }
};

MORVANE_TEST(TestPageMeasureText)
#include "tst_page_measure_text.moc"
