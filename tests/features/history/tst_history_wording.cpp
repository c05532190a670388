// The history's words: word forms of the counts, the summaries and the revert notices.
#include "features/history/domain/history_wording.h"
#include "features/history/domain/manuscript_edit_set.h"
#include "features/history/domain/manuscript_edits.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::history_wording;

namespace {

// Turns a list of kind numbers into one group of chapter "c1", one edit per number, with the block
// ids b0, b1 and so on, so no two edits share a block. The kinds travel as int because the data
// tables below keep them in a QList<int> column. The texts of the edits stay at their defaults, so
// a test built on this can depend only on the kinds and on how many there are.
ManuscriptEditGroup groupOf(const QList<int> &kinds)
{
    QList<ManuscriptEdit> edits;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        ManuscriptEdit::Fields fields;
        fields.blockId = QStringLiteral("b%1").arg(i);
        fields.kind = ManuscriptEditKind(kinds.at(i));
        edits.append(ManuscriptEdit(fields));
    }
    return ManuscriptEditGroup(QStringLiteral("c1"), edits, {}, {});
}

// `texts` chapters that hold `fragments` edits between them: one group of all of them in the
// first, nothing in the others.
QList<ManuscriptEditSet> setsOf(int fragments, int texts)
{
    QList<ManuscriptEditSet> sets;
    for (int i = 0; i < texts; ++i) {
        // The parentheses in QList<int>(fragments, …) repeat the kind that many times; braces
        // would give a list of two numbers instead.
        const QList<ManuscriptEditGroup> groups = i == 0
            ? QList{groupOf(QList<int>(fragments, int(ManuscriptEditKind::rewritten)))}
            : QList<ManuscriptEditGroup>();
        // Each set gets the same two closing numbers, the empty ones too. The 11 fragments
        // expected of setsOf(11, 21) therefore come from the edits in the groups: adding up these
        // numbers over 21 sets would give 231.
        sets.append(ManuscriptEditSet(QStringLiteral("c%1").arg(i), QStringLiteral("Глава"),
                                      groups, fragments, fragments));
    }
    return sets;
}

// A chapter of the given paragraphs, "p0", "p1", …
MorvaneDocument chapterOf(const QStringList &paragraphs)
{
    // The ids follow the position, so paragraphs at the same place in two versions share an id. A
    // version with one paragraph more has an id the other lacks.
    QList<MorvaneBlock> blocks;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        blocks.append(MorvaneBlock::plain(
            QStringLiteral("p%1").arg(i), MorvaneBlockType::paragraph, paragraphs.at(i)));
    }
    return MorvaneDocument(QStringLiteral("c1"), QStringLiteral("Глава"), blocks);
}

// `words` words of prose, all different, from the `from`th on.
QString words(int count, int from = 0)
{
    // The range is half open: words(10, 90) gives слово90 to слово99. Two calls share no word as
    // long as their ranges do not overlap, and the shares expected below rest on that.
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(QStringLiteral("слово%1").arg(i));
    return list.join(u' ');
}

} // namespace

