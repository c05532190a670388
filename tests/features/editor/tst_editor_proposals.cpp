/*
 * Checks proposals, blocks that the controller shows among the author's text without counting them
 * as part of the document. blocks() includes them, while document() and plainText() leave them
 * out. Inserting and withdrawing them stays outside the undo history and the document revision.
 * Accepting is the one call here that turns them into text, and it makes an undo step. Each
 * proposal block carries the id of the edit it belongs to, and the controller finds a proposal's
 * blocks by that id rather than by position.
 */
#include "editor_fixtures.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestEditorProposals : public QObject
{
    Q_OBJECT

private slots:
    // Where the paragraphs of a proposal go, and that they are shown but never saved.
    void insertProposal_data()
    {
        QTest::addColumn<std::optional<QString>>("after");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("liveTexts");
        QTest::newRow("two paragraphs, a blank line of blanks between")
            << std::optional<QString>("b0") << "  Первый абзац.\n   \t\nВторой абзац.  "
            << QStringList { "Начало", "Первый абзац.", "Второй абзац.", "Конец" };
        // A line counts as blank if it holds only whitespace, including no-break and wide Unicode
        // spaces. The same characters are trimmed from the ends of a paragraph.
        QTest::newRow("a line of no-break and other Unicode spaces separates too")
            << std::optional<QString>("b0")
            << "\u00A0Первый абзац.\u00A0\n\u00A0\u2003\u3000\nВторой абзац.\n\u202F\nТретий."
            << QStringList { "Начало", "Первый абзац.", "Второй абзац.", "Третий.", "Конец" };
        QTest::newRow("one line break keeps one paragraph")
            << std::optional<QString>("b0") << "Строка\nи ещё"
            << QStringList { "Начало", "Строка\nи ещё", "Конец" };
        // Without a block the proposal goes after the last one. Windows line ends separate too,
        // and several blank lines in a row still make one gap, with no empty block between.
        QTest::newRow("at the end without a block")
            << std::optional<QString>() << "Хвост\r\n\r\n\r\nЕщё"
            << QStringList { "Начало", "Конец", "Хвост", "Ещё" };
        // No paragraph is left after splitting, so nothing is inserted and the list of ids is
        // empty, just as for an unknown block.
        QTest::newRow("only blank lines") << std::optional<QString>("b0") << " \n\n \n"
                                          << QStringList { "Начало", "Конец" };
        QTest::newRow("unknown block") << std::optional<QString>("zz") << "Текст"
                                       << QStringList { "Начало", "Конец" };
    }
    void insertProposal()
    {
        QFETCH(std::optional<QString>, after);
        QFETCH(QString, text);
        QFETCH(QStringList, liveTexts);

        MorvaneEditorController controller(chapterOfTexts({ "Начало", "Конец" }));
        // Taken before the insertion so that the checks below can show that neither the document
        // nor its plain text notices the proposal.
        const MorvaneDocument saved = controller.document();
        const QString plain = controller.plainText();
        NotificationLog log(controller);

        const QStringList ids = controller.insertProposal(after, text, QStringLiteral("e1"));
        QCOMPARE(blockTexts(controller.blocks()), liveTexts);
        // Two of the visible texts are the author's own, so the rest must be the new blocks, one
        // id for each.
        QCOMPARE(ids.size(), liveTexts.size() - 2);
        for (const QString &id : ids) {
            QVERIFY(id.startsWith(u"morvane-proposal-"));
            QCOMPARE(controller.proposalOf(id), std::optional<QString>("e1"));
        }
        QCOMPARE(controller.document(), saved);
        QCOMPARE(controller.plainText(), plain);
        QCOMPARE(controller.documentRevision(), 0);
        QCOMPARE(controller.undoCount(), 0);
        // The visible list of blocks changed, so the structure revision rises, while the document
        // revision stays at 0. An insertion without paragraphs raises neither.
        QCOMPARE(controller.structureRevision(), ids.isEmpty() ? 0 : 1);
        // Each event ends with the document revision at the time it was heard, here 0. The
        // structure is announced before the general change, and only once however many blocks came
        // in.
        QCOMPARE(log.events,
            ids.isEmpty() ? QStringList() : QStringList({ "structure(1)@0", "changed@0" }));
        QCOMPARE(controller.firstProposalBlockId(QStringLiteral("e1")),
            ids.isEmpty() ? std::nullopt : std::optional(ids.constFirst()));
    }

    void readingProposals()
    {
        MorvaneEditorController controller(chapter(QList<MorvaneBlock> {
            paragraph("a", "Текст"), proposal("p1", "Раз", "e2"), proposal("p2", "Два", "e2"),
            proposal("p3", "Три", "e1") }));
        // Each edit is listed once, in the order its first block appears in the chapter. So e2
        // comes before e1, and its two blocks give one entry.
        QCOMPARE(controller.proposalIds(), QStringList({ "e2", "e1" }));
        QCOMPARE(controller.proposalOf(QStringLiteral("p3")), std::optional<QString>("e1"));
        // An author's block and an unknown id give the same empty answer, so the caller cannot
        // tell them apart by it.
        QCOMPARE(controller.proposalOf(QStringLiteral("a")), std::nullopt);
        QCOMPARE(controller.proposalOf(QStringLiteral("zz")), std::nullopt);
        QCOMPARE(controller.firstProposalBlockId(QStringLiteral("e2")),
            std::optional<QString>("p1"));
        QCOMPARE(controller.firstProposalBlockId(QStringLiteral("e9")), std::nullopt);
    }

    // Accepting turns the blocks into text in one undoable step; undo shows the proposal
    // again, and withdrawing it then leaves the history alone.
    void acceptUndoRemove()
    {
        MorvaneEditorController controller(chapterOfTexts({ "Начало", "Конец" }));
        controller.insertProposal(
            QStringLiteral("b0"), QStringLiteral("Раз\n\nДва"), QStringLiteral("e1"));
        QVERIFY(controller.acceptProposal(QStringLiteral("e1")));
        QCOMPARE(blockTexts(controller.document().blocks()),
            QStringList({ "Начало", "Раз", "Два", "Конец" }));
        QCOMPARE(controller.proposalIds(), QStringList());
        QCOMPARE(controller.undoCount(), 1);
        // Accepting puts the caret at the start of the first accepted block, which is at index 1,
        // right after the author's first one.
        QCOMPARE(controller.selection(),
            MorvaneEditorSelection::caret(controller.blockAt(1).id(), 0));

        controller.undo();
        QCOMPARE(controller.proposalIds(), QStringList({ "e1" }));
        QCOMPARE(blockTexts(controller.document().blocks()), QStringList({ "Начало", "Конец" }));
        // Read after the undo, because undoing raises the revision too. Only the withdrawal that
        // follows must leave it alone.
        const qint64 revision = controller.documentRevision();

        QVERIFY(controller.removeProposal(QStringLiteral("e1")));
        QCOMPARE(blockTexts(controller.blocks()), QStringList({ "Начало", "Конец" }));
        QCOMPARE(controller.undoCount(), 0);
        // The undone acceptance is still in the redo list although its blocks are gone.
        // Withdrawing neither adds a step nor empties that list.
        QCOMPARE(controller.redoCount(), 1);
        QCOMPARE(controller.documentRevision(), revision);
        // With no block of e1 left, both calls report false.
        QVERIFY(!controller.removeProposal(QStringLiteral("e1")));
        QVERIFY(!controller.acceptProposal(QStringLiteral("e1")));
    }

    // Proposals coming and going outside the history do not upset the author's steps.
    void proposalsAroundUndoAndRedo()
    {
        MorvaneEditorController controller(chapterOfTexts({ "Один", "Два" }));
        // The step is recorded while b1 is at index 1. The proposal then pushes it to index 2 for
        // the undo, and its removal brings it back to 1 for the redo, so a step tied to an index
        // would change the wrong block.
        controller.replaceTextRange(QStringLiteral("b1"), 3, 3, QStringLiteral("!"));
        controller.insertProposal(
            QStringLiteral("b0"), QStringLiteral("Вставка"), QStringLiteral("e1"));
        controller.undo();
        QCOMPARE(blockTexts(controller.blocks()), QStringList({ "Один", "Вставка", "Два" }));
        controller.removeProposal(QStringLiteral("e1"));
        controller.redo();
        QCOMPARE(blockTexts(controller.blocks()), QStringList({ "Один", "Два!" }));
    }

    // A paragraph the author put between the blocks of one proposal is text and stays.
    void removeProposalKeepsTheAuthorsBlockBetween()
    {
        MorvaneEditorController controller(chapter(QList<MorvaneBlock> { paragraph("a", "Текст"),
            proposal("p1", "Раз", "e1"), paragraph("mine", "Моё"), proposal("p2", "Два", "e1"),
            paragraph("z", "Конец") }));
        const int structure = controller.structureRevision();
        QVERIFY(controller.removeProposal(QStringLiteral("e1")));
        QCOMPARE(blockIds(controller.blocks()), QStringList({ "a", "mine", "z" }));
        // Only a rise is asked for, not by how much, since the two proposal blocks are not
        // adjacent and this test leaves open how many removals that takes.
        QVERIFY(controller.structureRevision() > structure);
    }

    // A selection that began in a withdrawn proposal is cleared.
    void removeProposalClearsASelectionInIt()
    {
        MorvaneEditorController controller(chapterOfTexts({ "Текст" }));
        const QStringList ids = controller.insertProposal(
            std::nullopt, QStringLiteral("Предложение"), QStringLiteral("e1"));
        // The selection lies entirely in the block about to go. If it stayed, it would name an id
        // that is no longer in the chapter.
        controller.selectTextRange(ids.constFirst(), 0, 3);
        controller.removeProposal(QStringLiteral("e1"));
        QCOMPARE(controller.selection(), std::nullopt);
    }
};

MORVANE_TEST(TestEditorProposals)
#include "tst_editor_proposals.moc"
