/*
 * Checks an editing session that holds a chapter as a QTextDocument: the chapter goes in through
 * the constructor, is changed by the session's commands or by a QTextCursor directly, and is read
 * back with document(). Many tests start from everyKind() and address its blocks both by id and by
 * position. The formatting commands act on the current selection or caret, so a test sets that
 * first. Where new blocks are expected, the session is given pinned IdSources, which makes their
 * ids predictable.
 */
#include "core/model/morvane_block.h"
#include "core/model/morvane_document.h"
#include "features/workspace/application/rich_editor_session.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <nlohmann/json.hpp>

using namespace morvane;

namespace {

MorvaneBlock block(const QString &id, MorvaneBlockType type, QList<MorvaneTextRun> runs,
                   Json metadata = Json::object())
{
    return MorvaneBlock(id, type, std::move(runs), MorvaneMetadata(std::move(metadata)));
}

MorvaneTextRun run(const QString &text, QStringList marks = {})
{
    return MorvaneTextRun(text, marks);
}

MorvaneDocument sessionChapter(QList<MorvaneBlock> blocks)
{
    return MorvaneDocument("ch", "Глава", std::move(blocks));
}

// A chapter of every block type, as the session gives it back unchanged.
MorvaneDocument everyKind()
{
    // Tests index into this list: p1 is 2, q is 3, u1 is 4, u2 is 5 and o1 is 6, so a block added
    // before them shifts those numbers. It must hold only what survives the trip through the
    // session: no left alignment, no false page break, no neighbouring runs with equal marks.
    return sessionChapter({
        block("label", MorvaneBlockType::chapterLabel, {run("ГЛАВА I")}),
        block("title", MorvaneBlockType::heading, {run("Начало")}),
        block("p1", MorvaneBlockType::paragraph,
              {run("Она "), run("шла", {"italic"}), run(" домой", {"bold", "note:n1"})},
              {{"textAlign", "center"}, {"pageBreakBefore", true}}),
        block("q", MorvaneBlockType::blockquote, {run("Цитата")}),
        block("u1", MorvaneBlockType::unorderedListItem, {run("раз")}),
        block("u2", MorvaneBlockType::unorderedListItem, {run("два")}, {{"indent", 1}}),
        block("o1", MorvaneBlockType::orderedListItem, {run("первый")}),
        block("empty", MorvaneBlockType::paragraph, {run("")}),
    });
}

QStringList ids(const MorvaneDocument &document)
{
    QStringList result;
    for (const MorvaneBlock &b : document.blocks())
        result.append(b.id());
    return result;
}

} // namespace

class TestRichEditorSession : public QObject
{
    Q_OBJECT

private slots:
    void givesTheChapterBack()
    {
        RichEditorSession session(everyKind());
        QCOMPARE(session.document(), everyKind());
        QCOMPARE(session.textDocument().blockCount(), 8);
    }