// Qt Test runs a private slot as a test and pairs it by name with the slot ending in _data, which
// fills its rows; renaming one of a pair means renaming the other. The class with Q_OBJECT stands
// in a .cpp file, so the moc output has to be included after it.
class TestHistoryWording : public QObject
{
    Q_OBJECT

private slots:
    void savedSummary_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("text");
        // Russian picks the noun by the last digits: 1, 21 take слово, 2 to 4, 22 take слова, the
        // rest слов. The numbers 11 to 14 take слов in spite of their last digit, and so does 111.
        // The sign before a removed count is U+2212, not a hyphen, and a side that is zero is left
        // out.
        QTest::newRow("both") << 21 << 3 << "Сохранено · +21 слово, \u22123 слова";
        QTest::newRow("nothing") << 0 << 0 << "Сохранено · без изменений";
        QTest::newRow("12 takes the many form") << 12 << 0 << "Сохранено · +12 слов";
        QTest::newRow("111 too") << 111 << 0 << "Сохранено · +111 слов";
        QTest::newRow("removed only") << 0 << 1 << "Сохранено · \u22121 слово";
        QTest::newRow("22") << 22 << 0 << "Сохранено · +22 слова";
    }
    void savedSummary()
    {
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(QString, text);
        // The qualification is needed: inside the class the bare name finds this slot, which takes
        // no arguments and hides the function of the namespace.
        QCOMPARE(history_wording::savedSummary(added, removed), text);
    }

    void sheetSummaries()
    {
        QCOMPARE(wordSummary(5, 2), QStringLiteral("Добавлено 5 слов · удалено 2 слова"));
        QCOMPARE(wordSummary(0, 0), QStringLiteral("Количество слов не изменилось"));
        // The two nouns are declined apart. The fragments have three forms, while the texts stand
        // after "в" and have two: тексте for 1, 21 and 101, текстах for 2 and also for 11.
        QCOMPARE(fragmentsSummary(setsOf(1, 1)), QStringLiteral("1 изменённый фрагмент в 1 тексте"));
        QCOMPARE(fragmentsSummary(setsOf(11, 21)), QStringLiteral("11 изменённых фрагментов в 21 тексте"));
        QCOMPARE(fragmentsSummary(setsOf(3, 11)), QStringLiteral("3 изменённых фрагмента в 11 текстах"));
        QCOMPARE(fragmentsSummary(setsOf(5, 2)), QStringLiteral("5 изменённых фрагментов в 2 текстах"));
        QCOMPARE(
            fragmentsSummary(setsOf(101, 101)), QStringLiteral("101 изменённый фрагмент в 101 тексте"));
        // One of eight is 12.5 percent and goes up to 13; one of two hundred is 0.5 and gives 1,
        // not 0. A whole of zero gives 0 rather than a division by zero.
        QCOMPARE(changedPercent(1, 8), 13);
        QCOMPARE(changedPercent(1, 200), 1);
        QCOMPARE(changedPercent(3, 0), 0);
    }

    // The share of text two versions do not share, by the word diff: four words of a long
    // paragraph are not the whole text, and a share is never rounded to none or to all.
    void changedTextShares_data()
    {
        QTest::addColumn<QStringList>("older");
        QTest::addColumn<QStringList>("newer");
        QTest::addColumn<QString>("share");
        const QString long1 = words(1000);
        QString fourApart = long1;
        fourApart.replace(QStringLiteral("слово500 слово501 слово502 слово503"),
            QStringLiteral("иначе501 иначе502 иначе503 иначе504"));
        // Only equal texts read as 0%. Four words of a thousand are 0.4 percent, and the next row
        // expects them worded as less than one percent.
        QTest::newRow("equal") << QStringList { long1 } << QStringList { long1 } << "0%";
        QTest::newRow("four words of a thousand, one paragraph")
            << QStringList { long1 } << QStringList { fourApart } << "меньше 1%";
        QTest::newRow("a tenth rewritten") << QStringList { words(90), words(10, 90) }
                                           << QStringList { words(90), words(10, 500) } << "10%";
        // The share is taken of the longer version: 50 new words beside 50 kept ones are 50 of
        // 100. The next row swaps the two versions and expects the same figure.
        QTest::newRow("doubled") << QStringList { words(50) }
                                 << QStringList { words(50), words(50, 100) } << "50%";
        QTest::newRow("halved") << QStringList { words(50), words(50, 100) }
                                << QStringList { words(50) } << "50%";
        // 999 of 1000 words differ, which is 99.9 percent. Rounding would make it 100, but one
        // word is kept, so 99 is the most that may be shown.
        QTest::newRow("one word of a thousand kept")
            << QStringList { words(1000) } << QStringList { words(1, 0) + u' ' + words(999, 5000) }
            << "99%";
        QTest::newRow("all rewritten")
            << QStringList { words(20) } << QStringList { words(30, 100) } << "100%";
        QTest::newRow("from an empty paragraph")
            << QStringList { QString() } << QStringList { words(3) } << "100%";
    }
    void changedTextShares()
    {
        QFETCH(QStringList, older);
        QFETCH(QStringList, newer);
        QFETCH(QString, share);
        QCOMPARE(
            changedTextShare(ManuscriptEdits::between(chapterOf(older), chapterOf(newer))), share);
        // The same distance whichever way it is measured.
        QCOMPARE(
            changedTextShare(ManuscriptEdits::between(chapterOf(newer), chapterOf(older))), share);
    }

    void revertNotices_data()
    {
        constexpr int added = int(ManuscriptEditKind::added);
        constexpr int removed = int(ManuscriptEditKind::removed);
        constexpr int rewritten = int(ManuscriptEditKind::rewritten);
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QString>("notice");
        // A single edit is worded without its number. The 21 below keeps the number but takes the
        // singular noun and verb, so "exactly one" and "ends in one" are separate cases.
        QTest::newRow("one added") << QList{added} << "Добавленный фрагмент будет удалён.";
        QTest::newRow("two added") << QList{added, added}
                                   << "2 добавленных фрагмента будут удалены.";
        QTest::newRow("five added")
            << QList<int>(5, added) << "5 добавленных фрагментов будут удалены.";
        QTest::newRow("eleven added")
            << QList<int>(11, added) << "11 добавленных фрагментов будут удалены.";
        QTest::newRow("twenty-one added")
            << QList<int>(21, added) << "21 добавленный фрагмент будет удалён.";
        QTest::newRow("one removed") << QList{removed}
                                     << "Удалённый фрагмент снова появится в тексте.";
        QTest::newRow("two removed")
            << QList { removed, removed } << "2 удалённых фрагмента снова появятся в тексте.";
        QTest::newRow("101 removed")
            << QList<int>(101, removed) << "101 удалённый фрагмент снова появится в тексте.";
        QTest::newRow("12 removed")
            << QList<int>(12, removed) << "12 удалённых фрагментов снова появятся в тексте.";
        QTest::newRow("one rewritten")
            << QList { rewritten } << "Этот фрагмент вернётся к прежней формулировке.";
        QTest::newRow("three rewritten") << QList{rewritten, rewritten, rewritten}
                                         << "3 фрагмента вернутся к прежним формулировкам.";
        // With 21 the verb is singular but the wordings stay plural; only a lone fragment goes
        // back to one former wording.
        QTest::newRow("21 rewritten")
            << QList<int>(21, rewritten) << "21 фрагмент вернётся к прежним формулировкам.";
        QTest::newRow("five rewritten")
            << QList<int>(5, rewritten) << "5 фрагментов вернутся к прежним формулировкам.";
        // Mixed kinds get one fixed sentence with no numbers, plural even though there is a single
        // edit of each kind here.
        QTest::newRow("mixed") << QList{added, rewritten}
                               << "Добавленные фрагменты исчезнут, а изменённые и удалённые "
                                  "вернутся к прежнему виду.";
    }
    void revertNotices()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(QString, notice);
        QCOMPARE(revertNotice(groupOf(kinds)), notice);
    }

    // The sheet's summary and the confirmation of a revert count one group alike: a card of two
    // rewritten paragraphs is two fragments in both.
    void oneCountForOneRevert()
    {
        const int rewritten = int(ManuscriptEditKind::rewritten);
        const ManuscriptEditGroup two = groupOf({rewritten, rewritten});
        // One set holding one group of two edits: the summary, the notice and fragmentCount must
        // all say 2, not 1 for the single group.
        const ManuscriptEditSet set(QStringLiteral("c1"), QStringLiteral("Глава"), {two}, 2, 2);
        QCOMPARE(fragmentsSummary({set}), QStringLiteral("2 изменённых фрагмента в 1 тексте"));
        QCOMPARE(revertNotice(two), QStringLiteral("2 фрагмента вернутся к прежним формулировкам."));
        QCOMPARE(fragmentCount(two), 2);
    }
};

MORVANE_TEST(TestHistoryWording)

#include "tst_history_wording.moc"
