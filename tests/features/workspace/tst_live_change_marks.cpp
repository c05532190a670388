/*
 * Tests the change bars shown for the blocks of a chapter. Edits go into a
 * MorvaneEditorController, and LiveChangeMarks, once attached to it, marks the blocks that differ
 * from the fixed text it read on attaching. setWorkingChanges brings in the repository's view,
 * which also knows about removed blocks. The choices offered for a mark, reverting a block or
 * restoring its removed neighbours, edit the same controller, so marks and undo have to stay in
 * step. Block signatures, block JSON and the list of changed pages are tested on their own.
 */
#include "core/model/morvane_document.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/domain/block_signature.h"
#include "features/workspace/domain/working_page_changes.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

MorvaneBlock marksParagraph(const QString &id, const QString &text)
{
    return MorvaneBlock::plain(id, MorvaneBlockType::paragraph, text);
}

// The document id is "c1", the same id the fixture passes to attach and the working changes below
// carry as their chapter.
MorvaneDocument marksChapter(const QList<MorvaneBlock> &blocks)
{
    return MorvaneDocument(QStringLiteral("c1"), QStringLiteral("Глава"), blocks);
}

// A fixation with "b1" bold in part, and "b2" and "b3" as plain text.
MorvaneBlock fixedB1()
{
    // The block starts with empty text and gets it from its runs: "Утро " and a bold "ясное" read
    // together as "Утро ясное".
    return marksParagraph(QStringLiteral("b1"), QString())
        .withRuns({MorvaneTextRun(QStringLiteral("Утро ")),
                   MorvaneTextRun(QStringLiteral("ясное")).withMark(QStringLiteral("bold"))});
}

// Attaching in the constructor, before a test edits anything, makes these three blocks the fixed
// text that later edits are measured against.
struct MarksFixture
{
    MarksFixture()
        : controller(marksChapter({fixedB1(), marksParagraph("b2", "Ветер стих."),
                              marksParagraph("b3", "Вечер.")}))
    {
        marks.attach(&controller, QStringLiteral("c1"));
    }

    void typeAtEnd(const QString &blockId, const QString &text)
    {
        // The current text is read back first, so repeated calls add up: "!" and then "?" on
        // "Ветер стих." give "Ветер стих.!?". The last two arguments both point to the end of the
        // new text, 12 after the first of those calls.
        const MorvaneBlock block = controller.blocks().at(controller.indexOfBlock(blockId));
        const QString now = block.text() + text;
        controller.replaceText(blockId, now, int(now.size()), int(now.size()));
    }

    // The controller is declared before the marks, so it is built first and destroyed last; the
    // marks are attached to a pointer to it.
    MorvaneEditorController controller;
    LiveChangeMarks marks;
};

} // namespace

class TestLiveChangeMarks : public QObject
{
    Q_OBJECT

private slots:
    void signatureCountsFormattingButNotAnchors()
    {
        const MorvaneBlock plain = marksParagraph("b", "Утро ясное");
        // The same words cut into two runs without marks. Where a run happens to end is no change,
        // so this must sign the same as the single run.
        const MorvaneBlock split = plain.withRuns(
            {MorvaneTextRun(QStringLiteral("Утро ")), MorvaneTextRun(QStringLiteral("ясное"))});
        const MorvaneBlock noted = plain.withRuns(
            {MorvaneTextRun(QStringLiteral("Утро ")),
             MorvaneTextRun(QStringLiteral("ясное")).withMark(QStringLiteral("note:n1"))});
        QCOMPARE(blockSignature(split), blockSignature(plain));
        QCOMPARE(blockSignature(noted), blockSignature(plain));
        // The first run is taken over as it is and "ясное" is put back without its bold mark.
        // Unlike the note anchor above, losing bold has to change the signature.
        QVERIFY(blockSignature(fixedB1()) != blockSignature(plain.withRuns(fixedB1().runs().mid(0, 1)
                                                                + QList{MorvaneTextRun("ясное")})));
        QVERIFY(blockSignature(plain.withType(MorvaneBlockType::heading)) != blockSignature(plain));
        // The stored form must bring back runs and marks, not just the words. Broken JSON, or
        // valid JSON that is an array and not an object, gives no block at all, so callers have to
        // handle the empty case.
        QCOMPARE(decodeBlockJson(encodeBlockJson(fixedB1())), std::optional(fixedB1()));
        QCOMPARE(decodeBlockJson(QStringLiteral("{\"text\": 3")), std::nullopt);
        QCOMPARE(decodeBlockJson(QStringLiteral("[1, 2]")), std::nullopt);
    }

