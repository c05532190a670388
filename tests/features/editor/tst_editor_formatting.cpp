/*
 * Checks how the editor controller applies marks, block types and alignment, largely through
 * tables that a _data slot fills and the slot of the same name runs row by row. Chapters are
 * written as strings: | separates runs and brackets hold a run's marks, so ab[bold]|cd is a bold
 * ab followed by a plain cd. Blocks built from a list of texts are addressed as b0, b1 and so on.
 * Tests build a controller, set a selection, format, then compare blocks, undo steps, revisions
 * and signals. The selection must come first, since the formatting calls take no block or range
 * themselves.
 */
#include "core/model/document_editor_controller.h"
#include "editor_fixtures.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// Maps the toggle name of a data row to the controller call, so one test body can serve every
// toggle. QFAIL returns only from this helper: with an unknown name the test is marked as failed,
// but the caller still runs on to its own checks.
void applyToggle(MorvaneEditorController &controller, const QString &name)
{
    if (name == u"bold")
        controller.toggleBold();
    else if (name == u"italic")
        controller.toggleItalics();
    else if (name == u"strikethrough")
        controller.toggleStrikethrough();
    else if (name == u"heading")
        controller.toggleHeading();
    else if (name == u"blockquote")
        controller.toggleBlockquote();
    else if (name == u"unordered")
        controller.toggleUnorderedList();
    else if (name == u"ordered")
        controller.toggleOrderedList();
    else
        QFAIL("unknown toggle");
}

MorvaneBlock typed(const QString &id, MorvaneBlockType type, const QString &text)
{
    // The indent key is there to be kept: the type and alignment tests check that formatting
    // leaves metadata it does not own in place.
    return MorvaneBlock(id, type, runs(text), MorvaneMetadata(Json { { "indent", 1 } }));
}

} // namespace

