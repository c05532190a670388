/*
 * Checks Roman numerals against a table of numbers, and checks that a blank chapter draws its id
 * from the sources handed to it while its heading and title follow from its number.
 */
#include "features/workspace/domain/blank_chapter.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestBlankChapter : public QObject
{
    Q_OBJECT

private slots:
    void romanNumeral_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("roman");
        QTest::newRow("1") << 1 << "I";
        QTest::newRow("4") << 4 << "IV";
        QTest::newRow("9") << 9 << "IX";
        QTest::newRow("14") << 14 << "XIV";
        QTest::newRow("40") << 40 << "XL";
        QTest::newRow("1994") << 1994 << "MCMXCIV";
        QTest::newRow("no upper limit") << 4000 << "MMMM";
        QTest::newRow("nothing below one") << 0 << "";
    }
    void romanNumeral()
    {
        QFETCH(int, number);
        QFETCH(QString, roman);
        QCOMPARE(morvane::romanNumeral(number), roman);
    }

    void theIdComesFromThePinnedSources()
    {
        // Written in base 36, 36 is 10 and 35 is z, so these fixed sources give exactly
        // chapter-10-z and the id can be compared.
        const IdSources pinned{[] { return qint64(36); }, [] { return quint32(35); }};
        const MorvaneDocument chapter = blankChapter(12, std::nullopt, pinned);
        QCOMPARE(chapter.id(), QStringLiteral("chapter-10-z"));
        QCOMPARE(chapter.blocks().first().text(), QStringLiteral("ГЛАВА XII"));
        QCOMPARE(chapter.title(), QStringLiteral("Глава 12"));
    }
};

MORVANE_TEST(TestBlankChapter)
#include "tst_blank_chapter.moc"
