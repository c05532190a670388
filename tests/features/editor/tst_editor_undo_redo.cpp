/*
 * Checks the undo history of the editor controller: which edits merge into one step, what a step
 * restores, and how it finds its blocks again. Edits are made through small helpers or a script of
 * text steps, after which the tests compare the counts of undo and redo steps, the document and
 * the signals heard. Several tests add or remove proposal blocks outside the history between an
 * edit and its undo. A recorded step must then still reach its own blocks, wherever they have
 * moved.
 */
#include "editor_fixtures.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

MorvaneDocument fourBlocks()
{
    return chapter(
        { { "a", "Утро[bold]| было" }, { "b", "тихим" }, { "c", "и долгим" }, { "d", "Конец" } });
}

// Types at the end of a block the way an editing field reports it: the complete new text plus the
// caret, given as two equal offsets at the end. The block is looked up by id, so the helper works
// after others were inserted before it, but the id must exist.
void typeAtEnd(MorvaneEditorController &controller, const QString &blockId, const QString &text)
{
    const QString newText = controller.blockAt(controller.indexOfBlock(blockId)).text() + text;
    controller.replaceText(blockId, newText, int(newText.size()), int(newText.size()));
}

// Steps of a little script: "type B" (one letter at the end of block B), "bold B s e",
// "heading B", "align B", "split B n", "replace B s e text", "select B n", "undo", "redo".
void run(MorvaneEditorController &controller, const QString &step)
{
    // The step is split at single spaces, so an argument cannot contain one: the replacement text
    // is a single word. Missing arguments are not checked for.
    const QStringList words = step.split(u' ');
    const QString &verb = words.at(0);
    if (verb == u"type") {
        typeAtEnd(controller, words.at(1), QStringLiteral("ж"));
    } else if (verb == u"bold") {
        controller.selectTextRange(words.at(1), words.at(2).toInt(), words.at(3).toInt());
        controller.toggleBold();
    } else if (verb == u"heading" || verb == u"align") {
        // Heading and alignment act on the block with the caret, so the caret is put at the start
        // of the named block first.
        controller.selectTextRange(words.at(1), 0, 0);
        if (verb == u"heading")
            controller.toggleHeading();
        else
            controller.setTextAlignment(DocumentTextAlignment::center);
    } else if (verb == u"split") {
        controller.splitBlock(words.at(1), words.at(2).toInt());
    } else if (verb == u"replace") {
        controller.replaceTextRange(
            words.at(1), words.at(2).toInt(), words.at(3).toInt(), words.at(4));
    } else if (verb == u"select") {
        controller.selectTextRange(words.at(1), words.at(2).toInt(), words.at(2).toInt());
    } else if (verb == u"undo") {
        controller.undo();
    } else if (verb == u"redo") {
        controller.redo();
    } else {
        // QFAIL returns only from this function, so the test that runs the script has to look for
        // the failure after each step.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

QStringList repeated(const QString &step, int times)
{
    QStringList steps;
    for (int i = 0; i < times; ++i)
        steps.append(step);
    return steps;
}

} // namespace

class TestEditorUndoRedo : public QObject
{
    Q_OBJECT

private slots:
    // How many steps a sequence of edits leaves, and that undoing all of them gives back the
    // chapter as it was and redoing all of them the chapter as it became.
    void coalescing_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("undoSteps");
        QTest::addColumn<int>("redoSteps");
        QTest::newRow("ten letters in one block") << repeated("type a", 10) << 1 << 0;
        // Typing merges only into the newest step. The last letter goes into a again, but the step
        // for b lies in between, so there are three steps and not two.
        QTest::newRow("A, then B, then A again")
            << QStringList({ "type a", "type a", "type b", "type a" }) << 3 << 0;
        // The range 0 to 2 lies in the bold word, so this toggle removes bold. It is a step of its
        // own in either direction, and the typing after it does not join the typing before it.
        QTest::newRow("a mark toggle breaks the chain")
            << QStringList({ "type a", "bold a 0 2", "type a" }) << 3 << 0;
        // Changing the type of a whole block merges with typing in that block, unlike a mark on a
        // range of text.
        QTest::newRow("heading then typing in it is one step")
            << QStringList({ "heading b", "type b", "type b" }) << 1 << 0;
        QTest::newRow("alignment then typing in it is one step")
            << QStringList({ "type c", "align c", "type c" }) << 1 << 0;
        // The third step types into the block that the split has just created, so the script has
        // to know its id beforehand. The four steps are the letter, the split, the letter in the
        // new block and the one back in a.
        QTest::newRow("Enter is its own step and ends the chain")
            << QStringList({ "type a", "split a 2", "type morvane-block-42-0", "type a" }) << 4
            << 0;
        QTest::newRow("moving the caret does not break the chain")
            << QStringList({ "type a", "select a 1", "type a" }) << 1 << 0;
        // The two replacements touch different letters of the same word, тихим, which becomes
        // Тихим and then ТихиМ. What counts for merging is the block, not whether the places are
        // adjacent.
        QTest::newRow("replacements in one block merge like typing")
            << QStringList({ "replace b 0 1 Т", "replace b 4 5 М" }) << 1 << 0;
        // After the undo the newest step is the letter in a, so the next letter there joins it.
        // The undone step for b is dropped from the redo list all the same, since the document has
        // changed.
        QTest::newRow("typing after an undo continues the older step")
            << QStringList({ "type a", "type b", "undo", "type a" }) << 1 << 0;
        QTest::newRow("typing after undo and redo continues the step")
            << QStringList({ "type a", "undo", "redo", "type a" }) << 1 << 0;
        // Three steps are made and two undone, which leaves one to undo and two to redo. This is
        // the row in which the redo loops of the test have work to do.
        QTest::newRow("undo leaves a redo step")
            << QStringList({ "type a", "type b", "split c 1", "undo", "undo" }) << 1 << 2;
        // The letter in c is a new step beside the one for a. The undone letter in b can no longer
        // be redone.
        QTest::newRow("a new change empties the redo list")
            << QStringList({ "type a", "type b", "undo", "type c" }) << 2 << 0;
    }
    void coalescing()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, undoSteps);
        QFETCH(int, redoSteps);
        TestableEditorController controller(fourBlocks());
        QList<MorvaneDocument> states { controller.document() };
        for (const QString &step : steps) {
            run(controller, step);
            // Stops at an unknown step, because the script would otherwise go on and the counts
            // below would fail with a misleading message.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(controller.undoCount(), undoSteps);
        QCOMPARE(controller.redoCount(), redoSteps);

        // From the state the script reached, the test goes to the newest end of the history, back
        // to the very beginning, forward to the newest end again, and then back to where the
        // script stopped. With one undo and two redo steps that is two redos, three undos, three
        // redos and two undos.
        const MorvaneDocument reached = controller.document();
        for (int i = 0; i < redoSteps; ++i)
            controller.redo();
        const MorvaneDocument fullyRedone = controller.document();
        for (int i = 0; i < undoSteps + redoSteps; ++i)
            controller.undo();
        QCOMPARE(controller.undoCount(), 0);
        QCOMPARE(blockNotations(controller.blocks()), blockNotations(fourBlocks().blocks()));
        QCOMPARE(controller.document(), fourBlocks());
        for (int i = 0; i < undoSteps + redoSteps; ++i)
            controller.redo();
        QCOMPARE(controller.document(), fullyRedone);
        // Undoing the steps that were still open to redo must land on exactly the document the
        // script left.
        for (int i = 0; i < redoSteps; ++i)
            controller.undo();
        QCOMPARE(controller.document(), reached);
    }

    void tenLettersUndoAndRedoAtOnce()
    {
        MorvaneEditorController controller(fourBlocks());
        // Sets the caret to the end of the five-letter word. This is the selection the undo has to
        // bring back, so it must be in place before the first letter.
        controller.updateSelection(MorvaneEditorSelection::caret("b", 5));
        // The letters are ten consecutive code points from а to й. They all go into one block, so
        // they form one step and a single undo takes them all away.
        for (int i = 0; i < 10; ++i)
            typeAtEnd(controller, "b", QString(QChar(u'а' + i)));
        QCOMPARE(controller.blockAt(1).text(), QStringLiteral("тихимабвгдежзий"));
        controller.undo();
        QCOMPARE(controller.blockAt(1).text(), QStringLiteral("тихим"));
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("b", 5));
        controller.redo();
        QCOMPARE(controller.blockAt(1).text(), QStringLiteral("тихимабвгдежзий"));
        // Redo restores the caret as it was after the last letter, 5 + 10 = 15, not after the
        // first one.
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("b", 15));
    }

    // Undo and redo announce themselves like any change, and restore the selection around it.
    void applyingAnnouncesTheChange()
    {
        TestableEditorController controller(fourBlocks());
        controller.updateSelection(MorvaneEditorSelection::caret("b", 5));
        typeAtEnd(controller, "b", "!");
        controller.splitBlock("c", 2);
        // The log starts after two edits, so the document revision is already 2 in the first event
        // it hears.
        NotificationLog log(controller);

        controller.undo();
        // The selection is announced while the revision is still 2, the other signals after it has
        // risen to 3. The split raised the structure revision to 1, and taking it back raises it
        // to 2 rather than lowering it.
        QCOMPARE(log.events, QStringList({ "selection@2", "structure(2)@3", "changed@3" }));
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "b", "c", "d" }));
        log.clear();
        controller.undo();
        // Undoing typing leaves the structure alone, so no structure event appears. The changed
        // block is named instead, with an empty id before the real one.
        QCOMPARE(log.events,
            QStringList({ "selection@3", "lastChanged()@4", "lastChanged(b)@4", "changed@4" }));
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("b", 5));
        log.clear();
        controller.redo();
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("b", 6));
        // Undo and redo count upwards like any edit: typing, split, two undos and one redo make 5.
        // An equal document can therefore have different revisions.
        QCOMPARE(controller.documentRevision(), 5);
        QCOMPARE(controller.undoCount(), 1);
        QCOMPARE(controller.redoCount(), 1);
    }

    void emptyListsDoNothing()
    {
        MorvaneEditorController controller(fourBlocks());
        NotificationLog log(controller);
        controller.undo();
        controller.redo();
        // With nothing to undo or redo both calls stay silent, and the revision does not move.
        QCOMPARE(log.events, QStringList());
        QCOMPARE(controller.documentRevision(), 0);
    }

    // A mark over several blocks is one step; undoing it names every block it put back.
    void multiBlockStepAnnouncesEachBlock()
    {
        MorvaneEditorController controller(fourBlocks());
        // The selection starts and ends inside words, but b in the middle is covered completely,
        // so three blocks are rewritten in the one step.
        controller.updateSelection(MorvaneEditorSelection("a", 2, "c", 3));
        controller.toggleItalics();
        QCOMPARE(controller.undoCount(), 1);
        QSignalSpy lastChanged(&controller, &MorvaneEditorController::lastChangedBlockIdChanged);
        controller.undo();
        QStringList heard;
        for (const QList<QVariant> &arguments : lastChanged)
            heard.append(arguments.at(0).toString());
        // An empty id comes before each block, so a listener hears six signals for three blocks,
        // in document order.
        QCOMPARE(heard, QStringList({ "", "a", "", "b", "", "c" }));
        QCOMPARE(controller.document(), fourBlocks());
    }

    // Proposal blocks come and go outside the history; every step must still undo and redo
    // exactly its own blocks.
    void stepsFindTheirBlocksAfterBlocksAppearBefore()
    {
        TestableEditorController controller(fourBlocks());
        typeAtEnd(controller, "c", "!");
        // The proposal at index 1 moves c from index 2 to 3. A step that remembered the index
        // would write its old text over b.
        controller.insertOutsideHistory(1, { proposal("p1", "Вставка", "e1") });
        controller.undo();
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "p1", "b", "c", "d" }));
        QCOMPARE(blockTexts(controller.blocks()),
            QStringList({ "Утро было", "Вставка", "тихим", "и долгим", "Конец" }));
        controller.redo();
        QCOMPARE(controller.blockAt(3).text(), QStringLiteral("и долгим!"));
        // Checks that b, which now stands at the index where c was when the step was recorded, is
        // left alone.
        QCOMPARE(controller.blockAt(2).text(), QStringLiteral("тихим"));
    }

    void typingMergesAcrossBlocksShownInBetween()
    {
        TestableEditorController controller(fourBlocks());
        typeAtEnd(controller, "c", "!");
        controller.insertOutsideHistory(0, { proposal("p1", "Вставка", "e1") });
        // The block is at another index than for the first letter, yet both belong to one step.
        // The insertion in between is not an edit and must not end the chain.
        typeAtEnd(controller, "c", "?");
        QCOMPARE(controller.undoCount(), 1);
        controller.undo();
        QCOMPARE(controller.blockAt(3).text(), QStringLiteral("и долгим"));
    }

    void removedBlockComesBackAtItsPlace()
    {
        TestableEditorController controller(fourBlocks());
        QVERIFY(controller.removeBlock("c"));
        controller.insertOutsideHistory(0, { proposal("p1", "Вставка", "e1") });
        // The removed block stood at index 2, which is now the place of b. It has to return after
        // its neighbour b, at index 3.
        controller.undo();
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "p1", "a", "b", "c", "d" }));
        controller.redo();
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "p1", "a", "b", "d" }));
    }

    // The block before a removed one was a proposal that has been withdrawn since: the nearest
    // saved block before it marks the place.
    void removedBlockComesBackAfterItsNeighbourWasWithdrawn()
    {
        TestableEditorController controller(fourBlocks());
        // The order is now a, b, p1, c, d, so p1 is the direct neighbour before c when c is
        // removed.
        controller.insertOutsideHistory(2, { proposal("p1", "Вставка", "e1") });
        QVERIFY(controller.removeBlock("c"));
        // With p1 gone, its id can no longer mark the place, and the undo has to look further
        // back, to b.
        controller.removeOutsideHistory(controller.indexOfBlock("p1"), 1);
        controller.undo();
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "b", "c", "d" }));
    }

    void blocksShownBetweenAStepsBlocksStay()
    {
        TestableEditorController controller(fourBlocks());
        // The selection ends at 8, the full length of the text in c. Plain characters are among
        // those selected, so the toggle adds bold to all three blocks.
        controller.updateSelection(MorvaneEditorSelection("a", 0, "c", 8));
        controller.toggleBold();
        controller.insertOutsideHistory(2, { proposal("p1", "Вставка", "e1") });
        controller.undo();
        // The proposal stood between b and c before the undo and stands after c now. The step puts
        // its three blocks back together as one run, and what was shown among them is kept behind
        // it.
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "b", "c", "p1", "d" }));
        QCOMPARE(blockNotations(controller.blocks()),
            QStringList({ "Утро[bold]| было", "тихим", "и долгим", "Вставка", "Конец" }));
    }

    // A step whose block was withdrawn (the author had typed into a proposal) cannot be undone
    // any more: it is dropped and the step before it is undone instead.
    void stepsOfWithdrawnBlocksAreSkipped()
    {
        TestableEditorController controller(fourBlocks());
        controller.insertOutsideHistory(1, { proposal("p1", "Вставка", "e1") });
        typeAtEnd(controller, "c", "!");
        // This is the newest step, and its block is withdrawn on the next line. Withdrawing does
        // not clean up the history, so the step is found to be useless only when it is to be
        // undone.
        typeAtEnd(controller, "p1", "?");
        controller.removeOutsideHistory(1, 1);
        controller.undo();
        QCOMPARE(blockTexts(controller.blocks()),
            QStringList({ "Утро было", "тихим", "и долгим", "Конец" }));
        // One call has used up both steps, but only the one for c moves to the redo list. The
        // dropped step is not kept there.
        QCOMPARE(controller.undoCount(), 0);
        QCOMPARE(controller.redoCount(), 1);
    }

    // Changes made inside runAsOneUndoStep are undone and redone together, whatever their kind,
    // and never merge with typing just before or after them.
    void groupedStepsUndoAsOne()
    {
        TestableEditorController controller(fourBlocks());
        controller.updateSelection(MorvaneEditorSelection::caret("b", 5));
        typeAtEnd(controller, "b", "!");
        const MorvaneDocument before = controller.document();
        // The group starts with a change to b, the block just typed in, which would merge with
        // that typing if it stood alone.
        controller.runAsOneUndoStep([&] {
            controller.replaceText("b", "светлым", 7, 7);
            // A group inside a group joins the outer one: the removal makes no step of its own.
            controller.runAsOneUndoStep([&] { controller.removeBlock("c"); });
            // Without a block to follow, the copy goes to the very start of the chapter.
            controller.insertBlockCopyAfter(std::nullopt, paragraph("x", "Пролог[bold]"));
            controller.replaceText("b", "светлым утром", 13, 13);
        });
        typeAtEnd(controller, "b", "!");
        const MorvaneDocument after = controller.document();
        // The three steps are the typing before, the group and the typing after, although all of
        // them touch b.
        QCOMPARE(controller.undoCount(), 3);
        QCOMPARE(blockNotations(after.blocks()),
            QStringList({ "Пролог[bold]", "Утро[bold]| было", "светлым утром!", "Конец" }));

        controller.undo();
        controller.undo();
        QCOMPARE(controller.document(), before);
        // The selection returns to where it was when the group began: after the sixth character,
        // the mark typed before it.
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("b", 6));
        QCOMPARE(controller.redoCount(), 2);
        controller.redo();
        controller.redo();
        QCOMPARE(controller.document(), after);
        controller.undo();
        controller.undo();
        controller.undo();
        QCOMPARE(controller.document(), fourBlocks());
    }

    // A tagged step says its tag, after its change, whenever it is undone or redone; the steps
    // around it say nothing, and typing after it never joins it.
    void taggedStepsSayWhenTheyAreUndoneAndRedone()
    {
        TestableEditorController controller(fourBlocks());
        QStringList heard;
        // The handlers read the block at the moment of the signal. The texts collected in this way
        // prove that the tag is announced after the change was applied, not before.
        connect(&controller, &MorvaneEditorController::stepUndone, this, [&](const QString &tag) {
            heard.append("undone " + tag + " " + controller.blockAt(2).text());
        });
        connect(&controller, &MorvaneEditorController::stepRedone, this, [&](const QString &tag) {
            heard.append("redone " + tag + " " + controller.blockAt(2).text());
        });
        typeAtEnd(controller, "b", "!");
        controller.runAsTaggedUndoStep("gone", [&] { controller.replaceText("c", "и", 1, 1); });
        // This types into the same block as the tagged step and would normally merge with it. The
        // tag keeps the step closed, which gives the third one.
        typeAtEnd(controller, "c", "?");
        QCOMPARE(controller.undoCount(), 3);
        controller.undo();
        // The first undo takes back only the typing after the tagged step, so nothing is heard
        // yet.
        QVERIFY(heard.isEmpty());
        controller.undo();
        controller.undo();
        controller.redo();
        controller.redo();
        // Two of the three undos and one of the two redos concern untagged steps and are silent.
        // The undo reports the old text of c, the redo the new one.
        QCOMPARE(heard, QStringList({ "undone gone и долгим", "redone gone и" }));
    }

    // A change finished later joins the step that began it; typing after it is a step again.
    void laterChangesJoinTheNewestStep()
    {
        TestableEditorController controller(fourBlocks());
        controller.updateSelection(MorvaneEditorSelection::caret("b", 5));
        typeAtEnd(controller, "b", "!");
        controller.selectTextRange("d", 0, 5);
        // This makes the newest step, and the later change to c is to be added to it although it
        // concerns another block.
        controller.toggleBold();
        const MorvaneDocument beforeBold = chapter(
            { { "a", "Утро[bold]| было" }, { "b", "тихим!" }, { "c", "и долгим" }, { "d", "Конец" } });
        // The change joins the bold step instead of making one. The typing into c on the next line
        // starts a third step, even though c was the last block changed.
        controller.runInNewestUndoStep([&] { controller.replaceText("c", "и ясным", 7, 7); });
        typeAtEnd(controller, "c", "!");
        QCOMPARE(controller.undoCount(), 3);
        controller.undo();
        controller.undo();
        // The second undo takes back the bold on d and the new text of c together, leaving only
        // the first typed mark in b.
        QCOMPARE(controller.document(), beforeBold);
        controller.redo();
        QCOMPARE(blockNotations(controller.blocks()),
            QStringList({ "Утро[bold]| было", "тихим!", "и ясным", "Конец[bold]" }));
    }

    // A copied block keeps everything but its id, which is new.
    void insertedCopyGetsANewId()
    {
        TestableEditorController controller(fourBlocks());
        // The id a is already taken in this chapter. Keeping it would give two blocks the same id,
        // and steps and selections find blocks by id.
        const MorvaneBlock quote(QStringLiteral("a"), MorvaneBlockType::blockquote,
            runs("Цитата[italic]| дня"));
        const auto id = controller.insertBlockCopyAfter(QStringLiteral("b"), quote);
        QCOMPARE(id, std::optional<QString>("morvane-block-42-0"));
        const MorvaneBlock &inserted = controller.blockAt(2);
        QCOMPARE(inserted.type(), MorvaneBlockType::blockquote);
        QCOMPARE(notation(inserted), QStringLiteral("Цитата[italic]| дня"));
        // An unknown block to follow gives no id and inserts nothing, so the count stays at the
        // four original blocks and one copy.
        QCOMPARE(controller.insertBlockCopyAfter(QStringLiteral("нет"), quote), std::nullopt);
        QCOMPARE(controller.blockCount(), 5);
    }
};

MORVANE_TEST(TestEditorUndoRedo)
#include "tst_editor_undo_redo.moc"