// The class is declared in a source file, so its Q_OBJECT code comes from the .moc include at the
// end, which has to stay after the class.
class TestEditorFormatting : public QObject
{
    Q_OBJECT

private slots:
    // The rule behind the rows: if every selected character already has the mark, the toggle
    // removes it, otherwise it adds it to all of them. Places where nothing is selected, such as
    // an empty block or the very end of a block, have no say.
    void toggleMark_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<MorvaneEditorSelection>("selection");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QStringList>("expected");
        // The selection covers ab, which is bold, and cd, which is not. One plain character is
        // enough to make the toggle add, and the two runs become one because their marks are now
        // equal.
        QTest::newRow("half bold becomes all bold")
            << QStringList({ "ab[bold]|cd", "x" }) << MorvaneEditorSelection("b0", 0, "b0", 4)
            << "bold" << QStringList({ "abcd[bold]", "x" });
        QTest::newRow("all bold loses bold")
            << QStringList({ "abcd[bold]", "x" }) << MorvaneEditorSelection("b0", 0, "b0", 4)
            << "bold" << QStringList({ "abcd", "x" });
        QTest::newRow("inside a word leaves three runs")
            << QStringList({ "слово" }) << MorvaneEditorSelection("b0", 1, "b0", 3) << "bold"
            << QStringList({ "с|ло[bold]|во" });
        // The selection runs from 3 back to 1, so this row also covers a backward selection inside
        // one block. Neighbouring runs with equal marks must be joined, or the result would be
        // three plain runs instead of one.
        QTest::newRow("toggling it back merges them into one")
            << QStringList({ "с|ло[bold]|во" }) << MorvaneEditorSelection("b0", 3, "b0", 1)
            << "bold" << QStringList({ "слово" });
        // Offset 3 is the end of abc, so nothing of b0 is selected. Were b0 counted as plain, the
        // toggle would add bold instead of removing it from de.
        QTest::newRow("from the end of A: B alone decides, and B is bold")
            << QStringList({ "abc", "de[bold]|f" }) << MorvaneEditorSelection("b0", 3, "b1", 2)
            << "bold" << QStringList({ "abc", "def" });
        QTest::newRow("from the end of A: B alone decides, and B is plain")
            << QStringList({ "abc", "def" }) << MorvaneEditorSelection("b0", 3, "b1", 2) << "bold"
            << QStringList({ "abc", "de[bold]|f" });
        // The base is in b2 and the extent in b0. The range must be put in document order first:
        // it then covers bc, all of def, and g.
        QTest::newRow("made backwards across blocks")
            << QStringList({ "abc", "def", "ghi" }) << MorvaneEditorSelection("b2", 1, "b0", 1)
            << "italic" << QStringList({ "a|bc[italic]", "def[italic]", "g[italic]|hi" });
        QTest::newRow("an empty block in between does not prevent removal")
            << QStringList({ "ab[strikethrough]", "", "cd[strikethrough]" })
            << MorvaneEditorSelection("b0", 0, "b2", 2) << "strikethrough"
            << QStringList({ "ab", "", "cd" });
        // Offsets 1 to 5 cover b, cd and e. Bold is added next to the note mark on cd, and the
        // runs are cut at 2 and 4 so that the note does not spread to b or e.
        QTest::newRow("a note anchor stays on exactly its characters")
            << QStringList({ "ab|cd[note:n1]|ef" }) << MorvaneEditorSelection("b0", 1, "b0", 5)
            << "bold" << QStringList({ "a|b[bold]|cd[bold,note:n1]|e[bold]|f" });
        QTest::newRow("marks combine")
            << QStringList({ "abcd[italic]" }) << MorvaneEditorSelection("b0", 0, "b0", 2) << "bold"
            << QStringList({ "ab[bold,italic]|cd[italic]" });
        // Offset 99 counts as 3, the length of def. The cut applies to the formatting only: the
        // test body expects the stored selection to come back with its 99.
        QTest::newRow("offsets past the end are cut")
            << QStringList({ "abc", "def" }) << MorvaneEditorSelection("b0", 1, "b1", 99) << "bold"
            << QStringList({ "a|bc[bold]", "def[bold]" });
    }
    void toggleMark()
    {
        QFETCH(QStringList, blocks);
        QFETCH(MorvaneEditorSelection, selection);
        QFETCH(QString, toggle);
        QFETCH(QStringList, expected);
        const MorvaneDocument document = chapterOfTexts(blocks);
        MorvaneEditorController controller(document);
        controller.updateSelection(selection);
        // Connected after the selection is set, so that it records only what the toggle and the
        // later undo announce.
        QSignalSpy lastChanged(&controller, &MorvaneEditorController::lastChangedBlockIdChanged);
        applyToggle(controller, toggle);
        QCOMPARE(blockNotations(controller.blocks()), expected);
        // Formatting neither moves the selection nor turns a backward one round. It is one undo
        // step, and it leaves the structure revision alone because no block is added, removed or
        // moved.
        QCOMPARE(*controller.selection(), selection);
        QCOMPARE(controller.undoCount(), 1);
        QCOMPARE(controller.structureRevision(), 0);
        QCOMPARE(blockIds(controller.blocks()), blockIds(document.blocks()));

        // Every rewritten block is announced, in order.
        QStringList announced;
        // The signal also arrives with an empty id between the real ones. Those are skipped here,
        // leaving the block ids in the order they were announced.
        for (const QList<QVariant> &arguments : lastChanged) {
            if (!arguments.at(0).toString().isEmpty())
                announced.append(arguments.at(0).toString());
        }
        // Ids are compared as strings, which matches document order only while the numbers have
        // one digit: b10 would sort before b2. A row with more than ten blocks would need a
        // comparison by index.
        const QString first = selection.baseBlockId() < selection.extentBlockId()
            ? selection.baseBlockId()
            : selection.extentBlockId();
        const QString last = selection.baseBlockId() < selection.extentBlockId()
            ? selection.extentBlockId()
            : selection.baseBlockId();
        // Every block from the first to the last selected one is expected, even if its runs stay
        // the same, such as b0 when the selection starts at its end or the empty b1 between two
        // struck ones.
        QStringList rewritten;
        for (const QString &id : blockIds(document.blocks())) {
            if (id >= first && id <= last)
                rewritten.append(id);
        }
        QCOMPARE(announced, rewritten);

        // The spy is still connected and undo announces blocks as well, so this has to come after
        // the announced ids were collected.
        controller.undo();
        QCOMPARE(controller.document(), document);
    }

    // Blocks the toggle leaves as they were stay the very same values.
    void untouchedBlocksKeepTheirIdentity()
    {
        // The plain b2 makes the toggle add bold, so b0 and b1, already bold throughout, have
        // nothing to change. isSameAs asks for more than equal content, so a block rebuilt with
        // the same runs would fail.
        MorvaneEditorController controller(chapterOfTexts({ "ab[bold]", "cd[bold]", "ef" }));
        const MorvaneBlock second = controller.blockAt(1);
        controller.updateSelection(MorvaneEditorSelection("b0", 0, "b2", 2));
        controller.toggleBold();
        QVERIFY(controller.blockAt(1).isSameAs(second));
        QCOMPARE(notation(controller.blockAt(2)), QStringLiteral("ef[bold]"));
    }

    void proposalBlocksAreFormattedToo()
    {
        TestableEditorController controller(chapterOfTexts({ "ab", "cd" }));
        // The proposal goes in at index 1, between b0 and b1. The selection names only the outer
        // two blocks, so p1 is reached through its position between them.
        controller.insertOutsideHistory(1, { proposal("p1", "Новое", "e1") });
        controller.updateSelection(MorvaneEditorSelection("b0", 0, "b1", 2));
        controller.toggleItalics();
        QCOMPARE(blockNotations(controller.blocks()),
            QStringList({ "ab[italic]", "Новое[italic]", "cd[italic]" }));
        // Formatting must keep this key, which marks the block as part of a proposal. Losing it
        // would turn the suggestion into ordinary text.
        QVERIFY(controller.blockAt(1).metadata().contains("proposedByEdit"));
    }

    // Pressing the toggle of the type a block already has returns it to a paragraph. From any
    // other type in these rows it goes straight to the toggle's type, without a paragraph in
    // between.
    void toggleBlockType_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<int>("to");
        // The types travel through the table as int, and toggleBlockType casts them back.
        const auto row
            = [](const char *name, MorvaneBlockType from, const char *toggle, MorvaneBlockType to) {
                  QTest::newRow(name) << int(from) << QString(toggle) << int(to);
              };
        using T = MorvaneBlockType;
        row("paragraph to heading", T::paragraph, "heading", T::heading);
        row("heading back to paragraph", T::heading, "heading", T::paragraph);
        row("chapter label to heading", T::chapterLabel, "heading", T::heading);
        row("paragraph to quote", T::paragraph, "blockquote", T::blockquote);
        row("quote back to paragraph", T::blockquote, "blockquote", T::paragraph);
        row("unordered item back to paragraph", T::unorderedListItem, "unordered", T::paragraph);
        row("ordered item to unordered", T::orderedListItem, "unordered", T::unorderedListItem);
        row("heading to ordered item", T::heading, "ordered", T::orderedListItem);
        row("ordered item back to paragraph", T::orderedListItem, "ordered", T::paragraph);
    }
    void toggleBlockType()
    {
        QFETCH(int, from);
        QFETCH(QString, toggle);
        QFETCH(int, to);
        const MorvaneBlock original = typed("x", MorvaneBlockType(from), "Сад[bold]| и дом");
        MorvaneEditorController controller(chapter({ original }));
        // The caret sits inside the bold word with nothing selected. The type belongs to the whole
        // block, so a caret is enough, and runs and metadata must come through unchanged.
        controller.updateSelection(MorvaneEditorSelection::caret("x", 2));
        applyToggle(controller, toggle);
        QCOMPARE(int(controller.blockAt(0).type()), to);
        QCOMPARE(controller.blockAt(0).runs(), original.runs());
        QCOMPARE(controller.blockAt(0).metadata(), original.metadata());
        QCOMPARE(controller.lastChangedBlockId(), QStringLiteral("x"));
        QCOMPARE(controller.structureRevision(), 0);
    }

    // Only the block at the caret end changes, whichever way the selection was made.
    void blockTypeFollowsTheCaretEnd_data()
    {
        QTest::addColumn<MorvaneEditorSelection>("selection");
        QTest::addColumn<QString>("changed");
        // The caret end is the extent, the second pair of arguments: b1 in this row and b0 in the
        // next, although both cover the same text.
        QTest::newRow("made forwards") << MorvaneEditorSelection("b0", 1, "b1", 1) << "b1";
        QTest::newRow("made backwards") << MorvaneEditorSelection("b1", 1, "b0", 1) << "b0";
    }
    void blockTypeFollowsTheCaretEnd()
    {
        QFETCH(MorvaneEditorSelection, selection);
        QFETCH(QString, changed);
        MorvaneEditorController controller(chapterOfTexts({ "один", "два" }));
        controller.updateSelection(selection);
        controller.toggleHeading();
        for (const MorvaneBlock &block : controller.blocks()) {
            QCOMPARE(block.type(),
                block.id() == changed ? MorvaneBlockType::heading : MorvaneBlockType::paragraph);
        }
        QCOMPARE(*controller.selection(), selection);
    }

    // Pairs each alignment with the string stored under textAlign in the block's metadata. These
    // strings are part of the document, so renaming one changes what is saved.
    void alignment_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("stored");
        QTest::newRow("left") << int(DocumentTextAlignment::left) << "left";
        QTest::newRow("center") << int(DocumentTextAlignment::center) << "center";
        QTest::newRow("right") << int(DocumentTextAlignment::right) << "right";
        QTest::newRow("justify") << int(DocumentTextAlignment::justify) << "justify";
    }
    void alignment()
    {
        QFETCH(int, alignment);
        QFETCH(QString, stored);
        MorvaneEditorController controller(
            chapter({ typed("x", MorvaneBlockType::paragraph, "Первая половина, вторая") }));
        controller.updateSelection(MorvaneEditorSelection::caret("x", 0));
        controller.setTextAlignment(DocumentTextAlignment(alignment));
        const Json &value = controller.blockAt(0).metadata().value("textAlign");
        QCOMPARE(QString::fromStdString(value.get<std::string>()), stored);
        // Other keys stay where they were.
        QCOMPARE(controller.blockAt(0).metadata().keys(), QStringList({ "indent", "textAlign" }));
        // Both halves of a later split keep it.
        const auto second = controller.splitBlock("x", 16);
        QVERIFY(second);
        QVERIFY(controller.blockAt(1).metadata().value("textAlign") == value);
    }

    // The toolbar's button is pressed on purpose: pressing it again is a step of its own (and
    // merges into typing in the same block like any block formatting).
    void theSameAlignmentAgainIsStillAChange()
    {
        MorvaneEditorController controller(
            chapter({ typed("x", MorvaneBlockType::paragraph, "Абзац"),
                typed("y", MorvaneBlockType::paragraph, "Другой") }));
        controller.updateSelection(MorvaneEditorSelection::caret("x", 0));
        controller.setTextAlignment(DocumentTextAlignment::right);
        // Typing in the other block puts a step between the two alignments. Without it the second
        // would merge into the first, as both concern x, and the undo count would not grow.
        controller.replaceText("y", "Другой!", 7, 7);
        controller.updateSelection(MorvaneEditorSelection::caret("x", 0));
        const qint64 revision = controller.documentRevision();
        const qsizetype undoSteps = controller.undoCount();
        QSignalSpy changed(&controller, &DocumentEditorController::changed);
        QSignalSpy lastChanged(&controller, &MorvaneEditorController::lastChangedBlockIdChanged);

        controller.setTextAlignment(DocumentTextAlignment::right);

        QCOMPARE(controller.documentRevision(), revision + 1);
        QCOMPARE(controller.undoCount(), undoSteps + 1);
        QCOMPARE(changed.count(), 1);
        // One announcement is a pair of signals, the empty id first and then x, so two signals
        // stand for a single changed block.
        QCOMPARE(lastChanged.count(), 2);
        QCOMPARE(lastChanged.at(1).at(0).toString(), QStringLiteral("x"));
        QVERIFY(controller.blockAt(0).metadata().value("textAlign") == Json("right"));
    }

    // The toolbar holds the interface; the engine behind it answers as it does directly.
    void toolbarThroughTheInterface()
    {
        MorvaneEditorController controller(chapterOfTexts({ "Полужирный текст" }));
        // From here on the calls go through a reference to the base class, as a toolbar would make
        // them. The controller itself is used only to read the focus counter at the end.
        DocumentEditorController &engine = controller;
        QSignalSpy changed(&engine, &DocumentEditorController::changed);
        // The range 0 to 10 is exactly the first word, ten letters long, so the space after it
        // stays plain.
        QVERIFY(engine.selectTextRange("b0", 0, 10));
        engine.toggleBold();
        engine.setTextAlignment(DocumentTextAlignment::justify);
        engine.requestFocus();
        QCOMPARE(
            notation(engine.document().blocks().at(0)), QStringLiteral("Полужирный[bold]| текст"));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(controller.focusRequests(), 1);
    }
};

MORVANE_TEST(TestEditorFormatting)
#include "tst_editor_formatting.moc"
