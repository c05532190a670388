/*
 * Checks how a block's metadata is read for a page break and for a proposed edit, using a table of
 * JSON texts with the three answers expected for each.
 */
#include "core/model/morvane_block_keys.h"
#include "core/model/project_json.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// The text has to be valid JSON, as the parse result is dereferenced straight away. Type, id and
// words of the block are fixed, so the answers can differ through the metadata alone.
MorvaneBlock blockWith(const char *metadata)
{
    return MorvaneBlock(QStringLiteral("b"), MorvaneBlockType::paragraph,
        { MorvaneTextRun(QStringLiteral("Текст")) },
        MorvaneMetadata(*json::parse(QByteArray(metadata))));
}

} // namespace

class TestMorvaneBlockKeys : public QObject
{
    Q_OBJECT

private slots:
    // Stored chapters come from files and Word import: only the exact value counts.
    void readingValues_data()
    {
        QTest::addColumn<QByteArray>("metadata");
        QTest::addColumn<bool>("startsPage");
        QTest::addColumn<bool>("isProposal");
        QTest::addColumn<QString>("editId");
        QTest::newRow("nothing") << QByteArray("{}") << false << false << QString();
        QTest::newRow("page break true")
            << QByteArray(R"({"pageBreakBefore": true})") << true << false << QString();
        QTest::newRow("page break false")
            << QByteArray(R"({"pageBreakBefore": false})") << false << false << QString();
        // A text that reads "true" does not count, nor does the number 1 in the next row: the
        // value has to be the JSON boolean.
        QTest::newRow("page break as text")
            << QByteArray(R"({"pageBreakBefore": "true"})") << false << false << QString();
        QTest::newRow("page break as a number")
            << QByteArray(R"({"pageBreakBefore": 1})") << false << false << QString();
        QTest::newRow("proposal of an edit")
            << QByteArray(R"({"proposedByEdit": "edit-17", "textAlign": "center"})") << false
            << true << QStringLiteral("edit-17");
        // The key alone makes a block a proposal (never saved), even with an odd value.
        QTest::newRow("proposal without a readable edit id")
            << QByteArray(R"({"proposedByEdit": 17})") << false << true << QString();
    }
    void readingValues()
    {
        QFETCH(QByteArray, metadata);
        QFETCH(bool, startsPage);
        QFETCH(bool, isProposal);
        QFETCH(QString, editId);
        const MorvaneBlock block = blockWith(metadata.constData());
        // The three readers are asked about the same block, so a row also shows that one key does
        // not leak into the answer for another.
        QCOMPARE(MorvaneBlockKeys::startsPage(block), startsPage);
        QCOMPARE(MorvaneBlockKeys::isProposal(block), isProposal);
        QCOMPARE(MorvaneBlockKeys::proposalEditId(block), editId);
    }
};

MORVANE_TEST(TestMorvaneBlockKeys)
#include "tst_morvane_block_keys.moc"