    // A bar appears with the first letter and goes when that letter is taken back, without a
    // save in between.
    void aBarFollowsTypingBothWays()
    {
        MarksFixture f;
        QSignalSpy changed(&f.marks, &LiveChangeMarks::marksChanged);
        f.typeAtEnd(QStringLiteral("b2"), QStringLiteral("!"));
        QVERIFY(f.marks.marks().contains(QStringLiteral("b2")));
        // QVERIFY leaves the test when its check fails, so the iterator is dereferenced only when
        // the entry is there.
        const BlockChangeMark mark = *f.marks.marks().constFind(QStringLiteral("b2"));
        QCOMPARE(mark.kind(), WorkingChangeKind::modified);
        QCOMPARE(mark.beforeText(), std::optional(QStringLiteral("Ветер стих.")));
        QCOMPARE(changed.count(), 1);

        // The block was already marked as modified with the same earlier text, so a further letter
        // changes nothing in its mark and no second signal is sent. The next signal comes when the
        // original text is back and the bar goes.
        f.typeAtEnd(QStringLiteral("b2"), QStringLiteral("?"));
        QCOMPARE(changed.count(), 1);
        const QString back = QStringLiteral("Ветер стих.");
        f.controller.replaceText(QStringLiteral("b2"), back, int(back.size()), int(back.size()));
        QVERIFY(!f.marks.marks().contains(QStringLiteral("b2")));
        QCOMPARE(changed.count(), 2);
    }

    // The workspace attaches again at every change of the book session (each save's status):
    // in a long chapter that must cost nothing, and the bars still follow the typing after it.
    void attachingTheSameChapterAgainReadsNothing()
    {
        QList<MorvaneBlock> blocks;
        for (int i = 0; i < 5000; ++i)
            blocks.append(marksParagraph(QStringLiteral("p%1").arg(i), QStringLiteral("Ветер стих.")));
        MorvaneEditorController controller(marksChapter(blocks));
        LiveChangeMarks marks;
        marks.attach(&controller, QStringLiteral("c1"));
        // fixedBlocksRead is a running total that attaching does not reset, so later costs show as
        // a growing number: 5000 after the first attach, one read for each block.
        const qsizetype once = marks.fixedBlocksRead();
        QCOMPARE(once, 5000);

        const auto type = [&](const QString &text) {
            controller.replaceText(QStringLiteral("p7"), text, int(text.size()), int(text.size()));
        };
        // Attaching follows each edit, while the controller holds altered text. If it read the
        // blocks again, "Ветер стих!" would become the fixed text: p7 would lose its bar, and the
        // total would rise by 5000.
        for (const QString &text : { QStringLiteral("Ветер стих!"), QStringLiteral("Ветер стих!!") }) {
            type(text);
            marks.attach(&controller, QStringLiteral("c1"));
        }
        QCOMPARE(marks.fixedBlocksRead(), once);
        QVERIFY(marks.marks().contains(QStringLiteral("p7")));
        QCOMPARE(marks.fixedBlock(QStringLiteral("p7"))->text(), QStringLiteral("Ветер стих."));
        // Putting the original words back clears the bar, which shows that the typing is still
        // compared with the first reading after all those attaches.
        type(QStringLiteral("Ветер стих."));
        QVERIFY(!marks.marks().contains(QStringLiteral("p7")));

        // Another chapter, or the same one under another controller, is read whole.
        marks.attach(&controller, QStringLiteral("c2"));
        // The id passed to attach counts, even though the controller and its blocks are the same.
        // The total goes from 5000 to 10000 here and to 15000 with the second controller.
        QCOMPARE(marks.fixedBlocksRead(), 2 * once);
        MorvaneEditorController reopened(marksChapter(blocks));
        marks.attach(&reopened, QStringLiteral("c2"));
        QCOMPARE(marks.fixedBlocksRead(), 3 * once);
    }

