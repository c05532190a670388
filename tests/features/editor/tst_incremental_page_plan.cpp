/*
 * Checks a page plan that is kept and updated across edits against one worked out from nothing for
 * the same blocks. Chapters are lists of blocks whose text is their height, and both plans are
 * written out as strings, so one comparison covers pages, page numbers and tall blocks. The kept
 * plan carries its state from one update to the next, so each test feeds successive chapters to
 * the same object. The last test also reads how much work an update did, and those figures
 * describe the latest update alone.
 */
#include "core/model/morvane_block_keys.h"
#include "core/model/project_json.h"
#include "features/editor/domain/incremental_page_plan.h"
#include "features/editor/domain/page_breaks.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace morvane;

namespace {

// Page height 1000, top and bottom margins 150, gap 28: content height 700, pitch 1028.
const PageGeometry kPlanGeometry(700, 1000, 100, 150, 100, 150, 28);

// A block's text is its height, so that the plan can be checked without fonts.
MorvaneBlock block(const QString &id, double height, bool pageBreak = false)
{
    // The height goes through text and back, so it has to survive QString::number, which keeps six
    // significant digits; the whole numbers used here, such as 275 or 2500, do.
    const MorvaneBlock plain
        = MorvaneBlock::plain(id, MorvaneBlockType::paragraph, QString::number(height));
    return pageBreak
        ? plain.withMetadata(MorvaneMetadata().with(MorvaneBlockKeys::kPageBreakBefore, Json(true)))
        : plain;
}

// Both plans measure blocks through this one function, so a difference between them cannot come
// from the measuring.
BlockExtent extentOf(const MorvaneBlock &block)
{
    return BlockExtent(block.id(), block.text().toDouble(), MorvaneBlockKeys::startsPage(block));
}

// "b0 b1 | b2 | | b3": the pages and their block ids; then the page of each block and the
// blocks taller than a page.
QString describe(const QList<QStringList> &pages, const QList<int> &pageOfEach,
    const QStringList &oversized)
{
    // A page without blocks still adds an empty part, so a missing or extra empty page between
    // others changes the string.
    QStringList parts;
    for (const QStringList &page : pages)
        parts.append(page.join(u' '));
    QStringList numbers;
    for (int page : pageOfEach)
        numbers.append(QString::number(page));
    return parts.join(QStringLiteral(" | ")) + QStringLiteral(" / ") + numbers.join(u' ')
        + QStringLiteral(" / ") + oversized.join(u' ');
}

// The expected answer, planned from the full list on each call. Pages are looked up by block id,
// so ids must be unique within a chapter. Tall blocks are gathered in chapter order.
QString wholePlanOf(const QList<MorvaneBlock> &blocks)
{
    QList<BlockExtent> extents;
    for (const MorvaneBlock &b : blocks)
        extents.append(extentOf(b));
    const PageLayoutPlan plan = PageBreaks::plan(extents, kPlanGeometry);
    QList<int> pageOfEach;
    QStringList oversized;
    for (const MorvaneBlock &b : blocks) {
        pageOfEach.append(plan.pageOf(b.id()));
        if (plan.oversized().contains(b.id()))
            oversized.append(b.id());
    }
    QList<QStringList> pages = plan.blockIdsByPage();
    return describe(pages.isEmpty() ? QList<QStringList> { {} } : pages, pageOfEach, oversized);
}

// Updates the caller's plan in place, so what it kept from earlier calls is part of what is
// tested. Here pages and tall blocks are read by index, and the tall ones stay in the order the
// plan gives them, which must therefore be chapter order to match.
QString keptPlanOf(IncrementalPagePlan &plan, const QList<MorvaneBlock> &blocks)
{
    plan.update(blocks, kPlanGeometry, extentOf);
    QList<int> pageOfEach;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        pageOfEach.append(plan.pageOf(i));
    QStringList oversized;
    for (qsizetype index : plan.oversized())
        oversized.append(blocks.at(index).id());
    return describe(plan.pages(), pageOfEach, oversized);
}

// A chapter of 40 blocks of 90 to 300 px, a page break before block 20, one block taller than a
// page (block 30, over two and a half pages).
QList<MorvaneBlock> fixtureChapter()
{
    QList<MorvaneBlock> blocks;
    for (int i = 0; i < 40; ++i) {
        // Block 5 gets 90 + 185 % 211 = 275, block 12 gets 90 + 444 % 211 = 112. The uneven
        // heights make pages hold different numbers of blocks.
        const double height = i == 30 ? 1800 : 90 + (i * 37) % 211;
        blocks.append(block(QStringLiteral("b%1").arg(i), height, i == 20));
    }
    return blocks;
}

using Edit = std::function<void(QList<MorvaneBlock> &)>;

// Gives the block at index a new height but keeps its id and page break, so height is the one
// thing that changes.
Edit retype(int index, double height)
{
    return [=](QList<MorvaneBlock> &blocks) {
        const MorvaneBlock &old = blocks.at(index);
        blocks[index] = block(old.id(), height, MorvaneBlockKeys::startsPage(old));
    };
}

} // namespace

