/*
 * Checks how blocks, given as bare heights and page-break marks, are spread over pages, and how
 * much height a box at a given top gets inside its page's text area. A row's short notation
 * becomes a list of extents, PageBreaks plans them, and the plan is turned back into strings that
 * are compared with the row. All positions lie on one running axis on which page n starts at n ×
 * 1028. A spacer is the distance from the end of the blocks above to the page start a block is
 * pushed to.
 */
#include "features/editor/domain/correction_placement.h"
#include "features/editor/domain/page_breaks.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// Page height 1000, top and bottom margins 150, gap 28: content height 700, pitch 1028.
const PageGeometry kBreaksGeometry(700, 1000, 100, 150, 100, 150, 28);

// "400 400! 100": blocks b0, b1, … of those heights; "!" marks a page break before the block.
QList<BlockExtent> extents(const QString &notation)
{
    QList<BlockExtent> list;
    // Without SkipEmptyParts an empty notation would give one empty part, so the "empty chapter"
    // row would plan a block of height 0 instead of no block.
    const QStringList parts = notation.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        const bool pageBreak = part.endsWith(u'!');
        if (pageBreak)
            part.chop(1);
        list.append(BlockExtent(QStringLiteral("b%1").arg(i), part.toDouble(), pageBreak));
    }
    return list;
}

// "0 1 1": the page of each block; "b1=628": the spacers.
QString pagesOf(const PageLayoutPlan &plan)
{
    // This shows the page a block starts on. Further pages that a tall last block runs over don't
    // appear here, which is why the rows give pageCount as well.
    QStringList pages;
    for (const QString &id : plan.blockOrder())
        pages.append(QString::number(plan.pageOf(id)));
    return pages.join(u' ');
}

QString spacersOf(const PageLayoutPlan &plan)
{
    QStringList spacers;
    for (const QString &id : plan.blockOrder()) {
        // Blocks without a spacer are left out, so "" in a row means that no block was pushed
        // down.
        if (plan.spacerBefore().contains(id))
            spacers.append(id + u'=' + QString::number(plan.spacerBefore(id)));
    }
    return spacers.join(u' ');
}

} // namespace

class TestPageBreaks : public QObject
{
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("spacers");
        QTest::addColumn<QStringList>("oversized");

