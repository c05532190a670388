/*
 * Checks adding, deleting and moving whole pages on a chapter of six one-character blocks. A page
 * is not an object here: the caller passes lists of block ids, and the controller must check them
 * against the chapter before it acts. A list it cannot accept changes nothing and leaves no undo
 * step. An accepted one makes a single step, puts the caret at offset 0 of a block, and can be
 * undone in one go.
 */
#include "core/model/morvane_block_keys.h"
#include "editor_fixtures.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// b0 … b5 in three pages: [b0 b1] [b2 b3] [b4 b5].
MorvaneDocument sixBlocks()
{
    return chapterOfTexts({ "0", "1", "2", "3", "4", "5" });
}

// The grouping that movePage receives. It has to match the ids of sixBlocks, because a grouping
// that does not cover the chapter exactly is refused.
const QList<QStringList> kPages { { "b0", "b1" }, { "b2", "b3" }, { "b4", "b5" } };

} // namespace

class TestEditorPageOperations : public QObject
{
    Q_OBJECT

private slots:
    // The new block goes right after the last id in the list: b1 is at index 1, so the new index
    // is 2. In this table -1 stands for a refusal.
    void createPageAfter_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<int>("newIndex");
        QTest::newRow("after the last page") << QStringList { "b4", "b5" } << 6;
        QTest::newRow("after the first page") << QStringList { "b0", "b1" } << 2;
        QTest::newRow("empty page") << QStringList {} << -1;
        // A known first block does not help. The position comes from the last id, and zz is not in
        // the chapter.
        QTest::newRow("unknown last block") << QStringList { "b0", "zz" } << -1;
    }
    void createPageAfter()
    {
        QFETCH(QStringList, page);
        QFETCH(int, newIndex);
        MorvaneEditorController controller(sixBlocks());
        const auto id = controller.createPageAfter(page);
        if (newIndex < 0) {
            QCOMPARE(id, std::nullopt);
            QCOMPARE(controller.undoCount(), 0);
            return;
        }
        // The id must be present before it is read below, and its prefix tells a block made for a
        // new page from others.
        QVERIFY(id && id->startsWith(u"morvane-page-"));
        const MorvaneBlock &block = controller.blockAt(newIndex);
        QCOMPARE(block.id(), *id);
        QCOMPARE(block.text(), QString());
        // An empty block alone would just be a blank paragraph. The page mark is what makes it
        // begin a page.
        QVERIFY(MorvaneBlockKeys::startsPage(block));
        QCOMPARE(controller.selection(), MorvaneEditorSelection::caret(*id, 0));
        QCOMPARE(controller.structureRevision(), 1);
        controller.undo();
        QCOMPARE(controller.blockCount(), 6);
    }

    // Exactly the named blocks go, or nothing at all.
    void deletePage_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("caretBlock");
        const QStringList all { "b0", "b1", "b2", "b3", "b4", "b5" };
        // The ids are given in reverse to show that their order in the list does not matter. The
        // caret goes to b4, the block that moves up into the place of the first deleted one.
        QTest::newRow("middle page") << QStringList { "b3", "b2" } << true
                                     << QStringList { "b0", "b1", "b4", "b5" } << "b4";
        // Nothing follows the deleted blocks, so the caret falls back to the last one left, b3,
        // and still to its start.
        QTest::newRow("last page: caret on the new last block")
            << QStringList { "b4", "b5" } << true << QStringList { "b0", "b1", "b2", "b3" }
            << "b3";
        QTest::newRow("first page") << QStringList { "b0", "b1" } << true
                                    << QStringList { "b2", "b3", "b4", "b5" } << "b2";
        QTest::newRow("a stale list with an unknown id deletes nothing")
            << QStringList { "b2", "gone", "b3" } << false << all << "";
        // Deleting every block is refused, so a chapter is not left without a block to hold the
        // caret.
        QTest::newRow("the only page") << all << false << all << "";
        // The blocks need not be adjacent: b2 between them stays, and takes the caret because it
        // now stands where b1 was.
        QTest::newRow("a list that skips a block keeps it")
            << QStringList { "b1", "b3" } << true << QStringList { "b0", "b2", "b4", "b5" }
            << "b2";
        QTest::newRow("empty list") << QStringList {} << false << all << "";
    }
    void deletePage()
    {
        QFETCH(QStringList, page);
        QFETCH(bool, deleted);
        QFETCH(QStringList, remaining);
        QFETCH(QString, caretBlock);

        MorvaneEditorController controller(sixBlocks());
        QCOMPARE(controller.deletePage(page), deleted);
        QCOMPARE(blockIds(controller.blocks()), remaining);
        QCOMPARE(controller.undoCount(), deleted ? 1 : 0);
        // A refused deletion has already been checked for its unchanged blocks and empty history.
        // The empty caretBlock of those rows is not a block id and must not be compared.
        if (!deleted)
            return;
        QCOMPARE(controller.selection(), MorvaneEditorSelection::caret(caretBlock, 0));
        controller.undo();
        QCOMPARE(blockIds(controller.blocks()), blockIds(sixBlocks().blocks()));
    }

    void movePage_data()
    {
        QTest::addColumn<QList<QStringList>>("pages");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        const QStringList unchanged { "b0", "b1", "b2", "b3", "b4", "b5" };
        // The target index is the page's place in the finished order: moving page 0 to 2 makes it
        // the last of three, not the one before the last.
        QTest::newRow("first to last") << kPages << 0 << 2
                                       << QStringList { "b2", "b3", "b4", "b5", "b0", "b1" };
        QTest::newRow("last to first") << kPages << 2 << 0
                                       << QStringList { "b4", "b5", "b0", "b1", "b2", "b3" };
        QTest::newRow("same place") << kPages << 1 << 1 << unchanged;
        QTest::newRow("index out of range") << kPages << 0 << 3 << unchanged;
        QTest::newRow("negative index") << kPages << -1 << 0 << unchanged;
        // The lists must name each block of the chapter exactly once. Here b5 is missing, and
        // moving pages by this grouping would leave it without a place.
        QTest::newRow("pages missing a block")
            << QList<QStringList> { { "b0", "b1" }, { "b2", "b3" }, { "b4" } } << 0 << 2
            << unchanged;
        // Six ids are given, so a check of the count alone would pass. But b2 appears twice and b3
        // not at all, and the move must be refused.
        QTest::newRow("a block named twice instead of another")
            << QList<QStringList> { { "b0", "b1" }, { "b2", "b2" }, { "b4", "b5" } } << 0 << 2
            << unchanged;
    }
    void movePage()
    {
        QFETCH(QList<QStringList>, pages);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);

        MorvaneEditorController controller(sixBlocks());
        controller.movePage(pages, from, to);
        QCOMPARE(blockIds(controller.blocks()), order);
        // Whether a row moves anything is derived from its expected order, so a refused move and a
        // move to the same place are both expected to leave no undo step.
        const bool moved = order != blockIds(sixBlocks().blocks());
        QCOMPARE(controller.undoCount(), moved ? 1 : 0);
        if (!moved)
            return;
        // The caret goes to the first block of the chapter, not of the moved page: after moving
        // the first page to the end it is in b2, while the page itself starts at b0.
        QCOMPARE(controller.selection(), MorvaneEditorSelection::caret(order.constFirst(), 0));
        controller.undo();
        QCOMPARE(blockIds(controller.blocks()), blockIds(sixBlocks().blocks()));
    }
};

MORVANE_TEST(TestEditorPageOperations)
#include "tst_editor_page_operations.moc"
