/*
 * Checks the plan for taking one block back to its text at the fixation: the replacement text, the
 * newer blocks to remove because their text came out of it, and the removed neighbours to bring
 * back because their text was merged into it. Rows write chapters as "id=text" entries, which
 * blocks() and texts() turn into the present blocks and the fixed texts for planBlockRevert. A
 * block that did not exist at the fixation is planned for deletion, and one with nothing to go
 * back to gets an empty plan.
 */
#include "features/workspace/domain/block_revert_plan.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

using Marks = QHash<QString, BlockChangeMark>;

// The chapter now, written "id=text" per block.
QList<MorvaneBlock> blocks(const QStringList &written)
{
    QList<MorvaneBlock> result;
    for (const QString &entry : written) {
        // The id is what stands before the first equals sign and the text is everything after it,
        // so "e=" is a block with empty text.
        result.append(MorvaneBlock::plain(entry.section('=', 0, 0), MorvaneBlockType::paragraph,
                                          entry.section('=', 1)));
    }
    return result;
}

QHash<QString, QString> texts(const QStringList &written)
{
    QHash<QString, QString> result;
    for (const QString &entry : written)
        result.insert(entry.section('=', 0, 0), entry.section('=', 1));
    return result;
}

const BlockChangeMark kAdded(std::nullopt, WorkingChangeKind::added, std::nullopt);

BlockChangeMark modified(const QString &before)
{
    return BlockChangeMark(std::nullopt, WorkingChangeKind::modified, before);
}

} // namespace

Q_DECLARE_METATYPE(BlockRevertPlan)

class TestBlockRevertPlan : public QObject
{
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<QString>("reverted");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("fixation");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<Marks>("marks");
        QTest::addColumn<BlockRevertPlan>("expected");

        // The fixed text AB now lies in two blocks. Putting AB back into p would leave B twice, so
        // the added n has to go.
        QTest::newRow("a split paragraph") << QString("p")
            << QStringList{"p"} << QStringList{"p=AB"} << QStringList{"p=A", "n=B"}
            << Marks{{"p", modified("AB")}, {"n", kAdded}}
            << BlockRevertPlan("AB", {"n"}, {});
        // The second part still goes although p now reads X and no longer holds the start of AB.
        QTest::newRow("a split paragraph whose first part was edited") << QString("p")
            << QStringList{"p"} << QStringList{"p=AB"} << QStringList{"p=X", "n=B"}
            << Marks{{"p", modified("AB")}, {"n", kAdded}}
            << BlockRevertPlan("AB", {"n"}, {});
        // The text of q, B, is found inside p's present AB, so q comes back when p returns to A.
        QTest::newRow("a neighbour merged in") << QString("p")
            << QStringList{"p", "q"} << QStringList{"p=A", "q=B"} << QStringList{"p=AB"}
            << Marks{{"p", modified("A")}}
            << BlockRevertPlan("A", {}, {{"q", "B"}});
        // The walk over removed neighbours ends at q, whose text Q is not in AB. So r stays away
        // too, although its text B is there.
        QTest::newRow("a removed neighbour not in the text stops the walk") << QString("p")
            << QStringList{"p", "q", "r"} << QStringList{"p=A", "q=Q", "r=B"}
            << QStringList{"p=AB"} << Marks{{"p", modified("A")}}
            << BlockRevertPlan("A", {}, {});
        // An empty neighbour does not end the walk: e is restored on the way to q, in the order of
        // the fixation.
        QTest::newRow("an empty removed neighbour comes back") << QString("p")
            << QStringList{"p", "e", "q"} << QStringList{"p=A", "e=", "q=B"}
            << QStringList{"p=AB"} << Marks{{"p", modified("A")}}
            << BlockRevertPlan("A", {}, {{"e", ""}, {"q", "B"}});
        // Empty added blocks right after p are removed with it, while z, which was there at the
        // fixation, is left alone.
        QTest::newRow("two empty paragraphs from pressing Enter twice") << QString("p")
            << QStringList{"p", "z"} << QStringList{"p=Абзац", "z=Дальше"}
            << QStringList{"p=Абзац правленый", "n1=", "n2=", "z=Дальше"}
            << Marks{{"p", modified("Абзац")},
                                               {"n1", kAdded},
                                               {"n2", kAdded}}
            << BlockRevertPlan("Абзац", {"n1", "n2"}, {});
        QTest::newRow("a block not in the chapter") << QString("gone")
            << QStringList{"p"} << QStringList{"p=A"} << QStringList{"p=B"}
            << Marks{} << BlockRevertPlan();
        // There is neither a mark nor a fixed text for p, so the plan is empty and not a deletion.
        QTest::newRow("nothing to go back to") << QString("p")
            << QStringList{} << QStringList{} << QStringList{"p=B"}
            << Marks{} << BlockRevertPlan();
        QTest::newRow("an added block") << QString("n")
            << QStringList{"p"} << QStringList{"p=A"} << QStringList{"p=A", "n=B"}
            << Marks{{"n", kAdded}} << BlockRevertPlan::deletion();
        // The mark is not of the added kind, but n has no fixed text and no old text in its mark,
        // so deletion is still the answer.
        QTest::newRow("a marked block that did not exist") << QString("n")
            << QStringList{"p"} << QStringList{"p=A"} << QStringList{"p=A", "n=B"}
            << Marks{
                   {"n", BlockChangeMark(std::nullopt, WorkingChangeKind::deleted, std::nullopt)}}
            << BlockRevertPlan::deletion();
        // Without a mark the replacement comes from the fixed texts.
        QTest::newRow("no mark: back to the fixed text") << QString("p")
            << QStringList{"p"} << QStringList{"p=A"} << QStringList{"p=B"}
            << Marks{} << BlockRevertPlan("A", {}, {});
    }
    void plan()
    {
        QFETCH(QString, reverted);
        QFETCH(QStringList, order);
        QFETCH(QStringList, fixation);
        QFETCH(QStringList, current);
        QFETCH(Marks, marks);
        QFETCH(BlockRevertPlan, expected);
        const BlockRevertPlan plan
            = planBlockRevert(order, texts(fixation), reverted, blocks(current), marks);
        // Compared part by part first, so that a failure names the part that differs; the check
        // with == below would report no values.
        QCOMPARE(plan.replacement(), expected.replacement());
        QCOMPARE(plan.removeBlockIds(), expected.removeBlockIds());
        QCOMPARE(plan.restoreBlocks().size(), expected.restoreBlocks().size());
        QVERIFY(plan == expected);
        QCOMPARE(plan.isEmpty(), expected.isEmpty());
    }
};

MORVANE_TEST(TestBlockRevertPlan)
#include "tst_block_revert_plan.moc"
