/*
 * Compares a counter that keeps its results between calls with a fresh count of the whole book.
 * Each data row makes one edit through the editor controller, passes the new documents to the same
 * counter and checks both the numbers and how many blocks had to be counted. The first count of a
 * test fills the counter, so the work of an edit is the growth of its running total. A second test
 * changes which chapters and blocks the book holds.
 */
#include "features/editor/application/morvane_editor_controller.h"
#include "features/statistics/domain/manuscript_statistics_counter.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

using T = MorvaneBlockType;

MorvaneDocument openChapter()
{
    return MorvaneDocument("c1", "Первая",
        { MorvaneBlock::plain("h", T::heading, "Туман над рекой"),
            MorvaneBlock::plain("p1", T::paragraph, "Кто-то пришёл в 1912 году."),
            MorvaneBlock::plain("p2", T::paragraph, "А\u00a0потом — ушёл, не прощаясь."),
            MorvaneBlock::plain("q", T::blockquote, "«Нет.»"),
            MorvaneBlock::plain("p3", T::paragraph, "") });
}

// This chapter is never edited, so after the first count it must add nothing to the counter's
// work.
const MorvaneDocument kOther("c2", "Вторая",
    { MorvaneBlock::plain("a", T::paragraph, "кот и дом"),
        MorvaneBlock::plain("b", T::paragraph, "дым") });

// The blocks of `after` that `before` did not hold with the same text under the same id.
int blocksWithNewText(const MorvaneDocument &before, const MorvaneDocument &after)
{
    // Removed blocks don't matter here: only the ids of the later document are looked up.
    QHash<QString, QString> texts;
    for (const MorvaneBlock &block : before.blocks())
        texts.insert(block.id(), block.text());
    int changed = 0;
    for (const MorvaneBlock &block : after.blocks()) {
        const auto known = texts.constFind(block.id());
        // The whole condition before the question mark decides: a new id or another text adds 1,
        // anything else 0.
        changed += known == texts.constEnd() || *known != block.text() ? 1 : 0;
    }
    return changed;
}

} // namespace

class TestManuscriptStatisticsCounter : public QObject
{
    Q_OBJECT

private slots:
    // After each change of the open chapter the counter counts only the blocks whose text
    // changed, and its numbers are those of a count of the whole book.
    void countsOnlyTheChangedBlocks_data()
    {
        QTest::addColumn<QString>("edit");
        for (const char *edit :
            { "typing", "enter", "join", "paste", "undo", "heading", "delete block", "title" })
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }

    void countsOnlyTheChangedBlocks()
    {
        QFETCH(QString, edit);
        MorvaneEditorController controller(openChapter());
        ManuscriptStatisticsCounter counter;
        QCOMPARE(counter.count({ controller.document(), kOther }),
            ManuscriptStatistics::fromDocuments({ controller.document(), kOther }));
        // Five blocks of the open chapter and two of the other one; the empty paragraph is counted
        // too.
        QCOMPARE(counter.blocksCounted(), 7);
        if (edit == "undo") {
            // The shortened text must be counted before the undo. Otherwise the counter would
            // still hold the original text, find nothing new after the undo and count 0 blocks
            // where 1 is expected.
            controller.replaceText("p1", "Кто-то пришёл.", 0, 0);
            counter.count({ controller.document(), kOther });
        }
        // A copy is needed, because the edits below change the controller's document.
        const MorvaneDocument before = controller.document();
        const qsizetype countedBefore = counter.blocksCounted();
        MorvaneDocument after;
        if (edit == "typing") {
            controller.replaceText("p2", "А потом — ушёл, не прощаясь, и  не вернулся.", 0, 0);
        } else if (edit == "enter") {
            // Offset 7 lies just after "Кто-то " with its space, so the remainder starts at
            // "пришёл".
            QVERIFY(controller.splitBlock("p1", 7));
        } else if (edit == "join") {
            QVERIFY(controller.mergeWithPrevious("p2"));
        } else if (edit == "paste") {
            // An empty selection sets the caret after the first letter and the no-break space, so
            // the paste lands inside the paragraph.
            QVERIFY(controller.selectTextRange("p2", 2, 2));
            QVERIFY(controller.insertParagraphs({ "раз два", "три", "четыре пять " }));
        } else if (edit == "undo") {
            controller.undo();
        } else if (edit == "heading") {
            QVERIFY(controller.selectTextRange("p1", 0, 0));
            controller.toggleHeading();
        } else if (edit == "delete block") {
            QVERIFY(controller.removeBlock("q"));
        }
        // The title edit bypasses the controller: a new document with the same id and the same
        // blocks, so no block may be counted again.
        after = edit == "title" ? MorvaneDocument("c1", "Новая", before.blocks())
                                : controller.document();
        const ManuscriptStatistics counted = counter.count({ after, kOther });
        QCOMPARE(counted, ManuscriptStatistics::fromDocuments({ after, kOther }));
        // A block whose type alone changed keeps its words: it is not counted again.
        QCOMPARE(counter.blocksCounted() - countedBefore,
            edit == "heading" ? 0 : blocksWithNewText(before, after));
        // An upper limit that doesn't rely on the helper alone: if an edit gave every block a new
        // id, the comparison above could still agree, but this one would fail.
        QVERIFY(counter.blocksCounted() - countedBefore <= 3);
    }

    // Chapters that leave the book leave the count; two blocks under one id are both counted.
    void followsTheBook()
    {
        ManuscriptStatisticsCounter counter;
        counter.count({ openChapter(), kOther });
        QCOMPARE(counter.count({ kOther }), ManuscriptStatistics::fromDocuments({ kOther }));
        // Results kept by id alone would mix these two up: "один" has one word, "два три" has two,
        // and the chapter needs all three.
        const MorvaneDocument twins("c3", "Третья",
            { MorvaneBlock::plain("x", T::paragraph, "один"),
                MorvaneBlock::plain("x", T::heading, "два три") });
        QCOMPARE(counter.count({ kOther, twins }),
            ManuscriptStatistics::fromDocuments({ kOther, twins }));
        // The second twin now stands alone under the shared id. Its two words and its heading must
        // be reported, not the single word of the twin that left.
        const MorvaneDocument oneTwin("c3", "Третья", { twins.blocks().at(1) });
        QCOMPARE(counter.count({ kOther, oneTwin }),
            ManuscriptStatistics::fromDocuments({ kOther, oneTwin }));
    }
};

MORVANE_TEST(TestManuscriptStatisticsCounter)
#include "tst_manuscript_statistics_counter.moc"
