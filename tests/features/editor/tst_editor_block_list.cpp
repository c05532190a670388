#include "editor_fixtures.h"
#include "features/editor/domain/editor_block_list.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestEditorBlockList : public QObject
{
    Q_OBJECT

    static qsizetype scan(const QList<MorvaneBlock> &blocks, const QString &id)
    {
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (blocks.at(i).id() == id)
                return i;
        }
        return -1;
    }

private slots:
    // The id index is trusted on every lookup; after any mix of typing, inserting, removing and
    // reordering it must answer exactly as a scan of the list would.
    void lookupAgreesWithAScan()
    {
        QRandomGenerator random(7);
        QList<MorvaneBlock> initial;
        for (int i = 0; i < 40; ++i)
            initial.append(paragraph(QStringLiteral("b%1").arg(i), "x"));
        EditorBlockList list(initial);
        QStringList everSeen = blockIds(initial);
        int nextId = 40;
        for (int round = 0; round < 600; ++round) {
            const qsizetype size = list.size();
            const qsizetype start = random.bounded(int(size + 1));
            const qsizetype count
                = size == start ? 0 : random.bounded(int(std::min<qsizetype>(3, size - start)) + 1);
            QList<MorvaneBlock> replacement;
            const int kind = random.bounded(4);
            for (qsizetype i = 0; i < (kind == 0 ? count : random.bounded(4)); ++i) {
                // kind 0: the same ids rewritten (typing); otherwise new blocks, some proposals.
                const QString id
                    = kind == 0 ? list.at(start + i).id() : QStringLiteral("n%1").arg(nextId++);
                everSeen.append(id);
                replacement.append(
                    random.bounded(5) == 0 ? proposal(id, "p", "e") : paragraph(id, "y"));
            }
            if (list.size() - count + replacement.size() == 0)
                continue;
            list.replace(start, count, replacement);
            for (const QString &id : std::as_const(everSeen))
                QCOMPARE(list.indexOf(id), scan(list.blocks(), id));
            QCOMPARE(list.proposalCount(),
                std::count_if(list.blocks().cbegin(), list.blocks().cend(),
                    [](const MorvaneBlock &b) { return b.metadata().contains("proposedByEdit"); }));
        }
    }

    // An id not looked up for a while is found through every insertion and removal since, also
    // across the point where the index is made anew.
    void lookupsLongAfterManyShiftsAgreeWithAScan()
    {
        QRandomGenerator random(11);
        QList<MorvaneBlock> initial;
        for (int i = 0; i < 300; ++i)
            initial.append(paragraph(QStringLiteral("b%1").arg(i), "x"));
        EditorBlockList list(initial);
        int nextId = 0;
        for (int round = 1; round <= 200; ++round) {
            const qsizetype start = random.bounded(int(list.size()));
            const bool enter = random.bounded(2) == 0 || list.size() < 50;
            if (enter) {
                list.replace(start, 1,
                    { list.at(start), paragraph(QStringLiteral("n%1").arg(nextId++), "y") });
            } else {
                const qsizetype count = std::min<qsizetype>(2, list.size() - start);
                list.replace(start, count, {});
            }
            const QString sample = list.at(random.bounded(int(list.size()))).id();
            QCOMPARE(list.indexOf(sample), scan(list.blocks(), sample));
            if (round % 37 == 0 || round == 64 || round == 65 || round == 200) {
                for (qsizetype i = 0; i < 300; ++i) {
                    const QString id = QStringLiteral("b%1").arg(i);
                    QCOMPARE(list.indexOf(id), scan(list.blocks(), id));
                }
            }
        }
    }

    void placesBeforeAnIndex()
    {
        EditorBlockList list({ paragraph("a", "x"), proposal("p1", "p", "e"),
            proposal("p2", "p", "e"), paragraph("b", "y") });
        QCOMPARE(list.idBefore(0), QString());
        QCOMPARE(list.savedIdBefore(0), QString());
        QCOMPARE(list.idBefore(3), QStringLiteral("p2"));
        QCOMPARE(list.savedIdBefore(3), QStringLiteral("a"));
        QCOMPARE(list.savedIdBefore(4), QStringLiteral("b"));
    }
};

MORVANE_TEST(TestEditorBlockList)
#include "tst_editor_block_list.moc"
