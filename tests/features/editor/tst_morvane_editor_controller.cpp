/*
 * Drives the chapter editor's controller through its public calls and checks the blocks,
 * selection, revisions, undo history and signals each call leaves behind. Qt Test runs each
 * private slot; where a slot has a twin ending in _data, the twin fills a table first and the slot
 * then runs once per row. Tests build a fresh controller from a small chapter, act on it, then
 * compare blocks in a short text notation: runs are split by "|" and a run's style follows it in
 * brackets. Rows that need a whole action rather than values carry it as a function taking the
 * controller.
 */
#include "core/model/morvane_block_keys.h"
#include "editor_fixtures.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>

using namespace morvane;
using namespace morvane::test;

namespace {

using Operation = std::function<void(TestableEditorController &)>;

// Builds a block of any type with styled runs. Metadata is written as nested braces, so { {
// "indent", 2 } } becomes the JSON object {"indent":2}; leaving it out gives an empty object,
// which the checks see as "{}".
MorvaneBlock block(const QString &id, MorvaneBlockType type, const QString &runNotation,
    const Json &metadata = Json::object())
{
    return MorvaneBlock(id, type, runs(runNotation), MorvaneMetadata(metadata));
}

// Turns metadata into compact JSON text so a mismatch prints readably. The comparison depends on
// key order: the expected strings list textAlign before pageBreakBefore, in the order the tests
// wrote them.
QString metadataText(const MorvaneBlock &block)
{
    return QString::fromStdString(block.metadata().toJson().dump());
}

// Three paragraphs with styled runs: the shape most operations below start from.
MorvaneDocument threeBlocks()
{
    // Offsets in the tests count from these lengths: "a" has 12 characters with its bold run
    // ending at 6, "b" and "c" have 6 each. "c" also ends in an italic run with no text. The
    // expected notation shows that run where "c" was left alone and no longer shows it once an
    // edit has rebuilt "c".
    return chapter(
        { { "a", "Первый[bold]| абзац" }, { "b", "Второй" }, { "c", "Третий|[italic]" } });
}

} // namespace

// Makes the function type known to Qt's meta-type system, which addColumn, newRow and QFETCH need
// to carry a value through the data table.
Q_DECLARE_METATYPE(Operation)

