/*
 * Checks how a selection over several blocks is cut into the piece that falls in each one. The
 * table test asks for the piece of five blocks in turn and joins the answers into one string; the
 * other test passes block indexes of -1.
 */
#include "features/editor/domain/local_selection.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestLocalSelection : public QObject
{
    Q_OBJECT

private slots:
    // Blocks 0 … 4, each 10 code units long; the selection's base and extent are given as
    // (block, offset); "-" is no local selection, "b…e" the block's own base and extent.
    void localSelection_data()
    {
        QTest::addColumn<int>("baseBlock");
        QTest::addColumn<int>("baseOffset");
        QTest::addColumn<int>("extentBlock");
        QTest::addColumn<int>("extentOffset");
        QTest::addColumn<QString>("blocks");
        QTest::newRow("inside one block") << 2 << 3 << 2 << 7 << "- - 3…7 - -";
        QTest::newRow("one block, offsets clamped") << 2 << -4 << 2 << 40 << "- - 0…10 - -";
        QTest::newRow("forwards across three blocks") << 1 << 3 << 3 << 5 << "- 3…10 0…10 0…5 -";
        // The end blocks keep the direction, 10…3 and 5…0, but the block between them is 0…10 as
        // in a forward selection.
        QTest::newRow("backwards across three blocks") << 3 << 5 << 1 << 3 << "- 10…3 0…10 5…0 -";
        // Offset 12 is cut to 10. Both ends then cover no text, yet each block still has a local
        // selection, 10…10 and 0…0, not "-".
        QTest::newRow("forwards, offset beyond the text") << 0 << 12 << 1 << 0 << "10…10 0…0 - - -";
    }
    void localSelection()
    {
        QFETCH(int, baseBlock);
        QFETCH(int, baseOffset);
        QFETCH(int, extentBlock);
        QFETCH(int, extentOffset);
        QFETCH(QString, blocks);
        const MorvaneEditorSelection selection(QStringLiteral("b%1").arg(baseBlock), baseOffset,
            QStringLiteral("b%1").arg(extentBlock), extentOffset);
        QStringList found;
        for (int block = 0; block < 5; ++block) {
            // The selection names its blocks by id, so their indexes are passed beside it; 10 is
            // the text length that offsets are clamped to.
            const auto local = LocalSelection::of(selection, baseBlock, extentBlock, block, 10);
            found.append(local ? QStringLiteral("%1…%2").arg(local->base).arg(local->extent)
                               : QStringLiteral("-"));
        }
        QCOMPARE(found.join(u' '), blocks);
    }

    void blockOutsideTheChapter()
    {
        const auto selection = MorvaneEditorSelection::caret(QStringLiteral("b1"), 0);
        // An index of -1, for the selection's base or for the block asked about, gives no local
        // selection, even though the other indexes match.
        QVERIFY(!LocalSelection::of(selection, -1, 1, 1, 10));
        QVERIFY(!LocalSelection::of(selection, 1, 1, -1, 10));
    }
};

MORVANE_TEST(TestLocalSelection)
#include "tst_local_selection.moc"
