/*
 * Checks how a book's appearance and its typography are read from JSON and written back. The
 * tables pair a JSON text with the value expected, written as the defaults plus the fields that
 * should survive, so a refused field shows up as its default. Each value read is also hashed and
 * sent through toJson and fromJson again, and the last test fixes the exact stored text.
 */
#include "core/model/document_appearance.h"
#include "core/model/project_json.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// The parse result is dereferenced unchecked, so the text has to be valid JSON.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

} // namespace

class TestDocumentAppearance : public QObject
{
    Q_OBJECT

private slots:
    void readsTypography_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<ManuscriptTypography>("expected");
        const ManuscriptTypography base;
        QTest::newRow("null") << QByteArray("null") << base;
        QTest::newRow("largest font kept")
            << QByteArray(R"({"fontSizePt": 24})") << base.withFontSizePt(24);
        // A number out of range is replaced by the default, not by the nearest limit: 24.5 gives
        // 13.5, not 24.
        QTest::newRow("font just over the range") << QByteArray(R"({"fontSizePt": 24.5})") << base;
        QTest::newRow("not clamped") << QByteArray(R"({"fontSizePt": 30})") << base;
        QTest::newRow("smallest font kept")
            << QByteArray(R"({"fontSizePt": 9})") << base.withFontSizePt(9);
        // JSON writes 2 without a fraction; it must be accepted as the line height 2.0.
        QTest::newRow("integer line height")
            << QByteArray(R"({"lineHeight": 2})") << base.withLineHeight(2.0);
        QTest::newRow("line height below 1") << QByteArray(R"({"lineHeight": 0.9})") << base;
        QTest::newRow("no paragraph spacing")
            << QByteArray(R"({"paragraphSpacingPt": 0})") << base.withParagraphSpacingPt(0);
        QTest::newRow("tight letters kept")
            << QByteArray(R"({"letterSpacingEm": -0.02})") << base.withLetterSpacingEm(-0.02);
        QTest::newRow("too tight letters") << QByteArray(R"({"letterSpacingEm": -0.03})") << base;
        // Fields are judged one by one: the text, the huge number and the boolean fall back to
        // their defaults, while the valid letter spacing beside them is kept.
        QTest::newRow("texts and absurd numbers")
            << QByteArray(R"({"fontSizePt": "14", "lineHeight": 1e300,
                "paragraphSpacingPt": true, "letterSpacingEm": 0.1})")
            << base.withLetterSpacingEm(0.1);
    }
    void readsTypography()
    {
        QFETCH(QByteArray, text);
        QFETCH(ManuscriptTypography, expected);
        const ManuscriptTypography typography = ManuscriptTypography::fromJson(*json::parse(text));
        QCOMPARE(typography, expected);
        // Equal values must have equal hashes, or lookups in a QHash or QSet would miss them.
        QCOMPARE(qHash(typography), qHash(expected));
        QCOMPARE(ManuscriptTypography::fromJson(typography.toJson()), typography);
    }

    void readsAppearance_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<DocumentAppearance>("expected");
        const DocumentAppearance base;
        QTest::newRow("null") << QByteArray("null") << base;
        // A root that is not an object reads as the defaults and is not an error.
        QTest::newRow("list") << QByteArray("[1]") << base;
        QTest::newRow("every field")
            << QByteArray(R"({"workspace": "dark", "page": "cream", "width": "wide",
                "canvasMode": "continuous", "showPageBoundaries": false,
                "highlightCharacters": false, "typography": {"fontSizePt": 16}})")
            << DocumentAppearance(WorkspaceTone::dark, PageTone::cream, PageWidthPreset::wide,
                   CanvasMode::continuous, false, false, ManuscriptTypography().withFontSizePt(16));
        // Neither the text "false" nor the number 0 is turned into a boolean, so both fields keep
        // their defaults.
        QTest::newRow("booleans only as booleans")
            << QByteArray(R"({"showPageBoundaries": "false", "highlightCharacters": 0})") << base;
        // "Dark" fails on its capital letter and 1 is not a name, so only the width differs from
        // the defaults.
        QTest::newRow("names are exact")
            << QByteArray(R"({"workspace": "Dark", "page": 1, "width": "narrow"})")
            << base.withPageWidth(PageWidthPreset::narrow);
        // A typography of the wrong kind costs only the typography; the workspace tone next to it
        // is still read.
        QTest::newRow("typography not an object")
            << QByteArray(R"({"workspace": "warm", "typography": 16})")
            << base.withWorkspaceTone(WorkspaceTone::warm);
    }
    void readsAppearance()
    {
        QFETCH(QByteArray, text);
        QFETCH(DocumentAppearance, expected);
        const DocumentAppearance appearance = DocumentAppearance::fromJson(*json::parse(text));
        QCOMPARE(appearance, expected);
        QCOMPARE(qHash(appearance), qHash(expected));
        QCOMPARE(DocumentAppearance::fromJson(appearance.toJson()), appearance);
    }

    void writesTheStoredForm()
    {
        const DocumentAppearance appearance
            = DocumentAppearance()
                  .withPageTone(PageTone::cream)
                  .withHighlightCharacters(false)
                  .withTypography(ManuscriptTypography(14, 1.5, 12, 0.01));
        // Compared byte for byte, so key order, the two-space indent, the final newline and the
        // fraction on whole numbers all count: 14 is written as 14.0.
        const QByteArray expected = R"({
  "workspace": "neutral",
  "page": "cream",
  "width": "standard",
  "canvasMode": "classic",
  "showPageBoundaries": true,
  "highlightCharacters": false,
  "typography": {
    "fontSizePt": 14.0,
    "lineHeight": 1.5,
    "paragraphSpacingPt": 12.0,
    "letterSpacingEm": 0.01
  }
}
)";
        QCOMPARE(json::toProjectText(appearance.toJson()), expected);
        // Defaults are written out in full and not left out, so the stored text does not depend on
        // a reader knowing them.
        QCOMPARE(json::toCompactText(DocumentAppearance().toJson()["typography"]),
            QByteArray(R"({"fontSizePt":13.5,"lineHeight":1.55,"paragraphSpacingPt":9.0,)"
                       R"("letterSpacingEm":0.0})"));
        QVERIFY(!(appearance == appearance.withShowPageBoundaries(false)));
        // Compares parsed values and not bytes, so the expected text is also shown to read back as
        // the same JSON.
        QVERIFY(parsed(expected) == appearance.toJson());
    }
};

MORVANE_TEST(TestDocumentAppearance)
#include "tst_document_appearance.moc"
