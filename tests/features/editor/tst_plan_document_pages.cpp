/*
 * Checks that a whole document is split into pages by the measured layout heights of its blocks,
 * on a page small enough for a few sentences to fill. Blocks are made from one repeated sentence,
 * laid out in a column of 400 px and paged, and the pages are compared as strings of block ids.
 * The same measuring is then run over a layout cache, whose build counter shows what was laid out
 * again, and over positions of blocks that are already drawn. Text heights depend on the fonts at
 * hand, so the tests that lay out text compare results with one another and not with fixed pixel
 * values.
 */
#include "core/model/morvane_block_keys.h"
#include "editor_fixtures.h"
#include "features/editor/domain/block_layout_cache.h"
#include "features/editor/domain/document_block_metrics.h"
#include "features/editor/domain/page_breaks.h"
#include "features/editor/domain/plan_document_pages.h"
#include "support/test_registry.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// The space at the end keeps repeated copies apart; paragraphText() trims the one left after the
// last copy.
const QString kSentence = QStringLiteral(
    "Вечером она вернулась домой, долго стояла у окна и смотрела, как над рекой поднимается "
    "туман, пока в соседнем доме не погасли последние огни. ");

// A small page: a text column of 400 × 300 px, classic canvas, pitch 528.
const PageGeometry kSquarePageGeometry(500, 500, 50, 100, 50, 100, 28);

QString paragraphText(int sentences)
{
    return kSentence.repeated(sentences).trimmed();
}

MorvaneBlock textBlock(const QString &id, int sentences, const Json &metadata = Json::object())
{
    return MorvaneBlock(id, MorvaneBlockType::paragraph, { MorvaneTextRun(paragraphText(sentences)) },
        MorvaneMetadata(metadata));
}

QStringList pageIds(const QList<QList<MorvaneBlock>> &pages)
{
    // A page without blocks gives an empty string and keeps its place, so comparing two lists also
    // compares their page counts.
    QStringList result;
    for (const QList<MorvaneBlock> &page : pages)
        result.append(blockIds(page).join(u','));
    return result;
}

// The value is stored as the JSON it is given, so a test can tell the boolean true from the text
// "true".
Json pageBreak(const Json &value)
{
    return Json { { std::string(MorvaneBlockKeys::kPageBreakBefore), value } };
}

} // namespace