    // Bolding marks the block; anchoring a note on it does not.
    void formattingMarksAndAnchorsDoNot()
    {
        MarksFixture f;
        // The note is anchored first and the marks are checked while they should still be empty;
        // bolding comes afterwards on another block, so the two effects cannot be confused.
        // Positions 0 to 5 cover "Ветер" in b2 and "Вечер" in b3.
        QVERIFY(f.controller.selectTextRange(QStringLiteral("b2"), 0, 5));
        QVERIFY(f.controller.addAnchorToSelection(QStringLiteral("note:n1")));
        QVERIFY(f.marks.marks().isEmpty());
        QVERIFY(f.controller.selectTextRange(QStringLiteral("b3"), 0, 5));
        f.controller.toggleBold();
        QVERIFY(f.marks.marks().contains(QStringLiteral("b3")));
    }

    // The repository's marks replace the live ones, unless a save is still outstanding; a block
    // with removed neighbours keeps its bar when its text comes back.
    void theRepositoryHasTheLastWord()
    {
        MarksFixture f;
        f.typeAtEnd(QStringLiteral("b2"), QStringLiteral("!"));
        // After the kind, title and chapter id come the added blocks, the modified ones, the
        // earlier texts, the stored forms and the old block order. Here b4 is in the old order and
        // has an earlier text but is no longer in the chapter, so it counts as removed after b3,
        // and b3 carries that removal.
        const WorkingChange change(
            WorkingChangeKind::modified, QStringLiteral("Глава"), QStringLiteral("c1"), {},
            {QStringLiteral("b3")},
            {{QStringLiteral("b3"), QStringLiteral("Вечер.")}, {QStringLiteral("b4"), QStringLiteral("Ночь.")}},
            {},
            {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"), QStringLiteral("b4")});
        // The second argument says that a save is outstanding. With true, the list may predate the
        // "!" typed into b2, so its live bar stays; with false, the list is taken as it is, and
        // b2, which it does not name, loses its bar.
        f.marks.setWorkingChanges({change}, true);
        QVERIFY(f.marks.marks().contains(QStringLiteral("b2")));
        f.marks.setWorkingChanges({change}, false);
        QVERIFY(!f.marks.marks().contains(QStringLiteral("b2")));
        const BlockChangeMark b3 = *f.marks.marks().constFind(QStringLiteral("b3"));
        QVERIFY(b3.hasRemovals());

        // Typing and taking it back makes b3's own text equal to the fixed one again. The bar must
        // survive that, because it is also the only way to reach the removed b4.
        f.typeAtEnd(QStringLiteral("b3"), QStringLiteral("x"));
        const QString back = QStringLiteral("Вечер.");
        f.controller.replaceText(QStringLiteral("b3"), back, int(back.size()), int(back.size()));
        QVERIFY(f.marks.marks().contains(QStringLiteral("b3")));
        const auto choice = f.marks.choiceFor(QStringLiteral("b3"));
        QVERIFY(choice && choice->canRestoreRemoved);
        QCOMPARE(choice->revertLabel, QStringLiteral("Вернуть как было"));
    }

    // Reverting a changed block gives back its formatting when its stored form is known, only
    // its text otherwise; reverting an added block removes it. Each revert settles its block.
    void revertPutsTheFixedBlockBack()
    {
        MarksFixture f;
        // The change covers three cases: b1 has a stored form, b2 has only its earlier text, and
        // b4 is new and therefore missing from the old order.
        const WorkingChange change(
            WorkingChangeKind::modified, QStringLiteral("Глава"), QStringLiteral("c1"),
            {QStringLiteral("b4")}, {QStringLiteral("b1"), QStringLiteral("b2")},
            {{QStringLiteral("b1"), QStringLiteral("Утро ясное")},
             {QStringLiteral("b2"), QStringLiteral("Ветер стих.")}},
            {{QStringLiteral("b1"), encodeBlockJson(fixedB1())}},
            {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")});
        // The edits come before setWorkingChanges, whose marks then describe a chapter already in
        // this state. The positions are the lengths of the new texts, 11 and 10, and b4 goes in at
        // index 3, behind the three original blocks.
        f.controller.replaceText(QStringLiteral("b1"), QStringLiteral("Утро хмурое"), 11, 11);
        f.controller.replaceText(QStringLiteral("b2"), QStringLiteral("Ветер выл."), 10, 10);
        QVERIFY(f.controller.restoreBlockAt(marksParagraph("b4", "Ночь."), 3));
        f.marks.setWorkingChanges({change}, false);
        QSignalSpy settled(&f.marks, &LiveChangeMarks::settled);

        QVERIFY(f.marks.choiceFor(QStringLiteral("b1"))->canRevert);
        f.marks.revertBlock(QStringLiteral("b1"));
        // The whole block is compared, so the bold run has to be back as well. For b2 further down
        // only the text is checked, since no formatting was stored for it.
        QCOMPARE(f.controller.blocks().at(0), fixedB1());
        QCOMPARE(settled.count(), 1);
        // The signal carries a list of block ids; a single revert names just the block it dealt
        // with.
        QCOMPARE(settled.last().at(0).toStringList(), QStringList{QStringLiteral("b1")});
        QVERIFY(!f.marks.marks().contains(QStringLiteral("b1")));

        f.marks.revertBlock(QStringLiteral("b2"));
        QCOMPARE(f.controller.blocks().at(1).text(), QStringLiteral("Ветер стих."));

        const auto added = f.marks.choiceFor(QStringLiteral("b4"));
        QVERIFY(added && added->canRevert);
        QCOMPARE(added->revertLabel, QStringLiteral("Убрать добавленное"));
        // For an added block there is no earlier form to put back, so the revert takes it out, and
        // -1 means that it is no longer found.
        f.marks.revertBlock(QStringLiteral("b4"));
        QCOMPARE(f.controller.indexOfBlock(QStringLiteral("b4")), -1);
        // One undo brings the last revert back.
        f.controller.undo();
        QCOMPARE(f.controller.indexOfBlock(QStringLiteral("b4")), 3);
    }

    // A split, a join and a revert from a bar are structural edits: they name the blocks they put
    // in, not a last changed block, and so do their undo and redo. The bars follow all of them
    // at once, without a save.
    void barsFollowStructuralEditsAndTheirUndo_data()
    {
        // Qt Test calls the function ending in _data first and then runs the test of the same name
        // once for each row. "marked" is expected after the edit and again after redo,
        // "markedAfterUndo" in between. The id of a split-off block is not known beforehand, so
        // the rows write "new" for it.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QStringList>("markedAfterUndo");
        QTest::newRow("split") << "split" << QStringList{"b2", "new"} << QStringList{};
        QTest::newRow("join") << "join" << QStringList{"b2"} << QStringList{};
        // This row runs the other way round: the edit under test removes a bar, and its undo
        // brings back the typed "!" and the bar with it.
        QTest::newRow("revert from the bar")
            << "revert" << QStringList{} << QStringList{"b2"};
    }
    void barsFollowStructuralEditsAndTheirUndo()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, marked);
        QFETCH(QStringList, markedAfterUndo);
        MarksFixture f;
        QString newBlock;
        if (edit == "split") {
            // Cuts "Ветер стих." after "Ветер". The id of the new block is kept for the comparison
            // below; in the other rows it stays empty and matches no block.
            newBlock = f.controller.splitBlock(QStringLiteral("b2"), 5).value_or(QString());
            QVERIFY(!newBlock.isEmpty());
        } else if (edit == "join") {
            QVERIFY(f.controller.mergeWithPrevious(QStringLiteral("b3")));
        } else {
            // The typing is a step of its own before the revert, so the undo below takes back only
            // the revert and not the letter.
            f.typeAtEnd(QStringLiteral("b2"), QStringLiteral("!"));
            QVERIFY(f.marks.choiceFor(QStringLiteral("b2"))->canRevert);
            f.marks.revertBlock(QStringLiteral("b2"));
            QCOMPARE(f.controller.blocks().at(1).text(), QStringLiteral("Ветер стих."));
        }
        // Walks the controller's blocks and not the marks, which gives chapter order and ignores
        // blocks no longer present. After the join, therefore, only b2 can be listed, as b3 has
        // gone into it.
        const auto markedNow = [&] {
            QStringList ids;
            for (const MorvaneBlock &block : f.controller.blocks()) {
                if (f.marks.marks().contains(block.id()))
                    ids.append(block.id() == newBlock ? QStringLiteral("new") : block.id());
            }
            return ids;
        };
        QCOMPARE(markedNow(), marked);
        f.controller.undo();
        QCOMPARE(markedNow(), markedAfterUndo);
        f.controller.redo();
        QCOMPARE(markedNow(), marked);
    }

    // Blocks removed before the first surviving block come back before it, those removed after
    // a block come back after it, in their old order.
    void removedNeighboursComeBackInPlace()
    {
        MarksFixture f;
        // The old order is a, b1, b2, x, y, b3, and the chapter now holds b1, b2, b3. So "a" hangs
        // on b1, as nothing that survives stands before it, while x and y hang on b2. Their texts
        // come from the list of earlier texts.
        const WorkingChange change(
            WorkingChangeKind::modified, QStringLiteral("Глава"), QStringLiteral("c1"), {},
            {QStringLiteral("b1"), QStringLiteral("b2")},
            {{QStringLiteral("a"), QStringLiteral("До.")},
             {QStringLiteral("b1"), QStringLiteral("Утро ясное")},
             {QStringLiteral("b2"), QStringLiteral("Ветер стих.")},
             {QStringLiteral("x"), QStringLiteral("После один.")},
             {QStringLiteral("y"), QStringLiteral("После два.")}},
            {},
            {QStringLiteral("a"), QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("x"),
             QStringLiteral("y"), QStringLiteral("b3")});
        f.marks.setWorkingChanges({change}, false);
        // Both restores work from the one list set above. The first shifts every later block by
        // one, so the second has to find its place by block id and not by an old position.
        for (const QString &id : {QStringLiteral("b1"), QStringLiteral("b2")}) {
            const auto choice = f.marks.choiceFor(id);
            QVERIFY(choice && choice->canRestoreRemoved);
            f.marks.restoreRemoved(id);
        }
        QStringList ids;
        for (const MorvaneBlock &block : f.controller.blocks())
            ids.append(block.id());
        QCOMPARE(ids, (QStringList{"a", "b1", "b2", "x", "y", "b3"}));
        QCOMPARE(f.controller.blocks().at(3).text(), QStringLiteral("После один."));
    }

    void pageChangesListEveryTouchedPage()
    {
        // Each inner list is one page of c1. The spaces, line break and tab in the texts are
        // deliberate, since the page titles are expected without them.
        const QList<QList<MorvaneBlock>> plan{
            {MorvaneBlock::plain("h", MorvaneBlockType::heading, "  Пролог "), marksParagraph("p1", "a")},
            {marksParagraph("p2", "  Один  два три\nчетыре\tпять шесть семь"), marksParagraph("p3", "x")},
            {marksParagraph("p4", "y")}};
        WorkingPageChangesInputs inputs;
        // The numbers are pages per chapter. With 2 pages in c0, c1 takes book pages 3 to 5 and c2
        // starts at 6. Only c1 has a page plan.
        inputs.pagination = BookPagination({"c0", "c1", "c2"}, {{"c0", 2}, {"c1", 3}, {"c2", 4}});
        inputs.pagePlans.insert(QStringLiteral("c1"), plan);
        inputs.changes = {
            WorkingChange(WorkingChangeKind::modified, "Первая", QStringLiteral("c1"),
                          {QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4")},
                          {QStringLiteral("p1")}),
            WorkingChange(WorkingChangeKind::modified, "Вторая", QStringLiteral("c2"), {},
                          {QStringLiteral("q")}),
            WorkingChange(WorkingChangeKind::deleted, "Третья", QStringLiteral("c3")),
        };
        // Three pages come from c1 and one from c2. The deleted c3 has no page in the book and
        // adds none.
        const QList<PageChange> pages = workingPageChanges(inputs);
        QCOMPARE(pages.size(), 4);
        // The page is named after its heading, trimmed to "Пролог", although the changed block is
        // p1. The two numbers are the page in the book and the page within the chapter, counted
        // from 0.
        QCOMPARE(pages.at(0), (PageChange{"c1", "Первая", 3, 0, "Пролог", WorkingChangeKind::modified}));
        // Without a heading, the title is the start of the page's text: runs of white space become
        // single spaces, and of the seven words the first six are kept, so "семь" is dropped. p2
        // and p3 are both new, which makes the page an added one; two changed blocks still give
        // one entry.
        QCOMPARE(pages.at(1), (PageChange{"c1", "Первая", 4, 1, "Один два три четыре пять шесть",
                                          WorkingChangeKind::added}));
        QCOMPARE(pages.at(2).kind, WorkingChangeKind::added);
        // Never measured: once, on its first page, under the change's title.
        QCOMPARE(pages.at(3), (PageChange{"c2", "Вторая", 6, 0, "Вторая", WorkingChangeKind::modified}));
    }
};

MORVANE_TEST(TestLiveChangeMarks)
#include "tst_live_change_marks.moc"