class TestMorvaneEditorController : public QObject
{
    Q_OBJECT

private slots:
    // A new controller takes over the chapter as it stands: both revisions and the undo count are
    // zero, and there is no selection until something sets one.
    void startsFromTheDocument()
    {
        const MorvaneDocument document = threeBlocks();
        MorvaneEditorController controller(document);
        QCOMPARE(controller.id(), QStringLiteral("ch"));
        QCOMPARE(controller.title(), QStringLiteral("Глава"));
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "b", "c" }));
        // isSameAs is stricter than ==: it asks for the very same value, not an equal one. Here it
        // shows that the document is handed back without being rebuilt.
        QVERIFY(controller.document().isSameAs(document));
        QCOMPARE(controller.documentRevision(), 0);
        QCOMPARE(controller.structureRevision(), 0);
        QVERIFY(controller.lastChangedBlockId().isEmpty());
        QVERIFY(!controller.selection());
        QCOMPARE(controller.undoCount(), 0);
        // Plain text joins the blocks with one blank line and drops the styles.
        QCOMPARE(controller.plainText(), QStringLiteral("Первый абзац\n\nВторой\n\nТретий"));
    }

    // Selection listeners hear the change before the revision moves; the revision listeners and
    // the controller's own listeners after it. A repeated block id is heard again.
    void notificationOrder()
    {
        TestableEditorController controller(threeBlocks());
        // Each log entry ends with the document revision at the moment the listener was called, so
        // "selection@0" followed by "changed@1" proves on which side of the revision step each
        // signal came.
        NotificationLog log(controller);
        QSignalSpy changedSpy(&controller, &MorvaneEditorController::changed);

        controller.replaceText("b", "Второй!", 7, 7);
        QCOMPARE(log.events, QStringList({ "selection@0", "lastChanged(b)@1", "changed@1" }));

        log.clear();
        controller.replaceText("b", "Второй!!", 8, 8);
        // The block id is "b" for the second time in a row. It is first cleared and then set
        // again, which is why an empty lastChanged comes before lastChanged(b); without the
        // clearing, the value would not change and its listeners would miss the second edit.
        QCOMPARE(log.events,
            QStringList({ "selection@1", "lastChanged()@2", "lastChanged(b)@2", "changed@2" }));

        log.clear();
        controller.splitBlock("b", 3);
        // A split raises the structure revision along with the document revision. The last changed
        // block was already "b" and stays so, with no clearing and no signal of its own this time.
        QCOMPARE(log.events, QStringList({ "selection@2", "structure(1)@3", "changed@3" }));
        QCOMPARE(controller.lastChangedBlockId(), QStringLiteral("b"));

        log.clear();
        controller.updateSelection(MorvaneEditorSelection::caret("a", 1));
        // Moving the caret is announced through changed as well, but the revision stays at 3
        // because the text is the same.
        QCOMPARE(log.events, QStringList({ "selection@3", "changed@3" }));
        // Two text edits, one split and one caret move make four. The focus request that follows
        // has its own signal and does not raise changed.
        QCOMPARE(changedSpy.count(), 4);

        log.clear();
        controller.requestFocus();
        QCOMPARE(log.events, QStringList({ "focus(1)@3" }));
    }

    // Listeners that keep something per block learn which blocks left the chapter from the
    // change itself, not by looking for every block they know; a block put back rewritten (the
    // first half of Enter, the block a join keeps) has not left it.
    void blocksTakenOutNamesTheBlocksThatLeft_data()
    {
        // The second column lists the ids that must be heard leaving, in chapter order. Checks
        // inside the functions return only from the function itself: a failed one marks the test
        // as failed, but the slot goes on to its own comparisons.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QStringList>("gone");
        QTest::newRow("Enter") << Operation([](TestableEditorController &c) {
            QVERIFY(c.splitBlock("b", 3));
        }) << QStringList();
        QTest::newRow("Backspace joins") << Operation([](TestableEditorController &c) {
            QVERIFY(c.mergeWithPrevious("c"));
        }) << QStringList { "c" };
        // The selection runs from "a" to "c". The first block is put back rewritten with the typed
        // text, so only "b" and "c" are named.
        QTest::newRow("typing over three blocks") << Operation([](TestableEditorController &c) {
            c.updateSelection(MorvaneEditorSelection("a", 2, "c", 2));
            QVERIFY(c.replaceAcrossBlocks("x"));
        }) << QStringList { "b", "c" };
        QTest::newRow("a block removed") << Operation([](TestableEditorController &c) {
            QVERIFY(c.removeBlock("b"));
        }) << QStringList { "b" };
        // The join is heard; the undo brings "c" back and takes nothing out.
        QTest::newRow("undoing a join") << Operation([](TestableEditorController &c) {
            QVERIFY(c.mergeWithPrevious("c"));
            c.undo();
            QCOMPARE(c.indexOfBlock("c"), 2);
        }) << QStringList { "c" };
        // The second half of the split gets an id made at run time, so the row cannot name it.
        // "new" stands in for it and is swapped for the real id in the test slot.
        QTest::newRow("undoing Enter") << Operation([](TestableEditorController &c) {
            const std::optional<QString> second = c.splitBlock("b", 3);
            QVERIFY(second);
            c.undo();
            QCOMPARE(c.blockCount(), 3);
        }) << QStringList { "new" };
        // Blocks that never entered the undo history are announced in the same way when they are
        // withdrawn, so a listener needs only this one signal to drop what it keeps per block.
        QTest::newRow("blocks shown outside the history withdrawn")
            << Operation([](TestableEditorController &c) {
                   c.insertOutsideHistory(1, { proposal("p1", "Новый абзац", "e1") });
                   c.removeOutsideHistory(1, 1);
               })
            << QStringList { "p1" };
    }

    void blocksTakenOutNamesTheBlocksThatLeft()
    {
        QFETCH(Operation, operation);
        QFETCH(QStringList, gone);
        TestableEditorController controller(threeBlocks());
        // Ids from all signals are gathered into one list, so an operation that sends several
        // signals, such as a join followed by its undo, is judged as a whole.
        QStringList heard;
        QStringList present;
        // For each id heard, an entry goes into "present": empty if the block can no longer be
        // found, the id itself if it is still in the list. The lookup happens inside the handler
        // because the order of removal and signal is what is being checked.
        connect(&controller, &MorvaneEditorController::blocksTakenOut, this,
            [&](const QStringList &ids) {
                heard += ids;
                for (const QString &id : ids)
                    present.append(controller.indexOfBlock(id) >= 0 ? id : QString());
            });
        QStringList made;
        // Collects the ids the controller made itself. Blocks put in under an id the test already
        // knows, such as a block put back rewritten, are skipped.
        connect(&controller, &MorvaneEditorController::blocksPutIn, this,
            [&](const QStringList &ids) {
                for (const QString &id : ids) {
                    if (!QStringList({ "a", "b", "c", "p1" }).contains(id))
                        made.append(id);
                }
            });
        operation(controller);
        // The new block of an Enter undone is named as it was made.
        if (gone == QStringList { "new" }) {
            // Undoing one Enter must involve exactly one new block; more than one would leave it
            // unclear which id should have left.
            QCOMPARE(made.size(), 1);
            gone = made;
        }
        // The lists are compared whole, so a missing id, an id heard twice and a wrong order all
        // fail.
        QCOMPARE(heard, gone);
        // Heard once the block is out of the list.
        QCOMPARE(present, QStringList(gone.size(), QString()));
    }

    // Asking for the document twice without an edit in between gives the same value; an edit makes
    // the next request build a new one.
    void documentIsCachedUntilTheNextChange()
    {
        MorvaneEditorController controller(threeBlocks());
        controller.replaceText("a", "Первый абзац.", 13, 13);
        const MorvaneDocument first = controller.document();
        QVERIFY(controller.document().isSameAs(first));
        QCOMPARE(blockTexts(first.blocks()).first(), QStringLiteral("Первый абзац."));
        controller.replaceText("a", "Первый абзац", 12, 12);
        QVERIFY(!controller.document().isSameAs(first));
        // The value handed out before is never changed afterwards.
        QCOMPARE(blockTexts(first.blocks()).first(), QStringLiteral("Первый абзац."));
    }

    // Typing in one block must leave its neighbours untouched, not merely equal, and must keep the
    // edited block's id, type and metadata.
    void textEditRebuildsOnlyItsBlock()
    {
        const MorvaneDocument document = chapter({ block("a", MorvaneBlockType::paragraph, "x"),
            block(
                "b", MorvaneBlockType::blockquote, "Цитата[italic]", { { "textAlign", "right" } }),
            block("c", MorvaneBlockType::paragraph, "y") });
        MorvaneEditorController controller(document);
        // The two offsets lie outside the text on purpose. "Цитата!" has 7 characters, so 99
        // becomes 7 and -3 becomes 0, which leaves a selection running backwards from 7 to 0.
        controller.replaceText("b", "Цитата!", 99, -3);
        const MorvaneBlock &edited = controller.blockAt(1);
        // The added "!" takes the italic of the run it was typed after; replaceText is given plain
        // text only, so the controller has to work out the style.
        QCOMPARE(notation(edited), QStringLiteral("Цитата![italic]"));
        QCOMPARE(edited.id(), QStringLiteral("b"));
        QCOMPARE(edited.type(), MorvaneBlockType::blockquote);
        QCOMPARE(edited.metadata(), document.blocks().at(1).metadata());
        // isSameAs on the neighbours would fail if they had been rebuilt with equal contents.
        QVERIFY(controller.blockAt(0).isSameAs(document.blocks().at(0)));
        QVERIFY(controller.blockAt(2).isSameAs(document.blocks().at(2)));
        // The selection after a change is clamped to the new text.
        QCOMPARE(*controller.selection(), MorvaneEditorSelection("b", 7, "b", 0));
    }

    void unchangedTextOnlyMovesTheSelection()
    {
        MorvaneEditorController controller(threeBlocks());
        NotificationLog log(controller);
        controller.replaceText("b", "Второй", 2, 40);
        // Not clamped: nothing was rebuilt, the page editor's own offsets are kept.
        QCOMPARE(*controller.selection(), MorvaneEditorSelection("b", 2, "b", 40));
        QCOMPARE(controller.documentRevision(), 0);
        QCOMPARE(controller.undoCount(), 0);
        // Both signals come although the revision stays at 0, since the selection did move.
        QCOMPARE(log.events, QStringList({ "selection@0", "changed@0" }));
    }

    // The range is half open: start is the first character replaced, end the first one kept. The
    // caret lands at start plus the length of the replacement, and the new text takes the style
    // found at the start of the range.
    void replaceTextRange_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("takesKeyboard");
        QTest::newRow("a word in a bold run keeps bold") << 0 << 6 << "Пятый"
                                                         << "Пятый[bold]| абзац" << 5 << true;
        // Characters 4 to 8, "ый аб", go. "Перв" plus the new text is bold because the range
        // begins in the bold run, "зац" keeps its plain style, and the caret is at 4 + 6 = 10.
        QTest::newRow("across the run boundary") << 4 << 9 << "ое сло"
                                                 << "Первое сло[bold]|зац" << 10 << true;
        QTest::newRow("insertion at the end") << 12 << 12 << "!"
                                              << "Первый[bold]| абзац!" << 13 << true;
        // The whole plain run is deleted, and no empty run remains after the bold one.
        QTest::newRow("deletion") << 6 << 12 << ""
                                  << "Первый[bold]" << 6 << true;
        // Same edit as the first row and the same caret; only the focus request is left out.
        QTest::newRow("leaving the keyboard where it is") << 0 << 6 << "Пятый"
                                                          << "Пятый[bold]| абзац" << 5 << false;
    }
    void replaceTextRange()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, replacement);
        QFETCH(QString, runs);
        QFETCH(int, caret);
        QFETCH(bool, takesKeyboard);
        MorvaneEditorController controller(threeBlocks());
        QVERIFY(controller.replaceTextRange("a", start, end, replacement,
            takesKeyboard ? MorvaneEditorController::Keyboard::take
                          : MorvaneEditorController::Keyboard::leave));
        QCOMPARE(notation(controller.blockAt(0)), runs);
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("a", caret));
        // The request counter is how the keyboard argument shows: take adds one request, leave
        // adds none.
        QCOMPARE(controller.focusRequests(), takesKeyboard ? 1 : 0);
        QCOMPARE(controller.undoCount(), 1);
    }

    // What remains is the first block up to the earlier end of the selection, then the
    // replacement, then the last block from the later end. Blocks in between go completely.
    void replaceAcrossBlocks_data()
    {
        QTest::addColumn<MorvaneEditorSelection>("selection");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<MorvaneEditorSelection>("caret");
        // "Пер" from "a" and "етий" from "c" meet in block "a", each with its own style, and "b"
        // disappears. The caret is where they meet, at 3.
        QTest::newRow("middle of A to middle of C, deleting") << MorvaneEditorSelection("a", 3, "c",
            2) << "" << QStringList({ "Пер[bold]|етий" }) << MorvaneEditorSelection::caret("a", 3);
        QTest::newRow("made backwards")
            << MorvaneEditorSelection("c", 2, "a", 3) << "" << QStringList({ "Пер[bold]|етий" })
            << MorvaneEditorSelection::caret("a", 3);
        // The typed text does not take the bold before it, so it joins the plain "орой" left of
        // "b" in a single run. The caret is at 3 + 8 = 11.
        QTest::newRow("typed text is unstyled")
            << MorvaneEditorSelection("a", 3, "b", 2) << "вый и вт"
            << QStringList({ "Пер[bold]|вый и второй", "Третий|[italic]" })
            << MorvaneEditorSelection::caret("a", 11);
        // Both blocks lose all their text, yet "a" stays as an empty block to hold the caret.
        QTest::newRow("from the start of A to the end of B")
            << MorvaneEditorSelection("a", 0, "b", 6) << ""
            << QStringList({ "", "Третий|[italic]" }) << MorvaneEditorSelection::caret("a", 0);
        // 99 becomes 6, the end of "b", and -4 becomes 0, the start of "c". No character is
        // deleted, but the two blocks still become one.
        QTest::newRow("offsets beyond the text are clamped")
            << MorvaneEditorSelection("b", 99, "c", -4) << ""
            << QStringList({ "Первый[bold]| абзац", "ВторойТретий" })
            << MorvaneEditorSelection::caret("b", 6);
    }
    void replaceAcrossBlocks()
    {
        QFETCH(MorvaneEditorSelection, selection);
        QFETCH(QString, replacement);
        QFETCH(QStringList, runs);
        QFETCH(MorvaneEditorSelection, caret);
        MorvaneEditorController controller(threeBlocks());
        controller.updateSelection(selection);
        QVERIFY(controller.replaceAcrossBlocks(replacement));
        QCOMPARE(blockNotations(controller.blocks()), runs);
        QCOMPARE(*controller.selection(), caret);
        QCOMPARE(controller.structureRevision(), 1);
        controller.undo();
        QCOMPARE(controller.document(), threeBlocks());
        // Undo brings back the selection exactly as it was set, including its direction and any
        // offsets beyond the text, because updateSelection stores them unclamped.
        QCOMPARE(*controller.selection(), selection);
    }

    // "Загол" and "екст" join in the heading. The second block's page break is lost with the
    // block, and the heading's centring remains.
    void replaceAcrossBlocksKeepsTheFirstBlocksTypeAndMetadata()
    {
        MorvaneEditorController controller(chapter(
            { block("h", MorvaneBlockType::heading, "Заголовок", { { "textAlign", "center" } }),
                block(
                    "p", MorvaneBlockType::paragraph, "Текст", { { "pageBreakBefore", true } }) }));
        controller.updateSelection(MorvaneEditorSelection("h", 5, "p", 1));
        QVERIFY(controller.replaceAcrossBlocks());
        QCOMPARE(controller.blockCount(), 1);
        QCOMPARE(controller.blockAt(0).type(), MorvaneBlockType::heading);
        QCOMPARE(metadataText(controller.blockAt(0)), R"({"textAlign":"center"})");
        QCOMPARE(controller.blockAt(0).text(), QStringLiteral("Заголекст"));
    }

    // The first paragraph goes into the block at the caret, each later one gets a new block, and
    // the text after the caret moves behind the last. So n paragraphs need n - 1 new ids, and the
    // caret sits right after the last inserted text.
    void insertParagraphs_data()
    {
        QTest::addColumn<MorvaneEditorSelection>("selection");
        QTest::addColumn<QStringList>("paragraphs");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<MorvaneEditorSelection>("caret");
        // Three paragraphs make two new blocks, numbered 0 and 1. The caret is in the second of
        // them after "Z", at offset 1, in front of the "вый" that was carried along.
        QTest::newRow("inside a bold run: every paragraph bold, the rest after the last")
            << MorvaneEditorSelection::caret("a", 3) << QStringList({ "X", "Y", "Z" })
            << QStringList({ "ПерX[bold]", "Y[bold]", "Zвый[bold]| абзац", "Второй", "Третий|[italic]" })
            << MorvaneEditorSelection::caret("morvane-block-42-1", 1);
        // Offset 6 is both the end of the bold run and the start of the plain one. The new text
        // becomes bold, while " абзац" moves behind "Y" and stays plain.
        QTest::newRow("at a run boundary the earlier run's style")
            << MorvaneEditorSelection::caret("a", 6) << QStringList({ "X", "Y" })
            << QStringList({ "ПервыйX[bold]", "Y[bold]| абзац", "Второй", "Третий|[italic]" })
            << MorvaneEditorSelection::caret("morvane-block-42-0", 1);
        // The ends are put in order first, so characters 1 to 7 are removed. "П" is left before
        // the new text and "бзац" after it, and the new text is bold like the start of the removed
        // part.
        QTest::newRow("a selection inside one block is replaced")
            << MorvaneEditorSelection("a", 8, "a", 1) << QStringList({ "1", "2" })
            << QStringList({ "П1[bold]", "2[bold]|бзац", "Второй", "Третий|[italic]" })
            << MorvaneEditorSelection::caret("morvane-block-42-0", 1);
        QTest::newRow("over blocks, made backwards: unstyled, the last block's rest kept")
            << MorvaneEditorSelection("c", 2, "a", 3) << QStringList({ "x", "y" })
            << QStringList({ "Пер[bold]|x", "yетий" })
            << MorvaneEditorSelection::caret("morvane-block-42-0", 1);
        // The empty last paragraph counts as a paragraph: it gives a new block of its own, and the
        // caret is at its start, at offset 0.
        QTest::newRow("a break at the end leaves an empty block")
            << MorvaneEditorSelection::caret("c", 6) << QStringList({ "z", "" })
            << QStringList({ "Первый[bold]| абзац", "Второй", "Третийz", "" })
            << MorvaneEditorSelection::caret("morvane-block-42-0", 0);
        // With a single paragraph there is nothing to split: no id is made, and the caret stays in
        // "b" at 6 + 1 = 7.
        QTest::newRow("one paragraph is typed into its block")
            << MorvaneEditorSelection::caret("b", 6) << QStringList({ "!" })
            << QStringList({ "Первый[bold]| абзац", "Второй!", "Третий|[italic]" })
            << MorvaneEditorSelection::caret("b", 7);
    }
    // A paste of thousands of paragraphs must reach the page editor, the spelling and the
    // autosave as one change, not as one per paragraph, and go back in one undo.
    void insertParagraphs()
    {
        QFETCH(MorvaneEditorSelection, selection);
        QFETCH(QStringList, paragraphs);
        QFETCH(QStringList, runs);
        QFETCH(MorvaneEditorSelection, caret);
        TestableEditorController controller(threeBlocks());
        controller.updateSelection(selection);
        QVERIFY(controller.insertParagraphs(paragraphs));
        QCOMPARE(blockNotations(controller.blocks()), runs);
        QCOMPARE(*controller.selection(), caret);
        // The revision is exactly 1 however many paragraphs went in, and one undo is enough to
        // restore both chapter and selection.
        QCOMPARE(controller.documentRevision(), 1);
        QCOMPARE(controller.undoCount(), 1);
        controller.undo();
        QCOMPARE(controller.document(), threeBlocks());
        QCOMPARE(*controller.selection(), selection);
    }

    // Blocks made by a paste follow the same rules as those made by splitBlock: after a heading
    // come paragraphs, the alignment is carried on, and the page break stays with the first block
    // alone. Copying the break would start a new page at every pasted paragraph.
    void insertParagraphsContinueTheBlockAsEnterWould()
    {
        TestableEditorController controller(chapter({ block("h", MorvaneBlockType::heading,
            "Глава", { { "textAlign", "center" }, { "pageBreakBefore", true } }) }));
        controller.updateSelection(MorvaneEditorSelection::caret("h", 5));
        QVERIFY(controller.insertParagraphs({ " I", "Утро", "Вечер" }));
        QCOMPARE(blockTexts(controller.blocks()), QStringList({ "Глава I", "Утро", "Вечер" }));
        QCOMPARE(controller.blockAt(0).type(), MorvaneBlockType::heading);
        QCOMPARE(metadataText(controller.blockAt(0)), R"({"textAlign":"center","pageBreakBefore":true})");
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(controller.blockAt(i).type(), MorvaneBlockType::paragraph);
            QCOMPARE(metadataText(controller.blockAt(i)), R"({"textAlign":"center"})");
        }
    }

    // The first half keeps the id, type and metadata. The second gets a new id; its type is kept
    // for lists and quotes but becomes a paragraph after a heading or a chapter label, and its
    // metadata is the first half's without the page break.
    void splitBlock_data()
    {
        QTest::addColumn<MorvaneBlock>("original");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<int>("secondType");
        QTest::addColumn<QString>("secondMetadata");
        QTest::newRow("heading at its end: an empty paragraph follows")
            << block("x", MorvaneBlockType::heading, "Глава[bold]") << 5
            << QStringList({ "Глава[bold]", "" }) << int(MorvaneBlockType::paragraph) << "{}";
        // The space at the split point goes to the second half; nothing is trimmed.
        QTest::newRow("chapter label becomes a paragraph")
            << block("x", MorvaneBlockType::chapterLabel, "ГЛАВА I") << 5
            << QStringList({ "ГЛАВА", " I" }) << int(MorvaneBlockType::paragraph) << "{}";
        QTest::newRow("list item continues, indent kept")
            << block(
                   "x", MorvaneBlockType::orderedListItem, "один|два[italic]", { { "indent", 2 } })
            << 4 << QStringList({ "один", "два[italic]" }) << int(MorvaneBlockType::orderedListItem)
            << R"({"indent":2})";
        QTest::newRow("page break stays on the first half")
            << block("x", MorvaneBlockType::blockquote, "Цитата",
                   { { "pageBreakBefore", true }, { "textAlign", "justify" } })
            << 3 << QStringList({ "Цит", "ата" }) << int(MorvaneBlockType::blockquote)
            << R"({"textAlign":"justify"})";
        // -7 becomes 0, so the first half is empty yet keeps the id "x", and all the text moves to
        // the new block with its style.
        QTest::newRow("offset clamped to the start")
            << block("x", MorvaneBlockType::paragraph, "абв[bold]") << -7
            << QStringList({ "", "абв[bold]" }) << int(MorvaneBlockType::paragraph) << "{}";
    }
    void splitBlock()
    {
        QFETCH(MorvaneBlock, original);
        QFETCH(int, offset);
        QFETCH(QStringList, runs);
        QFETCH(int, secondType);
        QFETCH(QString, secondMetadata);
        TestableEditorController controller(chapter({ original }));
        const auto newId = controller.splitBlock("x", offset);
        // The test controller makes predictable ids, so the first one made in each test can be
        // written out in full.
        QCOMPARE(newId, std::optional<QString>("morvane-block-42-0"));
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "x", *newId }));
        QCOMPARE(blockNotations(controller.blocks()), runs);
        QCOMPARE(controller.blockAt(0).type(), original.type());
        QCOMPARE(controller.blockAt(0).metadata(), original.metadata());
        QCOMPARE(int(controller.blockAt(1).type()), secondType);
        QCOMPARE(metadataText(controller.blockAt(1)), secondMetadata);
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret(*newId, 0));
    }

    // The middle number is the same for all three ids, so only the counter at the end keeps them
    // apart. Splitting and inserting share that counter; two separate ones would give the same id
    // twice.
    void newIdsDifferWithinOneMicrosecond()
    {
        TestableEditorController controller(threeBlocks());
        QCOMPARE(controller.splitBlock("a", 2), std::optional<QString>("morvane-block-42-0"));
        QCOMPARE(controller.insertBlockAfter(std::nullopt, "x"),
            std::optional<QString>("morvane-block-42-1"));
        QCOMPARE(controller.splitBlock("b", 1), std::optional<QString>("morvane-block-42-2"));
    }

    // Joins a block to the one above and answers the id of the block that remains, or nothing if
    // there is no block above.
    void mergeWithPrevious()
    {
        MorvaneEditorController controller(chapter(
            { block("h", MorvaneBlockType::heading, "Сад[bold]", { { "textAlign", "center" } }),
                block("p", MorvaneBlockType::paragraph, " и[bold]| дом",
                    { { "pageBreakBefore", true } }) }));
        QCOMPARE(controller.mergeWithPrevious("h"), std::nullopt);
        QCOMPARE(controller.mergeWithPrevious("p"), std::optional<QString>("h"));
        // The bold end of the heading and the bold start of the paragraph become one run rather
        // than two runs of equal style.
        QCOMPARE(blockNotations(controller.blocks()), QStringList({ "Сад и[bold]| дом" }));
        // The heading stays a heading with its own metadata; the merged block's are dropped.
        QCOMPARE(controller.blockAt(0).type(), MorvaneBlockType::heading);
        QCOMPARE(metadataText(controller.blockAt(0)), R"({"textAlign":"center"})");
        // The caret is at the joint: "Сад" has 3 characters.
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("h", 3));
    }

    // Backspace at the start of a block below a proposal must not carry the author's text into
    // the proposal, which is shown but never saved.
    void neverMergesIntoAProposal()
    {
        TestableEditorController controller(threeBlocks());
        // Index 1 puts the proposal between "a" and "b", which makes it the block directly above
        // "b".
        controller.insertOutsideHistory(1, { proposal("morvane-proposal-1", "Предложение", "e1") });
        QCOMPARE(controller.mergeWithPrevious("b"), std::nullopt);
        QCOMPARE(
            blockIds(controller.blocks()), QStringList({ "a", "morvane-proposal-1", "b", "c" }));
        QCOMPARE(controller.undoCount(), 0);
        QCOMPARE(controller.documentRevision(), 0);
    }

    // No id means the top of the chapter, a known id means right below that block, and an unknown
    // id is refused rather than taken as the top.
    void insertBlockAfter()
    {
        TestableEditorController controller(threeBlocks());
        QCOMPARE(controller.insertBlockAfter(QString("zz"), "x"), std::nullopt);
        const auto top = controller.insertBlockAfter(std::nullopt, "Сверху");
        const auto afterC = controller.insertBlockAfter(QString("c"), "");
        QCOMPARE(blockIds(controller.blocks()), QStringList({ *top, "a", "b", "c", *afterC }));
        QCOMPARE(notation(controller.blockAt(0)), QStringLiteral("Сверху"));
        QCOMPARE(controller.blockAt(0).type(), MorvaneBlockType::paragraph);
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret(*afterC, 0));
        // Two insertions count; the refused first call left the structure revision alone.
        QCOMPARE(controller.structureRevision(), 2);
    }

    // The caret goes to the start of whichever block now has the removed one's index. Removing "b"
    // at index 1 leads to "c"; removing "c" at index 2 leaves no such index, so the last block,
    // "b", is used.
    void removeBlock_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("caretBlock");
        QTest::newRow("middle: caret to the next block") << "b" << QStringList({ "a", "c" }) << "c";
        QTest::newRow("last: caret to the new last block")
            << "c" << QStringList({ "a", "b" }) << "b";
        QTest::newRow("first") << "a" << QStringList({ "b", "c" }) << "b";
    }
    void removeBlock()
    {
        QFETCH(QString, removed);
        QFETCH(QStringList, left);
        QFETCH(QString, caretBlock);
        MorvaneEditorController controller(threeBlocks());
        QVERIFY(controller.removeBlock(removed));
        QCOMPARE(blockIds(controller.blocks()), left);
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret(caretBlock, 0));
    }

    void restoreAndReplaceBlocks()
    {
        MorvaneEditorController controller(threeBlocks());
        const MorvaneBlock restored = block("r", MorvaneBlockType::blockquote, "Вернулся[italic]");
        // Positions out of range are moved to the nearest end: 99 puts the block after the third
        // one, at index 3, and -2 below puts one at the top.
        QVERIFY(controller.restoreBlockAt(restored, 99));
        QVERIFY(controller.blockAt(3).isSameAs(restored));
        QVERIFY(controller.restoreBlockAt(block("s", MorvaneBlockType::paragraph, "s"), -2));
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "s", "a", "b", "c", "r" }));

        // The new block supplies type, text and metadata, but its id is ignored: the target keeps
        // "b", so whatever refers to the block by id still finds it.
        QVERIFY(controller.replaceBlock(
            "b", block("other-id", MorvaneBlockType::heading, "Новый", { { "indent", 1 } })));
        QCOMPARE(controller.blockAt(2).id(), QStringLiteral("b"));
        QCOMPARE(controller.blockAt(2).type(), MorvaneBlockType::heading);
        QCOMPARE(controller.blockAt(2).text(), QStringLiteral("Новый"));
        QCOMPARE(metadataText(controller.blockAt(2)), R"({"indent":1})");
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("b", 0));
        // Two restorations and one replacement, each a history step of its own.
        QCOMPARE(controller.undoCount(), 3);
    }

    // Every ordinary refusal answers its negative result and leaves everything as it was: no
    // history step, no revision, no notification.
    void refusals_data()
    {
        // The first function brings the controller into the state the row needs and may change
        // things freely; only what the second does is held against the rule.
        QTest::addColumn<Operation>("setUp");
        QTest::addColumn<Operation>("refusal");
        const Operation nothing = [](auto &) {};
        // The selection is captured by value because the row's function runs long after this
        // helper has returned and its argument is gone.
        const auto select = [](const MorvaneEditorSelection &selection) {
            return Operation([selection](auto &c) { c.updateSelection(selection); });
        };
        QTest::newRow("replaceText of an unknown block")
            << nothing << Operation([](auto &c) { c.replaceText("zz", "x", 0, 0); });
        QTest::newRow("replaceTextRange of an unknown block")
            << nothing << Operation([](auto &c) { QVERIFY(!c.replaceTextRange("zz", 0, 0, "x")); });
        QTest::newRow("replaceTextRange with a negative start")
            << nothing << Operation([](auto &c) { QVERIFY(!c.replaceTextRange("b", -1, 2, "x")); });
        QTest::newRow("replaceTextRange with start after end")
            << nothing << Operation([](auto &c) { QVERIFY(!c.replaceTextRange("b", 3, 2, "x")); });
        // "b" has 6 characters, so an end of 7 is refused. Unlike replaceText and selectTextRange,
        // this call does not clamp.
        QTest::newRow("replaceTextRange beyond the text")
            << nothing << Operation([](auto &c) { QVERIFY(!c.replaceTextRange("b", 2, 7, "x")); });
        QTest::newRow("replaceAcrossBlocks without a selection")
            << nothing << Operation([](auto &c) { QVERIFY(!c.replaceAcrossBlocks("x")); });
        QTest::newRow("replaceAcrossBlocks inside one block")
            << select(MorvaneEditorSelection("a", 1, "a", 4))
            << Operation([](auto &c) { QVERIFY(!c.replaceAcrossBlocks("x")); });
        // Index 2 places the proposal between "b" and "c". Both ends of the selection lie in
        // ordinary blocks, so the refusal has to come from looking at the blocks between them.
        QTest::newRow("replaceAcrossBlocks over a proposal") << Operation([](auto &c) {
            c.insertOutsideHistory(2, { proposal("morvane-proposal-1", "Новое", "e1") });
            c.updateSelection(MorvaneEditorSelection("a", 1, "c", 2));
        }) << Operation([](auto &c) { QVERIFY(!c.replaceAcrossBlocks()); });
        QTest::newRow("replaceAcrossBlocks with an unknown end")
            << select(MorvaneEditorSelection("a", 1, "zz", 2))
            << Operation([](auto &c) { QVERIFY(!c.replaceAcrossBlocks()); });
        QTest::newRow("insertParagraphs without a selection")
            << nothing << Operation([](auto &c) { QVERIFY(!c.insertParagraphs({ "x", "y" })); });
        QTest::newRow("insertParagraphs without paragraphs")
            << select(MorvaneEditorSelection::caret("a", 1))
            << Operation([](auto &c) { QVERIFY(!c.insertParagraphs({})); });
        QTest::newRow("insertParagraphs over a proposal") << Operation([](auto &c) {
            c.insertOutsideHistory(2, { proposal("morvane-proposal-1", "Новое", "e1") });
            c.updateSelection(MorvaneEditorSelection("a", 1, "c", 2));
        }) << Operation([](auto &c) { QVERIFY(!c.insertParagraphs({ "x", "y" })); });
        QTest::newRow("insertParagraphs into a proposal") << Operation([](auto &c) {
            c.insertOutsideHistory(2, { proposal("morvane-proposal-1", "Новое", "e1") });
            c.updateSelection(MorvaneEditorSelection::caret("morvane-proposal-1", 2));
        }) << Operation([](auto &c) { QVERIFY(!c.insertParagraphs({ "x", "y" })); });
        QTest::newRow("splitBlock of an unknown block")
            << nothing << Operation([](auto &c) { QCOMPARE(c.splitBlock("zz", 0), std::nullopt); });
        QTest::newRow("mergeWithPrevious of the first block")
            << nothing
            << Operation([](auto &c) { QCOMPARE(c.mergeWithPrevious("a"), std::nullopt); });
        QTest::newRow("mergeWithPrevious of an unknown block")
            << nothing
            << Operation([](auto &c) { QCOMPARE(c.mergeWithPrevious("zz"), std::nullopt); });
        QTest::newRow("insertBlockAfter an unknown block") << nothing << Operation([](auto &c) {
            QCOMPARE(c.insertBlockAfter(QString("zz"), "x"), std::nullopt);
        });
        QTest::newRow("removeBlock of an unknown block")
            << nothing << Operation([](auto &c) { QVERIFY(!c.removeBlock("zz")); });
        // The set-up removes the other two first: a chapter must keep at least one block.
        QTest::newRow("removeBlock of the only block") << Operation([](auto &c) {
            c.removeBlock("a");
            c.removeBlock("b");
        }) << Operation([](auto &c) { QVERIFY(!c.removeBlock("c")); });
        // Ids are unique within a chapter, so a second "b" is turned away even though its text
        // differs.
        QTest::newRow("restoreBlockAt with an existing id")
            << nothing
            << Operation([](auto &c) { QVERIFY(!c.restoreBlockAt(paragraph("b", "другой"), 0)); });
        QTest::newRow("replaceBlock of an unknown block")
            << nothing
            << Operation([](auto &c) { QVERIFY(!c.replaceBlock("zz", paragraph("zz", "x"))); });
        // The answer here is true, since the block is as asked, but no step or signal follows. The
        // id "anything" plays no part in the comparison because the target's id is kept anyway.
        QTest::newRow("replaceBlock with the block it already is")
            << nothing << Operation([](auto &c) {
                   QVERIFY(c.replaceBlock("b", paragraph("anything", "Второй")));
               });
        QTest::newRow("selectTextRange of an unknown block")
            << nothing << Operation([](auto &c) { QVERIFY(!c.selectTextRange("zz", 0, 1)); });
        QTest::newRow("updateSelection with the same value")
            << select(MorvaneEditorSelection("a", 1, "c", 2)) << Operation([](auto &c) {
                   c.updateSelection(MorvaneEditorSelection("a", 1, "c", 2));
               });
        QTest::newRow("requestFocus without a selection")
            << nothing << Operation([](auto &c) { c.requestFocus(); });
        QTest::newRow("a mark toggle with a collapsed selection") << select(
            MorvaneEditorSelection::caret("a", 2)) << Operation([](auto &c) { c.toggleBold(); });
        // 12 is the end of "Первый абзац" and 0 the start of "b", so the selection spans two
        // blocks but contains no character to mark.
        QTest::newRow("a mark toggle over nothing but block ends")
            << select(MorvaneEditorSelection("a", 12, "b", 0))
            << Operation([](auto &c) { c.toggleItalics(); });
        QTest::newRow("a mark toggle with an unknown block") << select(
            MorvaneEditorSelection("zz", 0, "b", 3)) << Operation([](auto &c) { c.toggleBold(); });
        QTest::newRow("a block toggle with an unknown caret block")
            << select(MorvaneEditorSelection("a", 0, "zz", 0))
            << Operation([](auto &c) { c.toggleHeading(); });
        QTest::newRow("formatting without a selection") << nothing << Operation([](auto &c) {
            c.toggleStrikethrough();
            c.toggleOrderedList();
            c.setTextAlignment(DocumentTextAlignment::center);
        });
        // A disposed controller ignores calls instead of failing, and undo is ignored too.
        QTest::newRow("anything after dispose")
            << Operation([](auto &c) { c.dispose(); }) << Operation([](auto &c) {
                   c.replaceText("a", "x", 0, 0);
                   QVERIFY(!c.replaceTextRange("a", 0, 1, "x"));
                   QCOMPARE(c.splitBlock("a", 1), std::nullopt);
                   QVERIFY(!c.removeBlock("a"));
                   c.selectAll();
                   c.undo();
               });
        // The set-up gives each call something it could work on: a selection over two blocks, a
        // proposal "e1" and a quote that occurs in the text. That way the refusals come from the
        // switch and not from a missing target. Undo and redo count as edits here.
        QTest::newRow("every change while edits are not accepted")
            << Operation([](auto &c) {
                   c.insertOutsideHistory(3, { proposal("morvane-proposal-1", "Новое", "e1") });
                   c.updateSelection(MorvaneEditorSelection("a", 1, "b", 2));
                   c.setAcceptsEdits(false);
               })
            << Operation([](auto &c) {
                   c.replaceText("a", "x", 0, 0);
                   QVERIFY(!c.replaceTextRange("a", 0, 1, "x"));
                   QVERIFY(!c.replaceAcrossBlocks("x"));
                   QVERIFY(!c.insertParagraphs({ "x", "y" }));
                   QCOMPARE(c.splitBlock("a", 1), std::nullopt);
                   QCOMPARE(c.mergeWithPrevious("b"), std::nullopt);
                   QVERIFY(!c.removeBlock("a"));
                   c.toggleBold();
                   c.toggleHeading();
                   QCOMPARE(c.addAnchorAtQuote("note:n1", "Второй"), std::nullopt);
                   QCOMPARE(c.addAnchorToSelection("note:n1"), std::nullopt);
                   QVERIFY(!c.acceptProposal("e1"));
                   QVERIFY(!c.deletePage({ "a" }));
                   c.undo();
                   c.redo();
               });
    }
    void refusals()
    {
        QFETCH(Operation, setUp);
        QFETCH(Operation, refusal);
        TestableEditorController controller(threeBlocks());
        // The history is used before the row starts, and the revision is above zero, so a refusal
        // that reset the counters would show up too.
        controller.replaceText("a", "Первый абзац!", 13, 13);
        controller.replaceText("a", "Первый абзац", 12, 12);
        controller.undo();
        setUp(controller);
        // The state is recorded after the set-up, and the log starts after it as well, so the
        // set-up's own changes and signals are not counted.
        const QList<MorvaneBlock> blocksBefore = controller.blocks();
        const qint64 revisionBefore = controller.documentRevision();
        const int structureBefore = controller.structureRevision();
        const qsizetype undoBefore = controller.undoCount();
        const qsizetype redoBefore = controller.redoCount();
        const std::optional<MorvaneEditorSelection> selectionBefore = controller.selection();
        NotificationLog log(controller);

        refusal(controller);

        QCOMPARE(log.events, QStringList());
        // Comparing the ids first also settles that the number of blocks is the same, which the
        // loop below relies on for its indexes.
        QCOMPARE(blockIds(controller.blocks()), blockIds(blocksBefore));
        for (qsizetype i = 0; i < blocksBefore.size(); ++i)
            QVERIFY(controller.blockAt(i).isSameAs(blocksBefore.at(i)));
        QCOMPARE(controller.documentRevision(), revisionBefore);
        QCOMPARE(controller.structureRevision(), structureBefore);
        QCOMPARE(controller.undoCount(), undoBefore);
        QCOMPARE(controller.redoCount(), redoBefore);
        QCOMPARE(controller.selection(), selectionBefore);
    }

    void selection()
    {
        MorvaneEditorController controller(threeBlocks());
        // Offsets are clamped to the text of "b", so -3 and 99 become 0 and 6. An unknown block is
        // refused, and the earlier selection remains.
        QVERIFY(controller.selectTextRange("b", -3, 99));
        QCOMPARE(*controller.selection(), MorvaneEditorSelection("b", 0, "b", 6));
        QVERIFY(!controller.selectTextRange("zz", 0, 1));
        QCOMPARE(*controller.selection(), MorvaneEditorSelection("b", 0, "b", 6));
        QCOMPARE(controller.selectedText(), std::optional<QString>("Второй"));

        controller.selectAll();
        QCOMPARE(*controller.selection(), MorvaneEditorSelection("a", 0, "c", 6));
        QCOMPARE(
            controller.selectedText(), std::optional<QString>("Первый абзац\n\nВторой\n\nТретий"));

        controller.requestFocus();
        // Only the explicit request counts; selecting a range or everything does not ask for the
        // keyboard.
        QCOMPARE(controller.focusRequests(), 1);
        QCOMPARE(controller.documentRevision(), 0);
    }

    void selectedTextAndContinuation_data()
    {
        QTest::addColumn<MorvaneEditorSelection>("selection");
        QTest::addColumn<QString>("text");
        // Lists the blocks after which the selection goes on into the next one. The block in which
        // it ends is not among them, whichever way the selection was made.
        QTest::addColumn<QStringList>("continuesAfter");
        QTest::newRow("inside one block")
            << MorvaneEditorSelection("a", 7, "a", 12) << "абзац" << QStringList();
        QTest::newRow("across three blocks, made backwards") << MorvaneEditorSelection(
            "c", 3, "a", 7) << "абзац\n\nВторой\n\nТре" << QStringList({ "a", "b" });
        // A null string in the text column means that no selected text is expected at all, as
        // opposed to an empty text.
        QTest::newRow("collapsed")
            << MorvaneEditorSelection::caret("b", 2) << QString() << QStringList();
        // One unknown end is enough for no text and no continuation, although "a" itself exists.
        QTest::newRow("an unknown end")
            << MorvaneEditorSelection("a", 0, "zz", 1) << QString() << QStringList();
    }
    void selectedTextAndContinuation()
    {
        QFETCH(MorvaneEditorSelection, selection);
        QFETCH(QString, text);
        QFETCH(QStringList, continuesAfter);
        MorvaneEditorController controller(threeBlocks());
        controller.updateSelection(selection);
        QCOMPARE(
            controller.selectedText(), text.isNull() ? std::nullopt : std::optional<QString>(text));
        QStringList continuing;
        for (const QString id : { "a", "b", "c" }) {
            if (controller.selectionContinuesAfter(id))
                continuing.append(id);
        }
        QCOMPARE(continuing, continuesAfter);
    }

    // Blocks shown outside the history are in the live list and in the selection's reach, never
    // in the saved chapter.
    void blocksShownOutsideTheHistory()
    {
        TestableEditorController controller(threeBlocks());
        const MorvaneDocument before = controller.document();
        QSignalSpy structure(&controller, &MorvaneEditorController::structureRevisionChanged);
        controller.insertOutsideHistory(
            2, { proposal("p1", "Новый абзац", "e1"), proposal("p2", "Ещё один", "e1") });
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "b", "p1", "p2", "c" }));
        QCOMPARE(controller.indexOfBlock("p2"), 3);
        QCOMPARE(controller.indexOfBlock("c"), 4);
        QCOMPARE(controller.documentRevision(), 0);
        QCOMPARE(controller.undoCount(), 0);
        // Two blocks put in with one call are announced once, not once per block.
        QCOMPARE(structure.count(), 1);
        const MorvaneDocument after = controller.document();
        // The cached document is dropped when the list changes, but the rebuilt one leaves the
        // proposals out, so it is a different object with an equal value.
        QVERIFY(!after.isSameAs(before));
        QCOMPARE(after, before);
        QCOMPARE(controller.plainText(), QStringLiteral("Первый абзац\n\nВторой\n\nТретий"));

        controller.selectAll();
        controller.updateSelection(MorvaneEditorSelection("p1", 0, "c", 2));
        // Unlike plainText, the selected text does include the proposals.
        QCOMPARE(
            controller.selectedText(), std::optional<QString>("Новый абзац\n\nЕщё один\n\nТр"));
        // The arguments are an index and a number of blocks: two blocks from index 2 on, "p1" and
        // "p2".
        controller.removeOutsideHistory(2, 2);
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "b", "c" }));
        // Its base block is gone, so is the selection.
        QVERIFY(!controller.selection());
        QCOMPARE(structure.count(), 2);
    }

    void editsResumeWhenAcceptedAgain()
    {
        TestableEditorController controller(threeBlocks());
        QSignalSpy accepts(&controller, &MorvaneEditorController::acceptsEditsChanged);
        controller.setAcceptsEdits(false);
        // Setting the value it already has sends no signal, hence two signals and not three at the
        // end.
        controller.setAcceptsEdits(false);
        QVERIFY(controller.selectTextRange("b", 0, 2)); // the caret still moves
        QVERIFY(!controller.replaceTextRange("b", 0, 2, "Вт"));
        controller.setAcceptsEdits(true);
        QVERIFY(controller.replaceTextRange("b", 0, 2, "Вт"));
        QCOMPARE(accepts.count(), 2);
        QCOMPARE(accepts.at(0).at(0).toBool(), false);
    }

    // After dispose a new selection is neither stored nor announced, so the controller still has
    // none at the end.
    void disposeSilencesListeners()
    {
        MorvaneEditorController controller(threeBlocks());
        QSignalSpy changed(&controller, &MorvaneEditorController::changed);
        controller.dispose();
        controller.updateSelection(MorvaneEditorSelection::caret("a", 0));
        controller.undo();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!controller.selection());
    }
};

// The moc include below has to come after the class: a class with Q_OBJECT defined in a .cpp needs
// its generated code compiled into the same source.
MORVANE_TEST(TestMorvaneEditorController)
#include "tst_morvane_editor_controller.moc"