        // b1 would end at 800, past the 700 of the text area, so it moves to page 1 with a spacer
        // of 1028 − 400 = 628. b2 ends at 500 there and stays with it.
        QTest::newRow("overflow breaks") << "400 400 100" << 2 << "0 1 1" << "b1=628"
                                         << QStringList();
        // The limit is inclusive: 400 + 300 = 700 still fits, and b2 is pushed by 1028 − 700 =
        // 328.
        QTest::newRow("exactly full does not break") << "400 300 1" << 2 << "0 0 1" << "b2=328"
                                                     << QStringList();
        QTest::newRow("forced break with room left") << "100 50!" << 2 << "0 1" << "b1=928"
                                                     << QStringList();
        QTest::newRow("forced break on the first block has no effect")
            << "100! 50" << 1 << "0 0" << "" << QStringList();
        // b0 ends at 1800, on page 1, so b1 starts at the next page start, 2 × 1028 = 2056, which
        // is 256 further down.
        QTest::newRow("oversized block skips the pages it covers")
            << "1800 10" << 3 << "0 2" << "b1=256" << QStringList { "b0" };
        // A tall block doesn't share the page of the text above it: b1 is pushed by 1028 − 100 =
        // 928 and ends at 2828. b2 then starts at 3 × 1028 = 3084, again 256 further.
        QTest::newRow("oversized block after text")
            << "100 1800 10" << 4 << "0 1 3" << "b1=928 b2=256" << QStringList { "b1" };
        // A block taller than a page is planned as tall as the pages it is drawn on: a whole
        // pitch for each page but its last, then its last lines. Wherever it stands, the pages
        // it takes count, as the last block too.
        QTest::newRow("tall block alone, a line over one page") << "1048" << 2 << "0"
                                                                << "" << QStringList { "b0" };
        QTest::newRow("tall block alone, a line over two pages") << "2076" << 3 << "0"
                                                                 << "" << QStringList { "b0" };
        // 9952 is 9 × 1028 + 700: nine whole pitches and a last page filled exactly, which must
        // not open an eleventh.
        QTest::newRow("tall block alone, ten pages") << "9952" << 10 << "0"
                                                     << "" << QStringList { "b0" };
        QTest::newRow("tall block last, a line over one page") << "100 1048" << 3 << "0 1"
                                                               << "b1=928" << QStringList { "b1" };
        QTest::newRow("tall block last, a line over two pages") << "100 200 2076" << 4 << "0 0 1"
                                                                << "b2=728" << QStringList { "b2" };
        // b1 doesn't fit under b0 and b2 is too tall to join b1, so b2 starts on page 2. Its ten
        // pages make 2 + 10 = 12.
        QTest::newRow("tall block last, ten pages") << "400 400 9952" << 12 << "0 1 2"
                                                    << "b1=628 b2=628" << QStringList { "b2" };
        QTest::newRow("tall block last, after a page break") << "100 2076!" << 4 << "0 1"
                                                             << "b1=928" << QStringList { "b1" };
        QTest::newRow("tall block first") << "2076 10" << 4 << "0 3"
                                          << "b1=1008" << QStringList { "b0" };
        QTest::newRow("tall block in the middle") << "100 2076 10" << 5 << "0 1 4"
                                                  << "b1=928 b2=1008" << QStringList { "b1" };
        // b0 reaches 20 px into page 1, which makes that page taken, so b1 is pushed from 1048 to
        // 2056 by 1008. Its own two pages bring the count to 4.
        QTest::newRow("two tall blocks last") << "1048 1048" << 4 << "0 2"
                                              << "b1=1008" << QStringList { "b0", "b1" };
        // The forced break on b1 has no effect, since the block above it has used no height.
        QTest::newRow("zero heights never break") << "0 0! 0" << 1 << "0 0 0" << ""
                                                  << QStringList();
        QTest::newRow("empty chapter") << "" << 1 << "" << "" << QStringList();
    }
    void plan()
    {
        QFETCH(QString, blocks);
        QFETCH(int, pageCount);
        QFETCH(QString, pages);
        QFETCH(QString, spacers);
        QFETCH(QStringList, oversized);

        const PageLayoutPlan plan = PageBreaks::plan(extents(blocks), kBreaksGeometry);
        QCOMPARE(plan.pageCount(), pageCount);
        QCOMPARE(pagesOf(plan), pages);
        QCOMPARE(spacersOf(plan), spacers);
        // Compared as sets, so the order in which a row names its oversized blocks doesn't matter.
        QCOMPARE(plan.oversized(), QSet<QString>(oversized.cbegin(), oversized.cend()));
    }

    void blockIdsByPageLeavesCoveredPagesEmpty()
    {
        // b1 runs from 1028 to 2828, over pages 1 and 2. Page 2 keeps its empty entry, so that an
        // index in the list is still a page number.
        const PageLayoutPlan plan = PageBreaks::plan(extents("300 1800 10 20"), kBreaksGeometry);
        QCOMPARE(plan.blockIdsByPage(),
            QList<QStringList>({ { "b0" }, { "b1" }, {}, { "b2", "b3" } }));
        // The pages a tall last block takes are there too, with no block starting on them.
        QCOMPARE(PageBreaks::plan(extents("300 2076"), kBreaksGeometry).blockIdsByPage(),
            QList<QStringList>({ { "b0" }, { "b1" }, {}, {} }));
    }

    void geometryWithoutRoomGivesOnePage()
    {
        // The margins of 150 + 150 use up the page height of 300. With no content height no block
        // is placed, and the plan equals a default one, which still lists one empty page.
        const PageGeometry noRoom(700, 300, 100, 150, 100, 150, 28);
        const PageLayoutPlan plan = PageBreaks::plan(extents("100 100 100 100"), noRoom);
        QCOMPARE(plan, PageLayoutPlan());
        QCOMPARE(plan.blockIdsByPage(), QList<QStringList>({ {} }));
    }

    void plansCompareByContent()
    {
        const PageLayoutPlan a = PageBreaks::plan(extents("400 400 100"), kBreaksGeometry);
        const PageLayoutPlan b = PageBreaks::plan(extents("400 400 100"), kBreaksGeometry);
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Both plans put the blocks on pages 0 1 1. What differs is the spacer of b1, 1028 − 450 =
        // 578 against 628, so comparing page numbers alone would not tell them apart.
        QVERIFY(a != PageBreaks::plan(extents("450 400 100"), kBreaksGeometry));
        QCOMPARE(BlockExtent(QStringLiteral("b1"), 412.26).toString(),
            QStringLiteral("BlockExtent(b1, 412.3)"));
    }

    void correctionPlacement_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("bounds");
        // A top is first brought to its own page: 2046 − 1028 = 1018, which is past the text
        // area's 700.
        QTest::newRow("below the text area") << 2046.0 << 50.0 << "none";
        // 1608 − 1028 = 580 leaves 120 above the end of the text area, so the height of 200 is cut
        // to 120.
        QTest::newRow("cut at the bottom of the text area") << 1608.0 << 200.0 << "120 120";
        QTest::newRow("fits whole") << 1100.0 << 200.0 << "200 628";
        // 700 − 650 = 50 is under the minimum of 64 passed below, so there is no placement even
        // though a height of 30 would fit.
        QTest::newRow("less than the minimum left") << 650.0 << 30.0 << "none";
        // −428 + 1028 = 600, which leaves 100. A plain C++ remainder would stay negative here.
        QTest::newRow("negative top wraps to its page") << -428.0 << 100.0 << "100 100";
    }
    void correctionPlacement()
    {
        QFETCH(double, top);
        QFETCH(double, height);
        QFETCH(QString, bounds);
        const auto placed = CorrectionPlacement::forBlock(kBreaksGeometry, top, height, 64);
        QCOMPARE(placed ? QStringLiteral("%1 %2").arg(placed->height()).arg(placed->available())
                        : QStringLiteral("none"),
            bounds);
    }
};

// The class is defined in a .cpp file, so its moc output has to be included after it; without that
// its meta-object, through which Qt Test finds the slots, would not be built.
MORVANE_TEST(TestPageBreaks)
#include "tst_page_breaks.moc"
