/*
 * Drives the editor controller through the life of a text mark: set from a quote or a selection,
 * found, listed, removed, or used as the place of an edit. Highlights, which leave the document
 * revision alone, come last. The tests build a small chapter, call the controller, then compare
 * such things as the runs in notation, the selection and the undo count. In the notation "|" parts
 * the runs and brackets hold a run's styles and marks; chapterOfTexts names its blocks b0, b1 and
 * so on.
 */
#include "editor_fixtures.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kNote = QStringLiteral("note:n1");

// Writes an anchor as its block id and range, the end exclusive: "ждал" in "Он ждал." is "b0 3-7".
// A missing anchor becomes "none", so a row can expect failure in the same column as a range.
QString anchorText(const std::optional<DocumentTextAnchor> &anchor)
{
    if (!anchor)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2-%3").arg(anchor->blockId()).arg(anchor->start()).arg(anchor->end());
}

} // namespace

class TestEditorAnchors : public QObject
{
    Q_OBJECT

private slots:
    // Which text a quote anchors: the block and range marked afterwards, and the answer.
    void anchorAtQuote_data()
    {
        // Each row has to stream its values in the order and types of these columns; QFETCH then
        // looks them up by name.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("anchor");

        const QStringList fiveBlocks { "Тишина.", "Он ждал ответа.", "Ночь.", "Утро.",
            "И снова ждал." };
        QTest::newRow("blanks trimmed") << QStringList { "Он ждал." } << "  ждал \n" << 0 << true
                                        << "ждал" << "b0 3-7";
        // The leading blank is part of the match, so the range starts at 2 and not at 3.
        QTest::newRow("untrimmed quote must occur with its blanks")
            << QStringList { "Он ждал." } << " ждал" << 0 << false << " ждал" << "b0 2-7";
        QTest::newRow("untrimmed quote not in the text")
            << QStringList { "Он ждал." } << "ждал " << 0 << false << "none" << "none";
        // Occurrences are counted from zero through the whole chapter: number 0 is in b1, number 1
        // in b4.
        QTest::newRow("second occurrence in a later block")
            << fiveBlocks << "ждал" << 1 << true << "ждал" << "b4 8-12";
        QTest::newRow("no third occurrence") << fiveBlocks << "ждал" << 2 << true << "none"
                                             << "none";
        // The search goes on after the end of a match: the first "аа" takes 0-2 and the single
        // letter left cannot match, though an overlapping match would start at 1.
        QTest::newRow("occurrences do not overlap")
            << QStringList { "ааа" } << "аа" << 1 << true << "none" << "none";
        QTest::newRow("a quote across two blocks is not found")
            << fiveBlocks << "Тишина. Он" << 0 << true << "none" << "none";
        QTest::newRow("empty after trimming") << fiveBlocks << "   " << 0 << true << "none"
                                              << "none";
        QTest::newRow("negative occurrence") << fiveBlocks << "ждал" << -1 << true << "none"
                                             << "none";
    }
    void anchorAtQuote()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, quote);
        QFETCH(int, occurrence);
        QFETCH(bool, trim);
        QFETCH(QString, answer);
        QFETCH(QString, anchor);

        MorvaneEditorController controller(chapterOfTexts(texts));
        // The answer is the quote as it was searched for, so blanks trimmed off do not come back;
        // no value means that nothing was marked.
        const auto anchored = controller.addAnchorAtQuote(kNote, quote, occurrence, trim);
        QCOMPARE(anchored.value_or(QStringLiteral("none")), answer);
        QCOMPARE(anchorText(controller.findAnchor(kNote)), anchor);
        // A quote that is not found must not leave an empty undo step behind.
        QCOMPARE(controller.undoCount(), anchored ? 1 : 0);
        // On success the marked text also becomes the selection, unlike addAnchorToSelection,
        // which leaves the selection as it was.
        if (anchored) {
            const auto found = controller.findAnchor(kNote);
            QCOMPARE(controller.selection(),
                MorvaneEditorSelection(found->blockId(), found->start(), found->blockId(),
                    found->end()));
        }
    }

    // A quote across runs marks each run's part and keeps their own styles.
    void anchorAtQuoteAcrossRuns()
    {
        // The quote covers 2-8: "р" from the bold run and "ный ш" from the plain one, so two runs
        // become four.
        MorvaneEditorController controller(chapter({ { "a", "Жир[bold]|ный шрифт" } }));
        QCOMPARE(controller.addAnchorAtQuote(kNote, QStringLiteral("рный ш")),
            QStringLiteral("рный ш"));
        QCOMPARE(notation(controller.blockAt(0)),
            QStringLiteral("Жи[bold]|р[bold,note:n1]|ный ш[note:n1]|рифт"));
        QCOMPARE(anchorText(controller.findAnchor(kNote)), QStringLiteral("a 2-8"));
        // Undo must give back the two runs and not just the same letters: the splits made for the
        // mark go as well.
        controller.undo();
        QCOMPARE(notation(controller.blockAt(0)), QStringLiteral("Жир[bold]|ный шрифт"));
    }

    // What the selection (or the word at the caret) anchors.
    void anchorToSelection_data()
    {
        // With a caret and no range, the word around it is taken. In the first row the hyphen of
        // "Кто-то" belongs to the word, the guillemets do not.
        QTest::addColumn<MorvaneEditorSelection>("selection");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("notations");

        // a: "«Кто-то» пришёл  домой", b: "Середина", c: "Конец"
        QTest::newRow("caret in a word in guillemets")
            << MorvaneEditorSelection::caret("a", 3) << "Кто-то"
            << QStringList { "«|Кто-то[note:n1]|» пришёл  домой", "Середина", "Конец" };
        // The blanks are at 15 and 16, so a caret at 16 touches no word and there is nothing to
        // mark.
        QTest::newRow("caret between two blanks")
            << MorvaneEditorSelection::caret("a", 16) << "none"
            << QStringList { "«Кто-то» пришёл  домой", "Середина", "Конец" };
        QTest::newRow("backwards range inside a block")
            << MorvaneEditorSelection("a", 15, "a", 9) << "пришёл"
            << QStringList { "«Кто-то» |пришёл[note:n1]|  домой", "Середина", "Конец" };
        // Block a is 22 characters long, so the selection holds an empty end of a and an empty
        // start of c. Neither gets a mark, and neither adds a blank to the answer.
        QTest::newRow("end of the first block to the start of the last")
            << MorvaneEditorSelection("a", 22, "c", 0) << "Середина"
            << QStringList { "«Кто-то» пришёл  домой", "Середина[note:n1]", "Конец" };
        // The answer joins the three parts with blanks, while the same mark is set separately in
        // each block.
        QTest::newRow("across three blocks")
            << MorvaneEditorSelection("a", 17, "c", 3) << "домой Середина Кон"
            << QStringList { "«Кто-то» пришёл  |домой[note:n1]", "Середина[note:n1]",
                   "Кон[note:n1]|ец" };
        // One end in an unknown block makes the whole call fail, although the other end exists;
        // block a stays unmarked.
        QTest::newRow("a block that is gone") << MorvaneEditorSelection("a", 0, "x", 2) << "none"
                                              << QStringList { "«Кто-то» пришёл  домой",
                                                     "Середина", "Конец" };
    }
    void anchorToSelection()
    {
        QFETCH(MorvaneEditorSelection, selection);
        QFETCH(QString, answer);
        QFETCH(QStringList, notations);

        MorvaneEditorController controller(chapter(
            { { "a", "«Кто-то» пришёл  домой" }, { "b", "Середина" }, { "c", "Конец" } }));
        controller.updateSelection(selection);
        QCOMPARE(controller.addAnchorToSelection(kNote).value_or(QStringLiteral("none")), answer);
        QCOMPARE(blockNotations(controller.blocks()), notations);
        // The selection stays exactly as given, with its direction, whether or not something was
        // anchored.
        QCOMPARE(controller.selection(), std::optional(selection));
        QCOMPARE(controller.undoCount(), answer == u"none" ? 0 : 1);
    }

    void anchorToSelectionWithoutSelection()
    {
        // updateSelection is not called here, so there is neither a range nor a caret to take a
        // word from.
        MorvaneEditorController controller(chapterOfTexts({ "Текст" }));
        QVERIFY(!controller.addAnchorToSelection(kNote));
    }

    // Only the first stretch of the first block holding the mark is found.
    void findAnchor_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("anchor");
        // The unmarked "два " ends the stretch, so 0-4 covers just "Раз " and its blank; the mark
        // on "три" is not joined to it.
        QTest::newRow("two stretches in one block")
            << QStringList { "Раз [note:n1]|два |три[note:n1]" } << "b0 0-4";
        // Marked runs that touch form one stretch even when their styles differ: "два" at 4-7 and
        // "три" at 7-10 give 4-10.
        QTest::newRow("several runs of one stretch")
            << QStringList { "Раз |два[note:n1]|три[bold,note:n1]|.", "x[note:n1]" } << "b0 4-10";
        QTest::newRow("a later block") << QStringList { "Нет", "Да|вот[note:n1]" } << "b1 2-5";
        QTest::newRow("another note") << QStringList { "Нет[note:n2]" } << "none";
    }
    void findAnchor()
    {
        QFETCH(QStringList, blocks);
        QFETCH(QString, anchor);
        MorvaneEditorController controller(chapterOfTexts(blocks));
        QCOMPARE(anchorText(controller.findAnchor(kNote)), anchor);
    }

    void allAnchorIdsInFirstSeenOrder()
    {
        MorvaneEditorController controller(chapter(
            QList<MorvaneBlock> { paragraph("a", "x[note:n2]|y[edit:e1,note:n1]|z[note:n2]"),
                proposal("p", "Предложение", "e9") }));
        // Ids come back without the prefix, and n2 is listed once although two runs carry it. The
        // e9 given to the proposal block does not show up among the edit ids.
        QCOMPARE(controller.allAnchorIds(u"note:"), QStringList({ "n2", "n1" }));
        QCOMPARE(controller.allAnchorIds(u"edit:"), QStringList({ "e1" }));
    }

    // Removing a mark present in blocks 2 and 7 is one step over blocks 2 to 7; the blocks
    // between stay the very same values.
    void removeAnchorIsOneStep()
    {
        QStringList texts;
        for (int i = 0; i < 9; ++i)
            texts.append(i == 2 || i == 7 ? QStringLiteral("мет[note:n1]|ка") : QStringLiteral("т"));
        MorvaneEditorController controller(chapterOfTexts(texts));
        const MorvaneBlock middle = controller.blockAt(4);
        NotificationLog log(controller);

        controller.removeAnchor(kNote);
        QCOMPARE(controller.undoCount(), 1);
        QVERIFY(!controller.findAnchor(kNote));
        QCOMPARE(notation(controller.blockAt(2)), QStringLiteral("метка"));
        QCOMPARE(notation(controller.blockAt(7)), QStringLiteral("метка"));
        QVERIFY(controller.blockAt(4).isSameAs(middle));
        // No selection was set before, yet the removal leaves a caret at the start of the first
        // block that held the mark.
        QCOMPARE(controller.selection(), MorvaneEditorSelection::caret("b2", 0));
        QVERIFY(log.events.contains(QStringLiteral("lastChanged(b2)@1")));
        QVERIFY(log.events.contains(QStringLiteral("lastChanged(b7)@1")));

        // Since the removal was one step, a single undo brings back the marks of both blocks.
        controller.undo();
        QCOMPARE(anchorText(controller.findAnchor(kNote)), QStringLiteral("b2 0-3"));
        QCOMPARE(notation(controller.blockAt(7)), QStringLiteral("мет[note:n1]|ка"));

        // The log still holds the events of the removal and its undo; without clearing it, the
        // check that removing an absent mark announces nothing would fail.
        log.clear();
        controller.removeAnchor(QStringLiteral("note:absent"));
        QVERIFY(log.events.isEmpty());
    }

    // The new text sits at the anchor unstyled, and the mark leaves the whole block.
    void applyAnchoredEdit_data()
    {
        // The edit applies to the first marked stretch, "тихо" at 3-7. The full stop carries the
        // same mark but keeps its text and just loses the mark.
        QTest::addColumn<DocumentAnchoredEditKind>("kind");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("after");
        // The caret lands behind the new text: insertion starts at 7 and adds 9 characters, giving
        // 16; replacement starts at 3 and adds 6, giving 9; deletion leaves it at 3.
        QTest::addColumn<int>("caret");
        // "Он |тихо[bold,edit:e1]| ушёл|.[edit:e1]"
        QTest::newRow("insert") << DocumentAnchoredEditKind::insert << " и быстро"
                                << "Он |тихо[bold]| и быстро ушёл." << 16;
        QTest::newRow("replace") << DocumentAnchoredEditKind::replace << "громко"
                                 << "Он громко ушёл." << 9;
        // The blanks on both sides of the deleted word stay, hence two in a row in the expected
        // text.
        QTest::newRow("delete ignores the replacement")
            << DocumentAnchoredEditKind::delete_ << "что угодно" << "Он  ушёл." << 3;
    }
    void applyAnchoredEdit()
    {
        QFETCH(DocumentAnchoredEditKind, kind);
        QFETCH(QString, replacement);
        QFETCH(QString, after);
        QFETCH(int, caret);

        MorvaneEditorController controller(
            chapter({ { "a", "Он |тихо[bold,edit:e1]| ушёл|.[edit:e1]" } }));
        QVERIFY(controller.applyAnchoredEdit(QStringLiteral("edit:e1"), kind, replacement));
        QCOMPARE(notation(controller.blockAt(0)), after);
        QCOMPARE(controller.selection(), MorvaneEditorSelection::caret("a", caret));
        QCOMPARE(controller.undoCount(), 1);
        // The first call took the mark away, so the second finds no place for the edit and answers
        // false; the same edit cannot go in twice.
        QVERIFY(!controller.applyAnchoredEdit(QStringLiteral("edit:e1"), kind, replacement));
    }

    // A publisher replaces its own kind, one block at a time or the whole kind at once; only the
    // blocks whose highlights differ are announced, and nothing at all when nothing differs.
    void highlightsArePublishedPerBlock()
    {
        MorvaneEditorController controller(chapterOfTexts({ "Превет", "Мир", "Анна" }));
        QSignalSpy spy(&controller, &MorvaneEditorController::highlightedBlockIdsChanged);
        const DocumentTextHighlight spelling("d1", "b0", 0, 6, "spelling");
        const DocumentTextHighlight anna("c1", "b2", 0, 4, "character");
        const DocumentTextHighlight mir("c2", "b1", 0, 3, "character");
        const DocumentTextHighlight miss("d2", "b1", 1, 3, "spelling");

        controller.setKindHighlights("character", { { "b2", { anna } } });
        controller.setBlockHighlights("spelling", "b0", { spelling });
        controller.setBlockHighlights("spelling", "b0", { spelling });
        controller.setBlockHighlights("spelling", "b1", {});
        // Four calls give two signals: anna and the first spelling list are news, while the
        // repeated list and the empty list for b1, which had no spelling highlight, change
        // nothing.
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(0).value<QSet<QString>>(), QSet<QString>({ "b0" }));

        controller.setBlockHighlights("spelling", "b1", { miss });
        // The whole kind is published again, but b2 keeps the same list, so b1 alone is announced.
        controller.setKindHighlights("character", { { "b2", { anna } }, { "b1", { mir } } });
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(3).at(0).value<QSet<QString>>(), QSet<QString>({ "b1" }));
        // Kinds in the order they were first published; blocks in chapter order.
        QCOMPARE(controller.highlightsOf("b1"), QList({ mir, miss }));
        // Kind goes before block: mir in b1 precedes spelling in b0. Within a kind the chapter
        // decides, so mir precedes anna although the call named b2 first.
        QCOMPARE(controller.transientHighlights(), QList({ mir, anna, spelling, miss }));

        // A kind published without blocks is cleared, which touches both b0 and b1 but gives one
        // signal.
        controller.setKindHighlights("spelling", {});
        QCOMPARE(spy.size(), 5);
        // These are the blocks touched by the last publication and not those still highlighted: b0
        // is named though its highlight is gone.
        QCOMPARE(controller.highlightedBlockIds(), QSet<QString>({ "b0", "b1" }));
        QCOMPARE(controller.transientHighlights(), QList({ mir, anna }));
        QCOMPARE(controller.documentRevision(), 0);
    }

    // Highlights are complete lists: the affected blocks are the old and the new ones, and the
    // listeners hear every publication, even an unchanged one; the chapter never changes.
    void transientHighlights()
    {
        MorvaneEditorController controller(chapterOfTexts({ "Превет", "Мир", "Анна" }));
        QSignalSpy spy(&controller, &MorvaneEditorController::highlightedBlockIdsChanged);
        QSignalSpy changed(&controller, &MorvaneEditorController::changed);
        const DocumentTextHighlight spelling("d1", "b0", 0, 6, "spelling");
        const DocumentTextHighlight character("c1", "b2", 0, 4, "character");

        controller.setTransientHighlights({ spelling, character });
        QCOMPARE(controller.highlightedBlockIds(), QSet<QString>({ "b0", "b2" }));
        controller.setTransientHighlights({ spelling, character });
        QCOMPARE(spy.size(), 2);

        // The spell checker republishes its own kind and keeps the characters' highlights.
        const DocumentTextHighlight moved("d2", "b1", 0, 3, "spelling");
        // This call replaces the highlights of both kinds, so a publisher has to pass on those it
        // wants kept. The one in b0 goes because it is left out.
        controller.setTransientHighlights({ character, moved });
        // b0 lost its highlight and b1 gained one; b2 is named as well, although its highlight is
        // the same as before.
        QCOMPARE(controller.highlightedBlockIds(), QSet<QString>({ "b0", "b1", "b2" }));
        QCOMPARE(controller.transientHighlights(), QList({ character, moved }));
        QCOMPARE(spy.size(), 3);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(controller.documentRevision(), 0);
        QCOMPARE(controller.undoCount(), 0);
    }
};

MORVANE_TEST(TestEditorAnchors)
#include "tst_editor_anchors.moc"
