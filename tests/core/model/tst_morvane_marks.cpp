/*
 * Checks how mark text is read and built: a colour from hexadecimal digits, a value behind a
 * prefix such as "hyperlink:", and the names that stand for alignments. Qt Test runs
 * parseColour_data first, then parseColour once for each row it added. The other two tests hold
 * their cases inline, and the tests share no state.
 */
#include "core/model/document_text_alignment.h"
#include "core/model/morvane_marks.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestMorvaneMarks : public QObject
{
    Q_OBJECT

private slots:
    void parseColour_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("argb");
        QTest::newRow("six digits are opaque") << "B3261E" << true << 0xFFB3261Eu;
        QTest::newRow("with a hash, lower case") << "#b3261e" << true << 0xFFB3261Eu;
        // Eight digits read as AARRGGBB: 80FF0000 is red with alpha 0x80, not a colour whose alpha
        // is the trailing 00.
        QTest::newRow("eight digits carry alpha first") << "#80FF0000" << true << 0x80FF0000u;
        QTest::newRow("fully transparent") << "00000000" << true << 0x00000000u;
        QTest::newRow("five digits") << "#12345" << false << 0u;
        QTest::newRow("seven digits") << "1234567" << false << 0u;
        QTest::newRow("not hexadecimal") << "GG0000" << false << 0u;
        // Six characters long, like the row with a blank, so a length check alone would pass both,
        // and so would a number parser that takes signs or leading blanks.
        QTest::newRow("a sign") << "+12345" << false << 0u;
        QTest::newRow("blank inside") << " 12345" << false << 0u;
        QTest::newRow("non-Latin digits") << QStringLiteral("١٢٣٤٥٦") << false << 0u;
        QTest::newRow("a name") << "red" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("only a hash") << "#" << false << 0u;
    }
    void parseColour()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(uint, argb);
        const std::optional<QColor> colour = MorvaneMarks::parseColour(value);
        QCOMPARE(colour.has_value(), valid);
        // An invalid row has no colour to read, and its argb is just a filler: dereferencing an
        // empty optional is undefined.
        if (valid)
            QCOMPARE(colour->rgba(), argb);
    }

    void valuedMarks()
    {
        // The value has colons of its own, so taking it apart must cut off the prefix and leave
        // the later colons alone.
        const QString mark
            = MorvaneMarks::withValue(MorvaneMarks::kHyperlinkPrefix, u"https://example.org/a:b");
        QCOMPARE(mark, QStringLiteral("hyperlink:https://example.org/a:b"));
        QCOMPARE(MorvaneMarks::valueOf(mark, MorvaneMarks::kHyperlinkPrefix),
            std::optional<QString>("https://example.org/a:b"));
        QCOMPARE(MorvaneMarks::valueOf(mark, MorvaneMarks::kColorPrefix), std::nullopt);
        // A prefix with nothing after it gives an empty string, which is distinct from the nullopt
        // of a mark with another prefix.
        QCOMPARE(
            MorvaneMarks::valueOf(u"note:", MorvaneMarks::kNotePrefix), std::optional<QString>(""));
        QVERIFY(MorvaneMarks::isAnchor(u"edit:e1"));
        QVERIFY(!MorvaneMarks::isAnchor(u"highlight:FFFF00"));
    }

    void alignmentNames()
    {
        for (const auto alignment : { DocumentTextAlignment::left, DocumentTextAlignment::center,
                 DocumentTextAlignment::right, DocumentTextAlignment::justify }) {
            QCOMPARE(
                documentTextAlignmentFromName(documentTextAlignmentName(alignment)), alignment);
        }
        QCOMPARE(documentTextAlignmentName(DocumentTextAlignment::justify), "justify");
        QCOMPARE(documentTextAlignmentFromName("Justify"), std::nullopt);
        QCOMPARE(documentTextAlignmentFromName("justified"), std::nullopt);
    }
};

MORVANE_TEST(TestMorvaneMarks)
#include "tst_morvane_marks.moc"