// QTest keeps column values by meta type, so a std::function needs this to be put in a row and
// fetched again.
Q_DECLARE_METATYPE(Edit)

class TestIncrementalPagePlan : public QObject
{
    Q_OBJECT

private slots:
    void equalsTheWholePlanAfterEveryKindOfEdit_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("a letter, same height") << retype(5, 90 + (5 * 37) % 211);
        QTest::newRow("a letter that wraps a line") << retype(5, 90 + (5 * 37) % 211 + 20);
        QTest::newRow("a line fewer in the last block") << retype(39, 60);
        // The lambda is wrapped in Edit because the row stores a value under its own type, and a
        // bare lambda would not match the column.
        QTest::newRow("Enter in the middle") << Edit([](QList<MorvaneBlock> &blocks) {
            // A copy, since block 12 is overwritten before its old height is read: 112 becomes 100
            // here and 52 in the new block.
            const MorvaneBlock old = blocks.at(12);
            blocks[12] = block(old.id(), 100);
            blocks.insert(13, block("split", old.text().toDouble() - 60));
        });
        QTest::newRow("Enter at the very start") << Edit(
            [](QList<MorvaneBlock> &blocks) { blocks.insert(0, block("new-first", 30)); });
        QTest::newRow("Enter at the end")
            << Edit([](QList<MorvaneBlock> &blocks) { blocks.append(block("new-last", 30)); });
        QTest::newRow("join two blocks") << Edit([](QList<MorvaneBlock> &blocks) {
            blocks[7] = block(blocks.at(7).id(), 400);
            blocks.removeAt(8);
        });
        QTest::newRow("join into the first") << Edit([](QList<MorvaneBlock> &blocks) {
            blocks[0] = block(blocks.at(0).id(), 330);
            blocks.removeAt(1);
        });
        QTest::newRow("delete the last block")
            << Edit([](QList<MorvaneBlock> &blocks) { blocks.removeLast(); });
        QTest::newRow("delete a selection across pages")
            << Edit([](QList<MorvaneBlock> &blocks) { blocks.remove(3, 14); });
        // Each insertion goes in at 25 and pushes the earlier ones down, so pasted-8 comes first
        // and pasted-0 last. Together they add 1350 px, nearly two pages of content.
        QTest::newRow("paste several paragraphs") << Edit([](QList<MorvaneBlock> &blocks) {
            for (int i = 0; i < 9; ++i)
                blocks.insert(25, block(QStringLiteral("pasted-%1").arg(i), 150));
        });
        QTest::newRow("page break set") << Edit([](QList<MorvaneBlock> &blocks) {
            blocks[9] = block(blocks.at(9).id(), blocks.at(9).text().toDouble(), true);
        });
        // Leaving out the third argument makes a block without a break; the height stays as it
        // was.
        QTest::newRow("page break removed") << Edit([](QList<MorvaneBlock> &blocks) {
            blocks[20] = block(blocks.at(20).id(), blocks.at(20).text().toDouble());
        });
        QTest::newRow("a block grows taller than a page") << retype(3, 2500);
        QTest::newRow("the tall block shrinks") << retype(30, 200);
        // The pages a tall last block takes end the chapter.
        QTest::newRow("the last block grows taller than a page") << retype(39, 2500);
        QTest::newRow("a tall block added at the end")
            << Edit([](QList<MorvaneBlock> &blocks) { blocks.append(block("tall-last", 2100)); });
        QTest::newRow("everything after the tall block deleted")
            << Edit([](QList<MorvaneBlock> &blocks) { blocks.remove(31, 9); });
        // Blocks 2 to 32 each move down one place, so the page break and the tall block change
        // index without changing themselves.
        QTest::newRow("a block moved up") << Edit([](QList<MorvaneBlock> &blocks) {
            blocks.move(33, 2);
        });
        // Rebuilding the blocks this way also drops the page break of block 20, so heights and
        // breaks change together.
        QTest::newRow("every block replaced") << Edit([](QList<MorvaneBlock> &blocks) {
            for (MorvaneBlock &b : blocks)
                b = block(b.id(), b.text().toDouble() + 1);
        });
        QTest::newRow("everything deleted")
            << Edit([](QList<MorvaneBlock> &blocks) { blocks.clear(); });
        QTest::newRow("one block left") << Edit([](QList<MorvaneBlock> &blocks) {
            blocks.remove(1, blocks.size() - 1);
        });
    }

    void equalsTheWholePlanAfterEveryKindOfEdit()
    {
        QFETCH(Edit, edit);
        QList<MorvaneBlock> blocks = fixtureChapter();
        IncrementalPagePlan plan;
        QCOMPARE(keptPlanOf(plan, blocks), wholePlanOf(blocks));
        edit(blocks);
        QCOMPARE(keptPlanOf(plan, blocks), wholePlanOf(blocks));
        // And back: the kept plan follows the chapter in both directions.
        blocks = fixtureChapter();
        QCOMPARE(keptPlanOf(plan, blocks), wholePlanOf(blocks));
    }

    void equalsTheWholePlanThroughALongRunOfRandomEdits()
    {
        // The fixed seed repeats the same run of edits, so a failing step can be reached again.
        QRandomGenerator random(20261214);
        QList<MorvaneBlock> blocks = fixtureChapter();
        IncrementalPagePlan plan;
        int fresh = 0;
        for (int step = 0; step < 400; ++step) {
            // The range given to bounded must not be empty, hence the fixed 0 for an empty
            // chapter.
            const qsizetype at = blocks.isEmpty() ? 0 : random.bounded(int(blocks.size()));
            // Heights run from 20 to 319; about one in 25 gets 900 more, which puts it above the
            // 700 px of a page.
            const double height = 20 + random.bounded(300) + (random.bounded(25) == 0 ? 900 : 0);
            // One step in five inserts a block, one in five removes up to three, and the rest
            // replace one. Removals outweigh insertions, so the chapter tends to shrink and can
            // run empty; the other two cases check for that, while an insertion fills it again.
            switch (random.bounded(5)) {
            case 0:
                // The counter gives each inserted block an id not used before, which the lookup by
                // id in the whole plan relies on.
                blocks.insert(at, block(QStringLiteral("n%1").arg(++fresh), height,
                                      random.bounded(10) == 0));
                break;
            case 1:
                // The count is cut to what is left: from index 38 of 40 blocks, at most two go.
                if (!blocks.isEmpty())
                    blocks.remove(at, std::min<qsizetype>(1 + random.bounded(3), blocks.size() - at));
                break;
            default:
                if (!blocks.isEmpty())
                    blocks[at] = block(blocks.at(at).id(), height, random.bounded(10) == 0);
                break;
            }
            QCOMPARE(keptPlanOf(plan, blocks), wholePlanOf(blocks));
        }
    }

    void enterInALongChapterPlacesAboutAPage()
    {
        QList<MorvaneBlock> blocks;
        // Heights lie between 60 and 229, so a page holds about five blocks and no block is taller
        // than a page.
        for (int i = 0; i < 5000; ++i)
            blocks.append(block(QStringLiteral("b%1").arg(i), 60 + (i * 53) % 170));
        IncrementalPagePlan plan;
        plan.update(blocks, kPlanGeometry, extentOf);
        QCOMPARE(plan.lastPlaced(), 5000);

        // Block 2500 is 130 px high; it becomes 40 and a new block of 110 follows, so the text
        // after it starts 20 px lower than before.
        const MorvaneBlock split = blocks.at(2500);
        blocks[2500] = block(split.id(), 40);
        blocks.insert(2501, block("after-enter", split.text().toDouble() - 20));
        plan.update(blocks, kPlanGeometry, extentOf);
        // Thirty blocks are some six pages, which leaves the plan room to meet its old page breaks
        // again while ruling out a pass over the remaining 2500.
        QVERIFY2(plan.lastPlaced() < 30, qPrintable(QString::number(plan.lastPlaced())));
        // What lies before the split paragraph stays: its page from the end of the block
        // before it is all that can have moved there.
        QVERIFY(plan.lastRemade());
        QCOMPARE(plan.lastRemade()->page, plan.pageOf(2499));
        // Adds up the heights from block 2499 back to the first block on its page, which is how
        // far down that page the remade part must begin.
        double above = 0;
        for (qsizetype i = 2499; i >= 0 && plan.pageOf(i) == plan.pageOf(2499); --i)
            above += blocks.at(i).text().toDouble();
        QCOMPARE(plan.lastRemade()->above, above);
        // This updates the plan again, so it has to come after the checks of lastPlaced and
        // lastRemade above, whose values it replaces.
        QCOMPARE(keptPlanOf(plan, blocks), wholePlanOf(blocks));

        // Unchanged: nothing placed, nothing remade.
        plan.update(blocks, kPlanGeometry, extentOf);
        QCOMPARE(plan.lastPlaced(), 0);
        QVERIFY(!plan.lastRemade());
        // Another geometry plans everything again.
        const PageGeometry narrower(700, 900, 100, 150, 100, 150, 28);
        plan.update(blocks, narrower, extentOf);
        QCOMPARE(plan.lastPlaced(), blocks.size());
    }
};

MORVANE_TEST(TestIncrementalPagePlan)
#include "tst_incremental_page_plan.moc"