    void italicIsCalledItalicsInside()
    {
        RichEditorSession session(everyKind());
        QTextCursor cursor(session.textDocument().findBlockByNumber(2));
        // Position 5 lies just after the first letter of the italic run, since "Она " takes four.
        // charFormat() describes the character before the cursor, so at 4 it would still report
        // the plain run.
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 5);
        QVERIFY(cursor.charFormat().fontItalic());
        // Searches the values of the properties, so the test does not depend on the number the
        // mark is stored under.
        QVERIFY(cursor.charFormat().properties().values().contains(QStringList{"italics"}));
    }

    void onlyAlignmentIndentAndPageBreakSurvive()
    {
        RichEditorSession session(sessionChapter({
            block("a", MorvaneBlockType::paragraph, {run("левый")},
                  {{"textAlign", "left"}, {"proposedByEdit", "e1"}}),
            block("b", MorvaneBlockType::paragraph, {run("центр")},
                  {{"textAlign", "center"}, {"pageBreakBefore", false}}),
        }));
        const MorvaneDocument read = session.document();
        QCOMPARE(read.blocks().at(0).metadata(), MorvaneMetadata());
        QCOMPARE(read.blocks().at(1).metadata(), MorvaneMetadata(Json{{"textAlign", "center"}}));
    }

    void neighbouringRunsWithTheSameMarksBecomeOne()
    {
        RichEditorSession session(sessionChapter({block(
            "a", MorvaneBlockType::paragraph,
            {run("раз", {"bold"}), run("два", {"bold"}), run(""), run("три")})}));
        const QList<MorvaneTextRun> runs = session.document().blocks().first().runs();
        // Four runs go in: the two bold ones join and the empty one vanishes, which leaves
        // "раздва" and "три".
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.at(0).text(), QStringLiteral("раздва"));
        QCOMPARE(runs.at(0).marks(), QStringList{"bold"});
        QCOMPARE(runs.at(1).text(), QStringLiteral("три"));
    }

    void transientHighlightsAreNeverRead()
    {
        RichEditorSession session(sessionChapter({block(
            "a", MorvaneBlockType::paragraph,
            {run("Анна", {"transient-highlight:character:c1"}), run(" пришла")})}));
        // With the highlight dropped, both runs have no marks and join into one, while
        // characterIdsAt() still finds c1 in the editor's text.
        QCOMPARE(session.document().blocks().first().runs().size(), 1);
        QCOMPARE(session.characterIdsAt("a", 1), QSet<QString>{"c1"});
    }

    void selectTextRangeClamps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        // An end before the start is raised to the start, giving an empty selection at 5, not one
        // running backwards from 5 to 2.
        QTest::newRow("end before start") << 5 << 2 << 5 << 5;
        QTest::newRow("negative start") << -3 << 4 << 0 << 4;
        QTest::newRow("past the end") << 8 << 40 << 8 << 10;
    }
    void selectTextRangeClamps()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, anchor);
        QFETCH(int, position);
        RichEditorSession session(
            sessionChapter({block("x", MorvaneBlockType::paragraph, {run("Заголовок")}),
                     block("a", MorvaneBlockType::paragraph, {run("0123456789")})}));
        // The block x in front makes offsets within a differ from document positions: nine letters
        // and the block separator put its start at 10, so a range taken as absolute positions
        // would fail.
        const int blockStart = session.textDocument().findBlockByNumber(1).position();
        QVERIFY(session.selectTextRange("a", start, end));
        QCOMPARE(session.cursor().anchor() - blockStart, anchor);
        QCOMPARE(session.cursor().position() - blockStart, position);
        QCOMPARE(session.focusRequests(), 1);
        QVERIFY(!session.selectTextRange("zz", 0, 1));
    }

    void headingNeedsOneBlock()
    {
        RichEditorSession session(everyKind());
        session.selectBlocks({"p1", "q"});
        session.toggleHeading();
        // With two blocks selected the toggle changes nothing, though a request for focus is still
        // counted.
        QCOMPARE(session.document(), everyKind());
        QCOMPARE(session.focusRequests(), 1);
        session.selectTextRange("p1", 0, 3);
        session.toggleHeading();
        QCOMPARE(session.document().blocks().at(2).type(), MorvaneBlockType::heading);
        session.toggleHeading();
        QCOMPARE(session.document().blocks().at(2).type(), MorvaneBlockType::paragraph);
    }

    void listToggles_data()
    {
        QTest::addColumn<QString>("blockId");
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<MorvaneBlockType>("type");
        QTest::newRow("ordered item, ordered toggle")
            << "o1" << true << MorvaneBlockType::paragraph;
        QTest::newRow("unordered item, ordered toggle")
            << "u1" << true << MorvaneBlockType::orderedListItem;
        QTest::newRow("paragraph, unordered toggle")
            << "q" << false << MorvaneBlockType::unorderedListItem;
    }
    void listToggles()
    {
        QFETCH(QString, blockId);
        QFETCH(bool, ordered);
        QFETCH(MorvaneBlockType, type);
        RichEditorSession session(everyKind());
        session.placeCaret(blockId, 1);
        ordered ? session.toggleOrderedList() : session.toggleUnorderedList();
        const MorvaneDocument read = session.document();
        QCOMPARE(read.blocks().at(read.indexOfBlock(blockId)).type(), type);
        // The type changes in place: no block may be dropped, moved or given a new id.
        QCOMPARE(ids(read), ids(everyKind()));
    }

    void blockquoteFromAListItem()
    {
        RichEditorSession session(everyKind());
        session.placeCaret("u2", 0);
        session.toggleBlockquote();
        const MorvaneBlock quoted = session.document().blocks().at(5);
        QCOMPARE(quoted.type(), MorvaneBlockType::blockquote);
        // u2 came with an indent of 1, which is dropped together with the list type. The second
        // toggle ends at a plain paragraph, not at the list item it began as.
        QCOMPARE(quoted.metadata(), MorvaneMetadata());
        session.toggleBlockquote();
        QCOMPARE(session.document().blocks().at(5).type(), MorvaneBlockType::paragraph);
    }

    void alignmentLeavesListsAlone()
    {
        RichEditorSession session(everyKind());
        session.placeCaret("q", 0);
        session.setTextAlignment(DocumentTextAlignment::justify);
        session.placeCaret("u1", 0);
        session.setTextAlignment(DocumentTextAlignment::right);
        const MorvaneDocument read = session.document();
        QCOMPARE(read.blocks().at(3).metadata(), MorvaneMetadata(Json{{"textAlign", "justify"}}));
        QCOMPARE(read.blocks().at(4).metadata(), MorvaneMetadata());
    }

    void boldOverARangeAndForWhatIsTypedNext()
    {
        RichEditorSession session(everyKind());
        session.selectTextRange("q", 0, 3);
        session.toggleBold();
        QCOMPARE(session.document().blocks().at(3).runs().first().marks(), QStringList{"bold"});
        QCOMPARE(session.document().blocks().at(3).runs().first().text(), QStringLiteral("Цит"));
        session.toggleBold();
        // The range is still selected, so the second toggle takes the mark off the same letters
        // and the text is a single run again.
        QCOMPARE(session.document().blocks().at(3).runs().size(), 1);

        // 6 is the end of "Цитата". With no range to mark, the toggle sets the marks for what is
        // typed next; the copied cursor carries that format, so "!" becomes an italic run of its
        // own.
        session.placeCaret("q", 6);
        session.toggleItalics();
        QCOMPARE(session.typingMarks(), QStringList{"italic"});
        QTextCursor typing = session.cursor();
        typing.insertText("!");
        QCOMPARE(session.document().blocks().at(3).runs().last().marks(), QStringList{"italic"});
    }

    void withoutASelectionAToggleOnlyAsksForFocus()
    {
        RichEditorSession session(everyKind());
        QSignalSpy focus(&session, &RichEditorSession::focusRequested);
        // Nothing has been selected and no caret placed in this session yet, so both toggles only
        // ask for focus, and the revision must stay at 0.
        session.toggleBold();
        session.toggleBlockquote();
        QCOMPARE(focus.count(), 2);
        QCOMPARE(session.document(), everyKind());
        QCOMPARE(session.revision(), 0);
    }

    void aBlockSplitByEnterGetsItsOwnId()
    {
        // The first source supplies the 7 in the expected id morvane-block-7-0, so the id does not
        // vary from run to run.
        IdSources pinned{[] { return qint64(7); }, {}};
        RichEditorSession session(everyKind(), pinned);
        QTextCursor cursor(session.textDocument().findBlockByNumber(3));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 3);
        // Splits the block through the QTextDocument, past the session's own commands. The first
        // half keeps q, and the second must get an id of its own, or two blocks would answer to q.
        cursor.insertBlock();
        const MorvaneDocument split = session.document();
        QCOMPARE(split.blocks().at(3).id(), QStringLiteral("q"));
        QCOMPARE(split.blocks().at(3).text(), QStringLiteral("Цит"));
        QCOMPARE(split.blocks().at(4).id(), QStringLiteral("morvane-block-7-0"));
        QCOMPARE(split.blocks().at(4).text(), QStringLiteral("ата"));
        QVERIFY(session.revision() > 0);
        // A single undo must restore the chapter, so giving the new block its id cannot cost an
        // undo step of its own.
        session.textDocument().undo();
        QCOMPARE(session.document(), everyKind());
    }

    void wholeBlockChangesKeepIdsAndMarks()
    {
        RichEditorSession session(everyKind(), IdSources{[] { return qint64(3); }, {}});
        // The new text has 14 characters against 13, and only the final "!" is new. It joins the
        // last run, and the italic run in the middle keeps its mark, which rewriting the block as
        // plain text would lose.
        session.replaceText("p1", "Она шла домой!", 14, 14);
        QCOMPARE(session.document().blocks().at(2).runs().last().text(), QStringLiteral(" домой!"));
        QCOMPARE(session.document().blocks().at(2).runs().at(1).marks(), QStringList{"italic"});

        const std::optional<QString> copy
            = session.insertBlockCopyAfter(QString("q"), everyKind().blocks().at(6));
        QCOMPARE(copy, QString("morvane-block-3-0"));
        // An unknown block to go after gives no copy, whereas std::nullopt in the call below names
        // no block at all and does produce one.
        QCOMPARE(session.insertBlockCopyAfter(QString("zz"), everyKind().blocks().at(6)),
                 std::nullopt);
        const std::optional<QString> top
            = session.insertBlockCopyAfter(std::nullopt, everyKind().blocks().at(3));
        QVERIFY(top);
        QVERIFY(session.removeBlock("label"));
        QVERIFY(session.removeBlock(*top));
        QVERIFY(!session.removeBlock("zz"));
        const MorvaneDocument read = session.document();
        // label and the second copy are gone, and the first copy sits right after q, at index 3.
        // The heading, now first, must keep its id and text once the block before it is removed.
        QCOMPARE(ids(read), (QStringList{"title", "p1", "q", *copy, "u1", "u2", "o1", "empty"}));
        QCOMPARE(read.blocks().at(3).type(), MorvaneBlockType::orderedListItem);
        QCOMPARE(read.blocks().at(0).text(), QStringLiteral("Начало"));

        session.runAsOneUndoStep([&] {
            session.removeBlock("u1");
            session.removeBlock("u2");
        });
        // read was taken before the two removals, and one undo must bring both blocks back.
        session.textDocument().undo();
        QCOMPARE(ids(session.document()), ids(read));
    }

    void anchors()
    {
        RichEditorSession session(sessionChapter({
            block("a", MorvaneBlockType::paragraph, {run("")}),
            block("b", MorvaneBlockType::paragraph,
                  {run("Он "), run("сказал", {"edit:e1", "note:n1"}), run(" тихо"),
                   run("снова", {"edit:e1"})}),
        }));
        // e1 marks two pieces, 3 to 9 and 14 to 19, and the range covers only the first. Offsets
        // count within the block and the end is exclusive: "Он " is three characters and "сказал"
        // six.
        QCOMPARE(session.editAnchorRange("e1"), DocumentTextAnchor("b", 3, 9));
        QCOMPARE(session.noteAnchorRange("n1"), DocumentTextAnchor("b", 3, 9));
        QCOMPARE(session.noteAnchorRange("n2"), std::nullopt);
        QCOMPARE(session.editAnchorSnapshot("e1"),
                 EditAnchorSnapshot({"b", "Он сказал тихоснова", 3, 9}));
        QCOMPARE(session.blockRange("b"), DocumentTextAnchor("b", 0, 19));
        QCOMPARE(session.noteIdsAt("b", 3), QSet<QString>{"n1"});
        // 18 is the last character of the second marked piece, so a lookup by position finds e1
        // there although editAnchorRange() stops at 9.
        QCOMPARE(session.editIdsAt("b", 18), QSet<QString>{"e1"});
        QCOMPARE(session.noteIdsAt("b", 19), QSet<QString>()); // just after the last character
        QCOMPARE(session.noteIdsAt("zz", 0), QSet<QString>());
    }
};

MORVANE_TEST(TestRichEditorSession)
#include "tst_rich_editor_session.moc"
