/*
 * Checks moving a page, given as block ids, from one chapter to the end of another, and the
 * refusals that stop such a move. Chapters are written in a short notation that chapter() parses
 * and notation() writes back, so a data row shows both chapters before and after the move. The
 * rules under test are that blocks keep the source order, that the moved page starts with a break
 * unless the target was empty, and that a chapter's first block carries none.
 */
#include "core/model/morvane_block_keys.h"
#include "features/workspace/domain/page_transfer.h"
#include "support/test_registry.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace morvane;

namespace {

// "a b! c": paragraphs of those ids, "!" marks a page break before the block.
MorvaneDocument chapter(const QString &id, const QString &blocks)
{
    QList<MorvaneBlock> list;
    // Each id is a copy, because chop() below edits it. Empty parts are skipped, so an empty
    // string gives a chapter with no blocks.
    for (QString blockId : blocks.split(u' ', Qt::SkipEmptyParts)) {
        MorvaneMetadata metadata;
        if (blockId.endsWith(u'!')) {
            blockId.chop(1);
            // A marked block also gets an alignment, a second key by which transfer() can tell
            // that the move touches only the break.
            metadata = MorvaneMetadata(
                Json { { "textAlign", "center" },
                    { std::string(MorvaneBlockKeys::kPageBreakBefore), true } });
        }
        list.append(MorvaneBlock(blockId, MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("Текст ") + blockId) }, metadata));
    }
    return MorvaneDocument(id, QStringLiteral("Глава ") + id, list);
}

// The same notation back, so that a failure shows the chapter.
QString notation(const MorvaneDocument &document)
{
    QStringList blocks;
    for (const MorvaneBlock &block : document.blocks())
        blocks.append(MorvaneBlockKeys::startsPage(block) ? block.id() + u'!' : block.id());
    return blocks.join(u' ');
}

} // namespace

class TestPageTransfer : public QObject
{
    Q_OBJECT

private slots:
    void transfer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sourceAfter");
        QTest::addColumn<QString>("targetAfter");
        QTest::addColumn<QStringList>("moved");

        QTest::newRow("middle page to the end of the target")
            << "a b! c d! e" << QStringList { "b", "c" } << "x y" << "a d! e" << "x y b! c"
            << QStringList { "b", "c" };
        // Two breaks change here: c becomes the first block of the source and drops its break,
        // while a, which had none, gets one because it now follows x.
        QTest::newRow("first page: the new first block loses its break")
            << "a b c! d" << QStringList { "a", "b" } << "x" << "c d" << "x a! b"
            << QStringList { "a", "b" };
        QTest::newRow("into an empty chapter: no break on the first block")
            << "a b! c" << QStringList { "b", "c" } << "" << "a" << "b c" << QStringList { "b", "c" };
        // The page names d, b, c, but the blocks arrive as b, c, d, and movedBlockIds() reports
        // that order too. The break goes to b, the first of them in the source.
        QTest::newRow("ids out of order keep the source order")
            << "a b c d" << QStringList { "d", "b", "c" } << "x" << "a" << "x b! c d"
            << QStringList { "b", "c", "d" };
        QTest::newRow("later moved blocks keep their own breaks")
            << "a b c! d" << QStringList { "b", "c" } << "x" << "a d" << "x b! c!"
            << QStringList { "b", "c" };
    }
    void transfer()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, page);
        QFETCH(QString, target);
        QFETCH(QString, sourceAfter);
        QFETCH(QString, targetAfter);
        QFETCH(QStringList, moved);

        const MorvaneDocument from = chapter(QStringLiteral("s"), source);
        const MorvaneDocument to = chapter(QStringLiteral("t"), target);
        const PageTransfer transfer = transferPageToChapter(from, page, to);
        QCOMPARE(notation(transfer.source()), sourceAfter);
        QCOMPARE(notation(transfer.target()), targetAfter);
        QCOMPARE(transfer.movedBlockIds(), moved);
        QCOMPARE(transfer.firstMovedBlockId(), moved.constFirst());
        QCOMPARE(transfer.source().id(), from.id());
        QCOMPARE(transfer.source().title(), from.title());
        QCOMPARE(transfer.target().title(), to.title());
        // The break is the only thing that changes in a block: its text and other keys stay.
        const MorvaneBlock &first = transfer.target().blocks().at(to.blocks().size());
        // The moved blocks follow the target's old ones, so the first of them sits at the old
        // block count: with "x y" as the target, index 2.
        QCOMPARE(first.text(), QStringLiteral("Текст ") + moved.constFirst());
        const MorvaneBlock &original = from.blocks().at(from.indexOfBlock(first.id()));
        // Where the first moved block is marked, as b! going into the empty chapter, "center" must
        // stay even though the break is taken off. In the other rows neither side has the key.
        QCOMPARE(QString::fromStdString(first.metadata().value("textAlign").dump()),
            QString::fromStdString(original.metadata().value("textAlign").dump()));
    }

    // The checks run in this order; the first that fails gives its message.
    void refusals_data()
    {
        QTest::addColumn<QString>("targetId");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QString>("message");
        // The page is empty as well, which the next check would refuse, so this row also pins that
        // the chapters are compared first.
        QTest::newRow("same chapter") << "s" << "x" << QStringList {}
                                      << "Главы переноса должны отличаться.";
        QTest::newRow("no blocks") << "t" << "x" << QStringList {} << "Страница не содержит блоков.";
        // Three ids, as many as the source has blocks, yet only two distinct: a check by length
        // alone would take this for the whole chapter.
        QTest::newRow("repeated ids, all existing")
            << "t" << "x" << QStringList { "a", "b", "a" }
            << "Страница содержит повторяющиеся блоки.";
        QTest::newRow("unknown block") << "t" << "x" << QStringList { "b", "zz" }
                                       << "Не все блоки страницы найдены в исходной главе.";
        QTest::newRow("the whole chapter") << "t" << "x" << QStringList { "c", "a", "b" }
                                           << "Нельзя перенести последнюю страницу главы.";
        QTest::newRow("the target already has a block")
            << "t" << "x b" << QStringList { "b" } << "В целевой главе уже есть блок этой страницы.";
    }
    void refusals()
    {
        QFETCH(QString, targetId);
        QFETCH(QString, target);
        QFETCH(QStringList, page);
        QFETCH(QString, message);
        try {
            transferPageToChapter(
                chapter(QStringLiteral("s"), QStringLiteral("a b c")), page, chapter(targetId, target));
            // Reached only if the call returned. The handler takes PageTransferException alone, so
            // a failure of another type is not mistaken for a refusal.
            QFAIL("the transfer was not refused");
        } catch (const PageTransferException &error) {
            QCOMPARE(error.message(), message);
        }
    }
};

MORVANE_TEST(TestPageTransfer)
#include "tst_page_transfer.moc"