class TestPlanDocumentPages : public QObject
{
    Q_OBJECT

private slots:
    void emptyChapterIsOneEmptyPage()
    {
        const auto pages = planDocumentPages(chapter(QList<MorvaneBlock>()), DocumentAppearance(), kSquarePageGeometry);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().isEmpty());
    }

    void pagesFollowTheMeasuredHeights()
    {
        QList<MorvaneBlock> blocks;
        // Lengths alternate between one and two sentences, so the breaks can't be right by merely
        // counting blocks.
        for (int i = 0; i < 12; ++i)
            blocks.append(textBlock(QStringLiteral("b%1").arg(i), 1 + i % 2));
        const MorvaneDocument document = chapter(blocks);
        const auto pages = planDocumentPages(document, DocumentAppearance(), kSquarePageGeometry);

        // The same plan by hand: each block's own layout height at the column width.
        QList<BlockExtent> extents;
        // The width must equal the text column of kSquarePageGeometry, 500 − 50 − 50 = 400. At
        // another width the lines would wrap differently and these heights would no longer be the
        // planned ones.
        for (const MorvaneBlock &block : blocks)
            extents.append(BlockExtent(block.id(), BlockLayout::build(block, ManuscriptTypography(), 400)->height()));
        const PageLayoutPlan plan = PageBreaks::plan(extents, kSquarePageGeometry);
        QVERIFY(plan.oversized().isEmpty());
        const QList<QStringList> expected = plan.blockIdsByPage();
        // More than two pages means at least two breaks are compared; with a single page the
        // comparison below would hold whatever the break rule.
        QVERIFY(expected.size() > 2);
        QStringList expectedText;
        for (const QStringList &page : expected)
            expectedText.append(page.join(u','));
        QCOMPARE(pageIds(pages), expectedText);
        // Pages hand back the document's own block values.
        QVERIFY(pages.first().first().isSameAs(blocks.first()));
        // Every block is on one page, and no page overflows its text area.
        for (const QList<MorvaneBlock> &page : pages) {
            double used = 0;
            for (const MorvaneBlock &block : page)
                used += BlockLayout::build(block, ManuscriptTypography(), 400)->height();
            // The second condition lets a page be overfull when one block alone is taller than the
            // text area, as such a block can't be moved anywhere better.
            QVERIFY(used <= kSquarePageGeometry.contentHeight() || page.size() == 1);
        }
    }

    void continuousCanvasPlansWithItsOwnGap()
    {
        QList<MorvaneBlock> blocks;
        for (int i = 0; i < 40; ++i)
            blocks.append(textBlock(QStringLiteral("b%1").arg(i), 2));
        const MorvaneDocument document = chapter(blocks);
        const DocumentAppearance continuous = DocumentAppearance().withCanvasMode(CanvasMode::continuous);
        // The gap never changes where a page breaks, only the pitch.
        QCOMPARE(pageIds(planDocumentPages(document, continuous, kSquarePageGeometry)),
            pageIds(planDocumentPages(document, DocumentAppearance(), kSquarePageGeometry)));
        // A larger type needs more pages.
        const DocumentAppearance large = DocumentAppearance().withTypography(ManuscriptTypography().withFontSizePt(20));
        QVERIFY(planDocumentPages(document, large, kSquarePageGeometry).size()
            > planDocumentPages(document, DocumentAppearance(), kSquarePageGeometry).size());
    }

    void pageBreakBefore_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pageCount");
        // The values are JSON source text and are parsed in the test: true becomes a boolean,
        // while the escaped quotes in the next row make it a string.
        QTest::newRow("boolean true breaks") << "true" << 2;
        QTest::newRow("the text \"true\" does not") << "\"true\"" << 1;
        QTest::newRow("false does not") << "false" << 1;
    }
    void pageBreakBefore()
    {
        QFETCH(QString, value);
        QFETCH(int, pageCount);
        // Two blocks of one sentence fit on one page, as the rows that expect 1 show, so a second
        // page can come only from the break.
        const MorvaneDocument document = chapter({ textBlock(QStringLiteral("a"), 1),
            textBlock(QStringLiteral("b"), 1, pageBreak(Json::parse(value.toStdString()))) });
        QCOMPARE(planDocumentPages(document, DocumentAppearance(), kSquarePageGeometry).size(), pageCount);
        // On the first block a break has nothing to break from.
        const MorvaneDocument first = chapter({ textBlock(QStringLiteral("a"), 1, pageBreak(true)) });
        QCOMPARE(planDocumentPages(first, DocumentAppearance(), kSquarePageGeometry).size(), 1);
    }

    // "a" alone, then the long block's first page and the pages its other lines go on, then
    // "after" when there is a block after it: as the chapter's last block the long one still
    // counts every page it is drawn on.
    void blockTallerThanAPageReservesThePagesItIsDrawnOn_data()
    {
        QTest::addColumn<bool>("last");
        QTest::newRow("a block after it") << false;
        QTest::newRow("the chapter's last block") << true;
    }
    void blockTallerThanAPageReservesThePagesItIsDrawnOn()
    {
        QFETCH(bool, last);
        QList<MorvaneBlock> blocks { textBlock(QStringLiteral("a"), 1),
            textBlock(QStringLiteral("long"), 30) };
        if (!last)
            blocks.append(textBlock(QStringLiteral("after"), 1));
        const auto pages
            = planDocumentPages(chapter(blocks), DocumentAppearance(), kSquarePageGeometry);
        // Built with the same typography and width as the plan, so the number of fragments at the
        // page's content height says independently how many pages the block is drawn on.
        const auto layout = BlockLayout::build(blocks.at(1), ManuscriptTypography(), 400);
        const int fragmentCount = int(layout->fragments(kSquarePageGeometry.contentHeight()).size());
        // At least three fragments make the loop below look at two or more empty pages. If the
        // block fitted on one page, the loop would check nothing.
        QVERIFY(fragmentCount >= 3);
        // With 3 fragments and a block after it, "a" is on page 0, "long" on page 1, pages 2 and 3
        // are empty and "after" is on page 4: 1 + 3 + 1 = 5. As the last block it gives 4.
        QCOMPARE(pages.size(), 1 + fragmentCount + (last ? 0 : 1));
        QCOMPARE(pageIds(pages).first(), QStringLiteral("a"));
        QCOMPARE(pageIds(pages).at(1), QStringLiteral("long"));
        for (int i = 2; i < 1 + fragmentCount; ++i)
            QVERIFY(pages.at(i).isEmpty());
        if (!last)
            QCOMPARE(pageIds(pages).last(), QStringLiteral("after"));
    }

    void cacheLaysOutOnlyWhatChanged()
    {
        QList<MorvaneBlock> blocks;
        for (int i = 0; i < 30; ++i)
            blocks.append(textBlock(QStringLiteral("b%1").arg(i), 2));
        BlockLayoutCache cache;
        cache.setTypesetting(ManuscriptTypography(), 400);
        const QList<BlockExtent> first = DocumentBlockMetrics::measure(blocks, cache, kSquarePageGeometry);
        // The counter is never reset in this test, so each later number builds on this one: 31 and
        // 32 after single changes, then 62.
        QCOMPARE(cache.builds(), 30);

        // One keystroke: one new block value.
        blocks[7] = blocks.at(7).withRuns({ MorvaneTextRun(blocks.at(7).text() + u'ж') });
        // Measuring goes over all 30 blocks again, but 29 layouts come from the cache and one is
        // built.
        DocumentBlockMetrics::measure(blocks, cache, kSquarePageGeometry);
        QCOMPARE(cache.builds(), 31);

        // An equal value that is not the same one is laid out again.
        blocks[3] = blocks.at(3).withRuns(blocks.at(3).runs());
        DocumentBlockMetrics::measure(blocks, cache, kSquarePageGeometry);
        QCOMPARE(cache.builds(), 32);

        // Unchanged typography keeps everything; another column width drops everything.
        cache.setTypesetting(ManuscriptTypography(), 400);
        DocumentBlockMetrics::measure(blocks, cache, kSquarePageGeometry);
        QCOMPARE(cache.builds(), 32);
        cache.setTypesetting(ManuscriptTypography(), 380);
        const QList<BlockExtent> narrower = DocumentBlockMetrics::measure(blocks, cache, kSquarePageGeometry);
        // All 30 layouts were built for the old width and none can be reused: 32 + 30 = 62.
        QCOMPARE(cache.builds(), 62);
        // Equality is allowed because 20 px less may leave a paragraph with the same number of
        // lines.
        QVERIFY(narrower.first().height() >= first.first().height());

        // Layouts of blocks that are not named here are dropped, so a cache trimmed to the current
        // ids doesn't keep those of deleted blocks.
        cache.retainOnly({ QStringLiteral("b1") });
        QVERIFY(cache.cached(QStringLiteral("b1")));
        QVERIFY(!cache.cached(QStringLiteral("b2")));
    }

    void measureLaidOutDocument_data()
    {
        using Nodes = QList<DocumentBlockMetrics::NodeBox>;
        QTest::addColumn<Nodes>("nodes");
        QTest::addColumn<QString>("extents");
        // A block's height is the distance to the next top, minus the spacer of 250 that the test
        // gives to "b": 300 − 0 − 250 = 50 for "a" and 350 − 300 = 50 for "b". "c" has no block
        // after it and falls back to its own height, 30.
        QTest::newRow("down to the next block, less its spacer")
            << Nodes { { "a", 0.0, 40 }, { "b", 300.0, 40 }, { "c", 350.0, 30 } }
            << "BlockExtent(a, 50.0) BlockExtent(b, 50.0) BlockExtent(c, 30.0)";
        // "x" has no top, so there is no distance to it and "a" takes its own height of 40. The
        // distance is not stretched on to "c", which would give 100.
        QTest::newRow("unmeasured blocks are left out")
            << Nodes { { "a", 0.0, 40 }, { "x", std::nullopt, 0 }, { "c", 100.0, 30 } }
            << "BlockExtent(a, 40.0) BlockExtent(c, 30.0)";
        // 90 − 100 = −10 is raised to 0, as a negative height would pull the blocks after it
        // upwards in a plan.
        QTest::newRow("a negative distance is 0")
            << Nodes { { "a", 100.0, 40 }, { "c", 90.0, 30 } }
            << "BlockExtent(a, 0.0) BlockExtent(c, 30.0)";
    }
    void measureLaidOutDocument()
    {
        QFETCH(QList<DocumentBlockMetrics::NodeBox>, nodes);
        QFETCH(QString, extents);
        // This overload takes positions instead of blocks, with the spacers by block id and the
        // ids that have a page break before them.
        const QList<BlockExtent> measured = DocumentBlockMetrics::measure(
            nodes, { { QStringLiteral("b"), 250.0 } }, { QStringLiteral("c") });
        QStringList text;
        for (const BlockExtent &extent : measured)
            text.append(extent.toString());
        QCOMPARE(text.join(u' '), extents);
        // "c" is the last block in all three rows and the one id passed as having a break, so the
        // flag must have reached its extent.
        QVERIFY(measured.last().pageBreakBefore());
    }
};

MORVANE_TEST(TestPlanDocumentPages)
#include "tst_plan_document_pages.moc"
