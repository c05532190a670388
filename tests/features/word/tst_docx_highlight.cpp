/*
 * Checks the mapping between hex colours and the highlight names of a .docx file in both
 * directions. The way to a name is table-driven and accepts any string in its rows, falling back
 * to yellow, while the way back returns an empty optional for a name it does not know.
 */
#include "features/word/domain/docx_highlight.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestDocxHighlight : public QObject
{
    Q_OBJECT

private slots:
    void colourToName_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("name");
        QTest::newRow("exact") << "FFFF00"
                               << "yellow";
        // Several colours share one name: FFD700 gives yellow just as FFFF00 does, and lower-case
        // digits match too.
        QTest::newRow("lower-case second colour") << "ffd700"
                                                  << "yellow";
        QTest::newRow("with #") << "#4169E1"
                                << "blue";
        // With eight digits the alpha comes first, so FF is passed over and 90EE90 decides the
        // name.
        QTest::newRow("alpha part") << "FF90EE90"
                                    << "green";
        QTest::newRow("dark") << "800000"
                              << "darkRed";
        QTest::newRow("light grey") << "D3D3D3"
                                    << "lightGray";
        QTest::newRow("black and white") << "000000"
                                         << "black";
        QTest::newRow("in no row") << "123456"
                                   << "yellow";
        // Text that is no hex colour still gets a name, so callers need no error path.
        QTest::newRow("not a colour") << "жёлтый"
                                      << "yellow";
    }
    void colourToName()
    {
        QFETCH(QString, colour);
        QTEST(docxHighlightName(colour), "name");
    }

    void nameToColour()
    {
        QCOMPARE(docxHighlightColour(u"darkYellow"), std::optional<QString>("808000"));
        QCOMPARE(docxHighlightColour(u"lightGray"), std::optional<QString>("C0C0C0"));
        QCOMPARE(docxHighlightColour(u"none"), std::nullopt);
        // Names match by exact case, so "Yellow" is unknown although "yellow" is listed below.
        QCOMPARE(docxHighlightColour(u"Yellow"), std::nullopt);
        // Every name reads back as a colour that is written with that name again.
        for (const char16_t *name : { u"yellow", u"green", u"cyan", u"magenta", u"blue", u"red",
                 u"darkBlue", u"darkCyan", u"darkGreen", u"darkMagenta", u"darkRed", u"darkYellow",
                 u"darkGray", u"lightGray", u"black", u"white" })
            QCOMPARE(docxHighlightName(*docxHighlightColour(name)), QString::fromUtf16(name));
    }
};

MORVANE_TEST(TestDocxHighlight)
#include "tst_docx_highlight.moc"
