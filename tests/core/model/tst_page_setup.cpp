/*
 * Checks the page setup from stored JSON to pixels. Stored text is parsed, turned into a PageSetup
 * with unusable values replaced by defaults, and written back in a fixed layout. Sizes in
 * millimetres are matched to named formats, and the geometry drawn on the canvas is derived from
 * the same setup. The table-driven tests get their rows from the _data slot of the same name,
 * which Qt Test runs first. Each test builds its own values, so their order does not matter.
 */
#include "core/model/document_appearance.h"
#include "core/model/page_setup.h"
#include "core/model/project_json.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestPageSetup : public QObject
{
    Q_OBJECT

private slots:
    void readsStoredSetups_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<PageSetup>("expected");
        // The default setup doubles as the fallback: 210 by 297 mm, with margins of 20, 23, 25 and
        // 25 mm in the order top, bottom, left, right that the constructor takes.
        const PageSetup a4;
        QTest::newRow("null") << QByteArray("null") << a4;
        QTest::newRow("not an object") << QByteArray(R"("A4")") << a4;
        QTest::newRow("empty") << QByteArray("{}") << a4;
        QTest::newRow("size only, integers") << QByteArray(R"({"widthMm": 148, "heightMm": 210})")
                                             << PageSetup(148, 210, 20, 23, 25, 25);
        QTest::newRow("everything")
            << QByteArray(R"({"units": "inches", "widthMm": 152.4, "heightMm": 228.6,
                "margins": {"topMm": 12.5, "bottomMm": 14, "leftMm": 16, "rightMm": 18}})")
            << PageSetup(152.4, 228.6, 12.5, 14, 16, 18, PageUnits::inches);
        // Each bad field falls back by itself: the width of 200 survives while the four margins
        // become 20, 23, 25 and 25. A number stored as text counts as bad too.
        QTest::newRow("zero, negative and text margins take defaults") << QByteArray(
            R"({"widthMm": 200, "margins": {"topMm": 0, "bottomMm": -3,
                "leftMm": "10", "rightMm": null}})") << PageSetup(200, 297, 20, 23, 25, 25);
        QTest::newRow("margins not an object")
            << QByteArray(R"({"widthMm": 200, "margins": [1, 2, 3, 4]})")
            << PageSetup(200, 297, 20, 23, 25, 25);
        QTest::newRow("unknown or miscased unit")
            << QByteArray(R"({"units": "Inches", "widthMm": 200})")
            << PageSetup(200, 297, 20, 23, 25, 25);
        QTest::newRow("unit not a string")
            << QByteArray(R"({"units": 2, "widthMm": 200})") << PageSetup(200, 297, 20, 23, 25, 25);
        // 1e300 is a valid finite double, so a check for parse errors or infinity would miss it.
        // The width alone returns to 210, and the height of 250 is kept.
        QTest::newRow("absurd width") << QByteArray(R"({"widthMm": 1e300, "heightMm": 250})")
                                      << PageSetup(210, 250, 20, 23, 25, 25);
        QTest::newRow("absurd margin")
            << QByteArray(R"({"widthMm": 200, "margins": {"leftMm": 1e300}})")
            << PageSetup(200, 297, 20, 23, 25, 25);
        // 60 - 25 - 25 leaves 10 mm for text, which is still too narrow. Fields that are fine
        // singly but do not fit together drop the whole setup, so the units and the height of 100
        // go as well.
        QTest::newRow("text width of exactly 10 mm: whole default")
            << QByteArray(R"({"units": "points", "widthMm": 60, "heightMm": 100})") << a4;
        QTest::newRow("text height of exactly 10 mm: whole default")
            << QByteArray(R"({"widthMm": 100, "heightMm": 53})") << a4;
        // The nearest accepted side of the limit: 60.5 - 50 and 53.5 - 43 both leave 10.5 mm.
        QTest::newRow("just over 10 mm both ways")
            << QByteArray(R"({"widthMm": 60.5, "heightMm": 53.5})")
            << PageSetup(60.5, 53.5, 20, 23, 25, 25);
        // 200 - 150 - 50 leaves no text width at all, though each margin is usable by itself.
        QTest::newRow("margins wider than the page: whole default")
            << QByteArray(R"({"widthMm": 200, "margins": {"leftMm": 150, "rightMm": 50}})") << a4;
    }
    void readsStoredSetups()
    {
        QFETCH(QByteArray, text);
        QFETCH(PageSetup, expected);
        const std::optional<Json> value = json::parse(text);
        // The row "null" must pass here too: a parsed JSON null is a value, while an empty
        // optional means the text could not be parsed.
        QVERIFY(value);
        const PageSetup setup = PageSetup::fromJson(*value);
        QCOMPARE(setup, expected);
        // Equal setups must hash alike under the same seed, or lookups in a QHash or QSet would
        // miss them.
        QCOMPARE(qHash(setup, 1), qHash(expected, 1));
        // Reading repairs the values, so what is written afterwards must read back unchanged, even
        // for rows that began with bad input.
        QCOMPARE(PageSetup::fromJson(setup.toJson()), setup);
    }

    void writesMeasuresAsRealNumbers()
    {
        // The text is compared byte for byte: key order, two-space indents, the final line break,
        // and ".0" on whole measures, so that 148 is not written as an integer.
        const QByteArray expected = R"({
  "units": "centimeters",
  "widthMm": 148.0,
  "heightMm": 210.0,
  "margins": {
    "topMm": 20.0,
    "bottomMm": 23.0,
    "leftMm": 25.0,
    "rightMm": 12.5
  }
}
)";
        const PageSetup setup
            = PageSetup().withWidthMm(148).withHeightMm(210).withMarginRightMm(12.5).withUnits(
                PageUnits::centimeters);
        QCOMPARE(json::toProjectText(setup.toJson()), expected);
    }

    void matchesNamedFormats_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<PageFormat>("format");
        QTest::newRow("A4") << 210.0 << 297.0 << PageFormat::a4;
        // Off by 0.3 mm in width and 0.4 mm in height from 215.9 by 279.4, which is still a match.
        // The next row is 0.5 mm too wide and is not.
        QTest::newRow("letter, slightly off") << 215.6 << 279.0 << PageFormat::letter;
        QTest::newRow("letter, too wide") << 216.4 << 279.4 << PageFormat::custom;
        QTest::newRow("legal") << 215.9 << 355.6 << PageFormat::legal;
        QTest::newRow("6 x 9") << 152.4 << 228.6 << PageFormat::sixByNine;
        // Width and height are not interchangeable: a page on its side matches no named format.
        QTest::newRow("landscape A4") << 297.0 << 210.0 << PageFormat::custom;
        QTest::newRow("half a millimetre is too far") << 210.5 << 297.0 << PageFormat::custom;
        QTest::newRow("A5") << 148.0 << 210.0 << PageFormat::custom;
    }
    void matchesNamedFormats()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(PageFormat, format);
        QCOMPARE(pageFormatMatching(width, height), format);
        QCOMPARE(PageSetup().withWidthMm(width).withHeightMm(height).format(), format);
    }

    void changesFormatKeepingMargins()
    {
        const PageSetup setup(148, 210, 10, 10, 10, 10, PageUnits::inches);
        // Custom names no size of its own, so choosing it leaves the page as it is.
        QCOMPARE(setup.withFormat(PageFormat::custom), setup);
        QCOMPARE(setup.withFormat(PageFormat::legal),
            PageSetup(215.9, 355.6, 10, 10, 10, 10, PageUnits::inches));
        QCOMPARE(setup.withFormat(PageFormat::legal).format(), PageFormat::legal);
        // A point is 1/72 of an inch: 25.4 / 72 mm.
        QCOMPARE(millimetersPerUnit(PageUnits::points), 0.35277777777777775);
        QCOMPARE(millimetersPerUnit(PageUnits::inches), 25.4);
    }

    void convertsToPixels()
    {
        const PageGeometry geometry = PageSetup().geometry();
        // Pixels are counted at 96 to the inch: 210 / 25.4 * 96 is about 793.70, and the left
        // margin of 25 mm gives about 94.49.
        QVERIFY(qAbs(geometry.width() - 793.70) < 0.01);
        QVERIFY(qAbs(geometry.height() - 1122.52) < 0.01);
        QVERIFY(qAbs(geometry.marginLeft() - 94.49) < 0.01);
        QVERIFY(qAbs(geometry.marginTop() - 75.59) < 0.01);
        QVERIFY(qAbs(geometry.marginBottom() - 86.93) < 0.01);
        QCOMPARE(geometry.pageGap(), 28.0);

        const DocumentAppearance classic;
        QCOMPARE(geometryForCanvas(geometry, classic), geometry);
        const PageGeometry strip
            = geometryForCanvas(geometry, classic.withCanvasMode(CanvasMode::continuous));
        QCOMPARE(strip.pageGap(), 1.0);
        // Putting the old gap back restores equality, which shows that the continuous canvas
        // changed nothing else that the comparison sees.
        QCOMPARE(strip.withPageGap(28.0), geometry);
        QVERIFY(!(strip == geometry));
    }
};

MORVANE_TEST(TestPageSetup)
#include "tst_page_setup.moc"
