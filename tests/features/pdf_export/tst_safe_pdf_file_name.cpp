/*
 * Checks how a book title becomes a file name without its extension. One table covers the cleaning
 * of characters and blanks, the other the cut to a length in UTF-8 bytes; in both, a row gives a
 * title and the exact name expected for it.
 */
#include "features/pdf_export/domain/safe_pdf_file_name.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestSafePdfFileName : public QObject
{
    Q_OBJECT

private slots:
    void namesTheFile_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Тихий Дон"
                               << "Тихий Дон";
        // Runs of spaces, the no-break space among them, shrink to one space.
        QTest::newRow("trimmed, blanks joined") << "  Тихий \u00a0  Дон "
                                                << "Тихий Дон";
        // The outer white space goes before tabs and line breaks are replaced; the other way round
        // this title would give underscores, not the fallback name.
        QTest::newRow("white space only") << " \t\n "
                                          << "Рукопись";
        QTest::newRow("empty") << ""
                               << "Рукопись";
        QTest::newRow("slash and colon") << "Том 1/2: Начало"
                                         << "Том 1_2_ Начало";
        QTest::newRow("every refused character") << "a\\b/c:d*e?f\"g<h>i|j"
                                                 << "a_b_c_d_e_f_g_h_i_j";
        // Inside the title a tab or a line break is not joined like a space but becomes "_".
        QTest::newRow("tab and line break inside") << "Глава\tпервая\nвторая"
                                                   << "Глава_первая_вторая";
        QTest::newRow("control character") << "Сад\x01"
                                           << "Сад_";
        // Each refused character gives its own "_", and the fallback is not used, since the result
        // is not empty.
        QTest::newRow("only refused") << "///"
                                      << "___";
    }
    void namesTheFile()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(safePdfFileName(title), name);
    }

    // Linux refuses names over 255 bytes: the name and ".docx" must fit, cut between letters.
    void longTitlesAreCutToFitTheFileSystem_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // 255 bytes less 5 for ".docx" leave 250 for the name: 250 Latin letters, or 125 Cyrillic
        // ones of two bytes each.
        QTest::newRow("latin") << QStringLiteral("a").repeated(400)
                               << QStringLiteral("a").repeated(250);
        QTest::newRow("cyrillic, two bytes a letter")
            << QStringLiteral("я").repeated(300) << QStringLiteral("я").repeated(125);
        // 1 + 124 × 2 = 249 bytes. The one byte left cannot hold half a letter, so the name ends
        // below the limit.
        QTest::newRow("odd split") << (QStringLiteral("b") + QStringLiteral("ё").repeated(300))
                                   << (QStringLiteral("b") + QStringLiteral("ё").repeated(124));
        // Letter and accent take four bytes together: 1 + 62 × 4 = 249, and a 63rd pair would not
        // fit.
        QTest::newRow("letter with a combining accent kept whole")
            << (QStringLiteral("b") + QStringLiteral("и\u0306").repeated(100))
            << (QStringLiteral("b") + QStringLiteral("и\u0306").repeated(62));
        // Each character is two QChars and four bytes: 2 + 62 × 4 = 250 fills the limit exactly.
        QTest::newRow("outside the BMP")
            << (QStringLiteral("ab") + QString::fromUcs4(U"\U0001F4D6").repeated(100))
            << (QStringLiteral("ab") + QString::fromUcs4(U"\U0001F4D6").repeated(62));
        // The space is byte 250 and would still fit, but it is trimmed after the cut, which leaves
        // 249 letters.
        QTest::newRow("no trailing space after the cut")
            << (QStringLiteral("a").repeated(249) + QStringLiteral(" bcd"))
            << QStringLiteral("a").repeated(249);
    }
    void longTitlesAreCutToFitTheFileSystem()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(safePdfFileName(title), name);
        // Tests the expected name, which the line above has shown equal to the real one, so a
        // wrong row in the table fails as well.
        QVERIFY((name + QStringLiteral(".docx")).toUtf8().size() <= 255);
    }
};

MORVANE_TEST(TestSafePdfFileName)
#include "tst_safe_pdf_file_name.moc"
