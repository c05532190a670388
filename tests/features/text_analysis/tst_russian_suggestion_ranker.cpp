/*
 * Checks from tables how spelling candidates are scored and ordered. One table fixes the weighted
 * edit distance, another the number given to a word's capitalisation, and the last the finished
 * ranking, where both matter. Qt Test calls the function ending in _data first and then runs the
 * test of the same name once per row.
 */
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

const RussianSuggestionRanker &ranker()
{
    return RussianSuggestionRanker::shared();
}

} // namespace

class TestRussianSuggestionRanker : public QObject
{
    Q_OBJECT

private slots:
    void distances_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("cost");
        QTest::newRow("same") << "кот"
                              << "кот" << 0.0;
        // The smallest cost in this table apart from zero, so a word typed without its dots finds
        // its match first.
        QTest::newRow("е for ё") << "ежик"
                                 << "ёжик" << 0.08;
        QTest::newRow("insertion") << "ежик"
                                   << "ежика" << 1.12;
        QTest::newRow("inserted space") << "ежик"
                                        << "ежи к" << 1.12;
        // A swap of neighbours is one step at 0.58, cheaper than replacing both letters.
        QTest::newRow("transposition") << "пирвет"
                                       << "привет" << 0.58;
        QTest::newRow("neighbour keys ц у") << "ц"
                                            << "у" << 0.62;
        QTest::newRow("two columns apart ц к") << "ц"
                                               << "к" << 0.92;
        QTest::newRow("vowels о а") << "о"
                                    << "а" << 0.55;
        // Columns are counted straight down: й has ф directly below and, in the next row, ы one
        // column aside. Both cost as little as a neighbour in the same row.
        QTest::newRow("й and ф without stagger") << "й"
                                                 << "ф" << 0.62;
        QTest::newRow("й and ы without stagger") << "й"
                                                 << "ы" << 0.62;
        QTest::newRow("rows two apart й я") << "й"
                                            << "я" << 0.92;
        // With no key position for ё, the vowel cost of 0.55 applies.
        QTest::newRow("ё has no key") << "ёж"
                                      << "эж" << 0.55;
        // Adjacent on a Latin keyboard, yet charged 0.92: the discount for near keys does not
        // reach them.
        QTest::newRow("Latin letters") << "q"
                                       << "w" << 0.92;
        // Three insertions at 1.12 make 3.36.
        QTest::newRow("empty against word") << ""
                                            << "кот" << 3.36;
        QTest::newRow("deletion at the end") << "котт"
                                             << "кот" << 1.12;
        // Only the two vowels differ: 2 × 0.55 = 1.10.
        QTest::newRow("common prefix and suffix kept out") << "молоко"
                                                           << "малако" << 1.10;
        // The emoji takes two UTF-16 units but is charged as one insertion; by units the cost
        // would be 2.24.
        QTest::newRow("code points, not UTF-16 units") << "а"
                                                       << "а\U0001F600" << 1.12;
    }
    void distances()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, cost);
        // QCOMPARE allows doubles a small tolerance, so a sum of steps need not match the literal
        // bit for bit. The reverse call holds the cost to being symmetric.
        QCOMPARE(RussianSuggestionRanker::distance(a, b), cost);
        QCOMPARE(RussianSuggestionRanker::distance(b, a), cost);
    }

    void caseShapes_data()
    {
        QTest::addColumn<QString>("text");
        // 0 is lower case or empty, 1 a leading capital, 2 text with no lower-case letter.
        QTest::addColumn<int>("shape");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("lower") << "москва" << 0;
        QTest::newRow("capital") << "Москва" << 1;
        QTest::newRow("all upper") << "МОСКВА" << 2;
        QTest::newRow("one capital letter") << "Я" << 2;
        // A digit has no case, so 5 passes for a capital here and 42 below for all upper case.
        QTest::newRow("starts with a digit") << "5ка" << 1;
        QTest::newRow("digits only") << "42" << 2;
    }
    void caseShapes()
    {
        QFETCH(QString, text);
        QFETCH(int, shape);
        QCOMPARE(RussianSuggestionRanker::caseShape(text), shape);
    }

    void ranking_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<QStringList>("ranked");
        QTest::newRow("scores keep the order") << "ежик" << QStringList { "ёжик", "ежика", "ежи к" }
                                               << QStringList { "ёжик", "ежика", "ежи к" };
        // кот needs a deletion at 1.12; the other four replace one letter for less and keep their
        // given order.
        QTest::newRow("cheaper substitutions move up")
            << "котт" << QStringList { "кот", "коте", "кота", "коту", "коты" }
            << QStringList { "коте", "кота", "коту", "коты", "кот" };
        // Both candidates are one insertion away, 1.12 each in the distance table, so the penalty
        // for the space comes from the ranking itself.
        QTest::newRow("space costs extra")
            << "ежик" << QStringList { "ежи к", "ежика" } << QStringList { "ежика", "ежи к" };
        // Candidates that differ only in case become one entry, and the one whose case fits the
        // typed word wins, whichever came first.
        QTest::newRow("same key keeps the cheaper case")
            << "масква" << QStringList { "Москва", "москва" } << QStringList { "москва" };
        QTest::newRow("same key in the other order")
            << "масква" << QStringList { "москва", "Москва" } << QStringList { "москва" };
        QTest::newRow("capitalised word keeps the capital")
            << "Масква" << QStringList { "Москва", "москва" } << QStringList { "Москва" };
        // Each is one insertion away from кт, so the sort has to be stable to return them as
        // given.
        QTest::newRow("equal scores keep the library's order")
            << "кт" << QStringList { "кто", "кот", "кит" } << QStringList { "кто", "кот", "кит" };
        QTest::newRow("blank candidates are dropped")
            << "кот" << QStringList { "", "  ", "\u00A0" } << QStringList {};
        QTest::newRow("empty list") << "кот" << QStringList {} << QStringList {};
    }
    void ranking()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, suggestions);
        QFETCH(QStringList, ranked);
        QCOMPARE(ranker().rank(word, suggestions), ranked);
    }
};

MORVANE_TEST(TestRussianSuggestionRanker)
#include "tst_russian_suggestion_ranker.moc"
