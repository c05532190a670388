/*
 * Checks what makes two BlockChangeMark values equal and when a mark reports removals. The data
 * rows pair two marks with the expected verdict, and one test runs them all through the comparison
 * and, for equal pairs, through qHash.
 */
#include "features/project/domain/block_change_mark.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

const auto modified = WorkingChangeKind::modified;

} // namespace

class TestBlockChangeMark : public QObject
{
    Q_OBJECT

private slots:
    void equality_data()
    {
        QTest::addColumn<BlockChangeMark>("a");
        QTest::addColumn<BlockChangeMark>("b");
        QTest::addColumn<bool>("equal");
        const BlockChangeMark base(R"({"id":"b1"})", modified, "было", { { "r1", "удалено" } }, {});
        QTest::newRow("only the stored JSON differs")
            << base
            << BlockChangeMark(R"({"id":"b1","x":1})", modified, "было", { { "r1", "удалено" } })
            << true;
        // Stored JSON takes no part in equality, so the rows below can leave it out and still
        // differ from base only in the field they name.
        QTest::newRow("no stored JSON")
            << base << BlockChangeMark(std::nullopt, modified, "было", { { "r1", "удалено" } })
            << true;
        QTest::newRow("kind") << base
                              << BlockChangeMark(R"({"id":"b1"})", WorkingChangeKind::added, "было",
                                     { { "r1", "удалено" } })
                              << false;
        // An unset optional and one that holds an empty string are two different values here.
        QTest::newRow("no before text against an empty one")
            << BlockChangeMark(std::nullopt, modified, std::nullopt)
            << BlockChangeMark(std::nullopt, modified, QString("")) << false;
        QTest::newRow("removed text")
            << base << BlockChangeMark(std::nullopt, modified, "было", { { "r1", "иначе" } })
            << false;
        // The same removed entry, passed as the fifth argument instead of the fourth: its side
        // counts, not only its text.
        QTest::newRow("removed on the other side")
            << base << BlockChangeMark(std::nullopt, modified, "было", {}, { { "r1", "удалено" } })
            << false;
    }
    void equality()
    {
        QFETCH(BlockChangeMark, a);
        QFETCH(BlockChangeMark, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Equal values must hash equally under one seed; unequal ones may collide, so their hashes
        // are not compared.
        if (equal)
            QCOMPARE(qHash(a, 5), qHash(b, 5));
    }

    void reportsRemovals()
    {
        QVERIFY(!BlockChangeMark(std::nullopt, modified, "x").hasRemovals());
        QVERIFY(BlockChangeMark(std::nullopt, modified, "x", { { "r", "t" } }).hasRemovals());
        QVERIFY(BlockChangeMark(std::nullopt, modified, "x", {}, { { "r", "t" } }).hasRemovals());
    }
};

MORVANE_TEST(TestBlockChangeMark)
#include "tst_block_change_mark.moc"
