/*
 * Checks that reverting groups of edits leads from a newer chapter back to the older one. A test
 * builds both chapters, has ManuscriptEdits::between find the groups, opens an editor on a chapter
 * and applies groups through ManuscriptRevert, then looks at the resulting document, undo count or
 * caret. Several tests run against both the real controller and FakeEditor, which edits a block
 * list directly. The groups are computed once and stay fixed while the editor's document changes
 * under them, which is what the tests on later writing depend on.
 */
#include "core/model/document_editor_controller.h"
#include "core/model/morvane_block_keys.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/run_arithmetic.h"
#include "features/history/application/manuscript_revert.h"
#include "features/history/domain/manuscript_edits.h"
#include "support/model_printing.h"
#include "support/test_registry.h"

#include <QTest>

#include <memory>

using namespace morvane;

namespace {

// An editing engine over a plain block list: the least a revert needs, so that the revert is
// shown to depend on the engine interface alone.
class FakeEditor : public DocumentEditorController
{
public:
    // Starts from a copy of the chapter, so edits made here do not reach the test's own document.
    explicit FakeEditor(const MorvaneDocument &document)
        : m_document(document)
    {
    }

    MorvaneDocument document() const override { return m_document; }
    // Grows by one with each change to the block list; calls that change nothing leave it alone.
    qint64 documentRevision() const override { return m_revision; }
    // There is no caret or selection here, so selecting reports failure. A revert must still
    // succeed without it.
    bool selectTextRange(const QString &, int, int) override { return false; }
    void toggleBold() override { }
    void toggleItalics() override { }
    void toggleStrikethrough() override { }
    void toggleHeading() override { }
    void toggleBlockquote() override { }
    void toggleUnorderedList() override { }
    void toggleOrderedList() override { }
    void setTextAlignment(DocumentTextAlignment) override { }
    void requestFocus() override { }

    // An unknown id is ignored, and the two caret arguments have no use here. The new block is
    // built before put replaces the document, so the reference into the old list is no longer
    // needed by then.
    void replaceText(const QString &blockId, const QString &newText, int, int) override
    {
        const qsizetype index = m_document.indexOfBlock(blockId);
        if (index >= 0) {
            const MorvaneBlock &block = m_document.blocks().at(index);
            put(index, 1, { block.withRuns(RunArithmetic::afterTextEdit(block, newText)) });
        }
    }
    std::optional<QString> insertBlockCopyAfter(const std::optional<QString> &afterBlockId,
                                                 const MorvaneBlock &block) override
    {
        // No id means the start of the chapter, index 0. An unknown id also ends at 0, because
        // indexOfBlock gives -1, and the next check tells the two apart. After the block at index
        // 1 the copy goes to index 2.
        const qsizetype index = afterBlockId ? m_document.indexOfBlock(*afterBlockId) + 1 : 0;
        if (afterBlockId && index == 0)
            return std::nullopt;
        // The copy gets a fresh id, "fake-1" for the first, so tests cannot count on a removed
        // block returning under its old id.
        const QString id = QStringLiteral("fake-%1").arg(++m_ids);
        put(index, 0, { MorvaneBlock(id, block.type(), block.runs(), block.metadata()) });
        return id;
    }
    bool removeBlock(const QString &blockId) override
    {
        // An unknown id and the last remaining block are both refused, so removal cannot empty the
        // chapter. A revert that replaces the only block has to cope with this.
        const qsizetype index = m_document.indexOfBlock(blockId);
        if (index < 0 || m_document.blocks().size() == 1)
            return false;
        put(index, 1, {});
        return true;
    }
    void runAsOneUndoStep(const std::function<void()> &changes) override
    {
        // The call is counted and the changes run at once; no undo record is kept, so only the
        // number of calls can be checked.
        ++m_groups;
        changes();
    }

    int groups() const { return m_groups; }

private:
    // Replaces count blocks at index with the given ones. A count of 0 is a pure insertion and an
    // empty list a pure removal. The index must lie within the list, or at its end for an
    // insertion.
    void put(qsizetype index, qsizetype count, const QList<MorvaneBlock> &blocks)
    {
        // The work is done on a copy of the list, and the document is replaced in one go
        // afterwards.
        QList<MorvaneBlock> list = m_document.blocks();
        list.remove(index, count);
        for (qsizetype i = 0; i < blocks.size(); ++i)
            list.insert(index + i, blocks.at(i));
        m_document = m_document.withBlocks(list);
        ++m_revision;
    }

    MorvaneDocument m_document;
    // The last number given out; it is not reused after a removal, so new ids stay distinct within
    // one editor.
    int m_ids = 0;
    qint64 m_revision = 0;
    int m_groups = 0;
};

std::unique_ptr<DocumentEditorController> makeEditor(const QString &engine,
                                                     const MorvaneDocument &document)
{
    // Any name other than "fake" gives the real controller, including the "real" used in the
    // tables.
    if (engine == u"fake")
        return std::make_unique<FakeEditor>(document);
    return std::make_unique<MorvaneEditorController>(document);
}

// The parameter type lets the chapters below write metadata as nested braces that are read as a
// Json object.
MorvaneMetadata metadata(const Json &object)
{
    return MorvaneMetadata(object);
}

// A chapter with every kind of formatting a revert must bring back.
MorvaneDocument olderChapter()
{
    using T = MorvaneBlockType;
    // The ids here are what the scripts for newerChapter refer to, and some expected values rest
    // on the texts, such as the caret position at the end of p2. Neighbouring blocks differ in
    // type or formatting, so a block put back in the wrong place or without its formatting shows
    // up.
    return MorvaneDocument(
        "ch", "Глава",
        { MorvaneBlock("h", T::heading, { MorvaneTextRun("Глава первая") }),
          MorvaneBlock("p1", T::paragraph,
                       { MorvaneTextRun("Утро", { "bold" }), MorvaneTextRun(" было тихим.") },
                       metadata({ { "textAlign", "center" } })),
          MorvaneBlock("q", T::blockquote, { MorvaneTextRun("Цитата", { "italic", "color:#B3261E" }) },
                       metadata({ { "pageBreakBefore", true } })),
          MorvaneBlock("p2", T::paragraph, { MorvaneTextRun("Второй абзац, простой.") }),
          MorvaneBlock("l1", T::unorderedListItem, { MorvaneTextRun("пункт один") },
                       metadata({ { "indent", 1 } })),
          MorvaneBlock("l2", T::orderedListItem,
                       { MorvaneTextRun("пункт "), MorvaneTextRun("два", { "underline" }) }),
          MorvaneBlock("p3", T::paragraph, { MorvaneTextRun("Конец.") }) });
}

// The newer chapter written as the older block ids kept ("p2"), kept with a new text typed over
// the old one ("p2=Новый текст") and new paragraphs ("+x=Текст").
MorvaneDocument newerChapter(const QStringList &script)
{
    const MorvaneDocument older = olderChapter();
    QList<MorvaneBlock> blocks;
    // The steps give the order of the newer blocks, and an older id that is left out counts as
    // removed.
    for (const QString &step : script) {
        const qsizetype equals = step.indexOf(u'=');
        if (step.startsWith(u'+')) {
            // For "+x=Текст" the equals sign is at 2, so the id is the one character from 1 and
            // the text starts at 3.
            blocks.append(MorvaneBlock::plain(step.mid(1, equals - 1), MorvaneBlockType::paragraph,
                                              step.mid(equals + 1)));
            continue;
        }
        // Without an equals sign the index is -1, and left(-1) returns the whole step, so "p2" and
        // "p2=Новый текст" both find p2. The id must exist in the older chapter, since at() does
        // not accept -1.
        const MorvaneBlock &old = older.blocks().at(older.indexOfBlock(step.left(equals)));
        // Typed text goes through the same run arithmetic that FakeEditor uses, so the runs are
        // what an edit would leave rather than one plain run.
        blocks.append(equals < 0 ? old
                                 : old.withRuns(RunArithmetic::afterTextEdit(old, step.mid(equals + 1))));
    }
    return older.withBlocks(blocks);
}

// Blocks without their ids: a block put back gets a new one.
QList<MorvaneBlock> withoutIds(const QList<MorvaneBlock> &blocks)
{
    // Giving both sides an empty id leaves type, runs and metadata to be compared.
    QList<MorvaneBlock> result;
    for (const MorvaneBlock &block : blocks)
        result.append(MorvaneBlock(QString(), block.type(), block.runs(), block.metadata()));
    return result;
}

} // namespace

// Qt Test calls the private slots, and each _data slot fills the table for the test named before
// the suffix.
class TestManuscriptRevert : public QObject
{
    Q_OBJECT

private slots:
    void revertingEveryGroupGivesTheOlderChapter_data()
    {
        QTest::addColumn<QStringList>("newer");
        // h and p1 are gone with no survivor before them, so they have to return ahead of q, at
        // the very start.
        QTest::newRow("leading blocks removed") << QStringList({ "q", "p2", "l1", "l2", "p3" });
        QTest::newRow("first block replaced by a new one")
            << QStringList({ "+x=Пролог.", "p1", "q", "p2", "l1", "l2", "p3" });
        // The removed q hangs on p1 at 1 and the rewritten p2 is at 2, so both fall into one group
        // and are reverted together.
        QTest::newRow("middle removed, neighbour rewritten")
            << QStringList({ "h", "p1", "p2=Второй абзац, совсем иной.", "l1", "l2", "p3" });
        // p1 began with a bold word followed by plain text, so bringing back the text alone would
        // not be enough.
        QTest::newRow("formatted block rewritten by typing")
            << QStringList({ "h", "p1=Утро было ясным и тихим.", "q", "p2", "l1", "l2", "p3" });
        QTest::newRow("end removed, blocks added")
            << QStringList({ "h", "p1", "q", "+x=Новое.", "p2", "l1", "+y=Ещё.", "+z=И ещё." });
        // Blocks are missing on both sides of the only survivor: four return before l1 and two
        // after it, while l1 itself gets its older text back.
        QTest::newRow("only one block left, rewritten") << QStringList({ "l1=пункт первый" });
        QTest::newRow("everything different")
            << QStringList({ "+a=Один.", "p2=Другое.", "+b=Два.", "l2" });
    }
    void revertingEveryGroupGivesTheOlderChapter()
    {
        QFETCH(QStringList, newer);
        const MorvaneDocument older = olderChapter();
        const MorvaneDocument newerVersion = newerChapter(newer);
        const ManuscriptEditSet set = ManuscriptEdits::between(older, newerVersion);
        // Without this check an empty set would skip the loop below, and the test would exercise
        // no revert.
        QVERIFY(!set.groups().isEmpty());

        for (const QString engine : { "real", "fake" }) {
            // Each engine gets a new editor, so both start from the unreverted newer chapter.
            const auto editor = makeEditor(engine, newerVersion);
            // Last group first and first group first must both work; alternate.
            QList<ManuscriptEditGroup> groups = set.groups();
            if (engine == u"fake")
                std::reverse(groups.begin(), groups.end());
            for (const ManuscriptEditGroup &group : groups) {
                // Reverting one group must not make the next look superseded, even though blocks
                // have been added, removed or shifted since the comparison.
                QVERIFY(!ManuscriptRevert::isSuperseded(*editor, group));
                QVERIFY(ManuscriptRevert::apply(*editor, group));
            }
            // The ids are left out because blocks put back carry new ones.
            QCOMPARE(withoutIds(editor->document().blocks()), withoutIds(older.blocks()));
        }
    }

    // Each revert is one undo step, and one undo brings the newer chapter back exactly.
    void oneUndoUndoesOneRevert()
    {
        const MorvaneDocument older = olderChapter();
        const MorvaneDocument newer = newerChapter(
            { "+x=Пролог.", "p1=Утро было ясным.", "p2", "+y=Вставка.", "l1", "p3" });
        const ManuscriptEditSet set = ManuscriptEdits::between(older, newer);
        // The first group covers orders 0 and 1 (h removed, x added, p1 rewritten, q removed), the
        // second 3 and 4 (y added, l2 removed). The unchanged p2 at 2 keeps them apart.
        QCOMPARE(set.groups().size(), 2);
        for (const ManuscriptEditGroup &group : set.groups()) {
            // A new controller for each group makes the expected undo count 1 both times.
            MorvaneEditorController controller(newer);
            QVERIFY(ManuscriptRevert::apply(controller, group));
            QCOMPARE(controller.undoCount(), 1);
            controller.undo();
            // Here the ids are compared too: undo must restore the same blocks, not equal copies
            // of them.
            QCOMPARE(controller.document(), newer);
            controller.redo();
            // Redo has to bring the revert back; if it did nothing, the document would still equal
            // the newer chapter.
            QVERIFY(controller.document() != newer);
        }
        FakeEditor fake(newer);
        // This group needs several block changes, yet they must arrive in a single
        // runAsOneUndoStep call.
        ManuscriptRevert::apply(fake, set.groups().constFirst());
        QCOMPARE(fake.groups(), 1);
    }

    // A removed block comes back with its formatting but without the anchors of notes and
    // proposals, whose records may be gone.
    void putsRemovedBlocksBackWithoutAnchors()
    {
        // The first two runs differ only in their anchors, "note:17" and "edit:5". Once these are
        // dropped both are plain bold and are expected back as one run, "Слово и ".
        const MorvaneBlock anchored("n", MorvaneBlockType::blockquote,
                                    { MorvaneTextRun("Слово", { "bold", "note:17" }),
                                      MorvaneTextRun(" и ", { "bold", "edit:5" }),
                                      MorvaneTextRun("дело") },
                                    metadata({ { "textAlign", "right" } }));
        const MorvaneDocument older("ch", "Глава",
                                    { MorvaneBlock::plain("a", MorvaneBlockType::paragraph, "Раз"),
                                      anchored });
        const MorvaneDocument newer = older.withBlocks({ older.blocks().constFirst() });
        const ManuscriptEditSet set = ManuscriptEdits::between(older, newer);
        MorvaneEditorController controller(newer);
        QVERIFY(ManuscriptRevert::apply(controller, set.groups().constFirst()));
        // The block was anchored after a, so it returns at index 1.
        const MorvaneBlock &back = controller.blocks().at(1);
        QCOMPARE(back.type(), MorvaneBlockType::blockquote);
        QCOMPARE(back.runs(), QList<MorvaneTextRun>({ MorvaneTextRun("Слово и ", { "bold" }),
                                                       MorvaneTextRun("дело") }));
        QCOMPARE(back.metadata(), anchored.metadata());
        QVERIFY(back.id() != anchored.id());
    }

    // What the author did since the comparison decides whether a group may still be reverted,
    // on either engine.
    void knowsWhenLaterWritingWouldBeLost_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("newer");
        QTest::addColumn<QString>("blockId");
        QTest::addColumn<QString>("since"); // "keep", "gone" or a new text
        QTest::addColumn<bool>("superseded");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<QStringList>("textsAfter");
        // In each script one group arises around p2: its text is changed, x is added after it, or
        // it is missing. In the last case q, the survivor before it, becomes the anchor, so those
        // rows touch q.
        const QStringList rewritten { "h", "p1", "q", "p2=Иной абзац.", "l1", "l2", "p3" };
        const QStringList added { "h", "p1", "q", "p2", "+x=Новый.", "l1", "l2", "p3" };
        const QStringList removed { "h", "p1", "q", "l1", "l2", "p3" };
        for (const QString engine : { "real", "fake" }) {
            // Returns a pointer because a deduced return type would drop the reference and try to
            // copy the row. The engine fills the first column here, and the caller streams the
            // rest.
            const auto row = [&](const char *name) {
                return &(QTest::newRow(qPrintable(engine + ": " + name)) << engine);
            };
            *row("rewritten, untouched") << rewritten << "p2" << "keep" << false << true
                                         << QStringList({ "Второй абзац, простой." });
            *row("rewritten, typed over since") << rewritten << "p2" << "Иной абзац!" << true
                                                << true
                                                << QStringList({ "Второй абзац, простой." });
            *row("rewritten, gone since") << rewritten << "p2" << "gone" << true << false
                                          << QStringList();
            *row("added, untouched") << added << "x" << "keep" << false << true << QStringList();
            *row("added, typed over since") << added << "x" << "Новый, другой." << true << false
                                            << QStringList({ "Новый, другой." });
            *row("added, gone since") << added << "x" << "gone" << false << false
                                      << QStringList();
            *row("removed, neighbour typed over") << removed << "q" << "Цитата!" << false << true
                                                  << QStringList({ "Цитата!",
                                                                   "Второй абзац, простой." });
            *row("removed, neighbour gone") << removed << "q" << "gone" << false << true
                                            << QStringList({ "Второй абзац, простой." });
        }
    }
    void knowsWhenLaterWritingWouldBeLost()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, newer);
        QFETCH(QString, blockId);
        QFETCH(QString, since);
        QFETCH(bool, superseded);
        QFETCH(bool, applies);
        QFETCH(QStringList, textsAfter);
        const MorvaneDocument newerVersion = newerChapter(newer);
        const ManuscriptEditSet set = ManuscriptEdits::between(olderChapter(), newerVersion);
        QCOMPARE(set.groups().size(), 1);
        const ManuscriptEditGroup &group = set.groups().constFirst();

        const auto editor = makeEditor(engine, newerVersion);
        // The author's later change goes through the engine interface, so the same steps work on
        // both engines.
        if (since == u"gone")
            QVERIFY(editor->removeBlock(blockId));
        else if (since != u"keep")
            editor->replaceText(blockId, since, 0, 0);
        // Asked before the revert, which changes the document it looks at. The two answers are
        // separate: a rewritten block typed over since is superseded and still gets its older text
        // back, while an added block typed over since is superseded and stays.
        QCOMPARE(ManuscriptRevert::isSuperseded(*editor, group), superseded);
        QCOMPARE(ManuscriptRevert::apply(*editor, group), applies);

        // The texts around the group's place: the block itself (when there) and its neighbours.
        const MorvaneDocument after = editor->document();
        QStringList texts;
        for (const MorvaneBlock &block : after.blocks()) {
            // Keeps the touched block and whatever has no exact equal in the older chapter. A
            // block put back is listed although its text is old, because its new id makes it
            // unequal.
            if (block.id() == blockId || !olderChapter().blocks().contains(block))
                texts.append(block.text());
        }
        QCOMPARE(texts, textsAfter);
    }

    // Nothing to do is reported as such, and a block already holding the older text only gets
    // the caret.
    void reportsWhetherAnythingChanged()
    {
        const MorvaneDocument single("ch", "Глава",
                                     { MorvaneBlock::plain("x", MorvaneBlockType::paragraph, "Раз") });
        const ManuscriptEditSet added = ManuscriptEdits::between(std::nullopt, single);
        MorvaneEditorController lonely(single);
        // Reverting the addition would leave the chapter without blocks, so the revert reports
        // false and leaves neither a change nor an undo step.
        QVERIFY(!ManuscriptRevert::apply(lonely, added.groups().constFirst()));
        QCOMPARE(lonely.document(), single);
        QCOMPARE(lonely.undoCount(), 0);

        const MorvaneDocument newer = newerChapter({ "h", "p1", "q", "p2=Иной.", "l1", "l2", "p3" });
        // The group is copied, because the set it comes from is a temporary that ends with this
        // statement.
        const ManuscriptEditGroup rewritten
            = ManuscriptEdits::between(olderChapter(), newer).groups().constFirst();
        // The editor opens on the older chapter, so p2 already holds the text the revert would
        // write.
        MorvaneEditorController controller(olderChapter());
        QVERIFY(ManuscriptRevert::apply(controller, rewritten));
        QCOMPARE(controller.document(), olderChapter());
        // The caret goes to the end of p2: "Второй абзац, простой." has 6 + 1 + 6 + 1 + 8 = 22
        // units.
        QCOMPARE(*controller.selection(), MorvaneEditorSelection::caret("p2", 22));
    }
};

MORVANE_TEST(TestManuscriptRevert)

#include "tst_manuscript_revert.moc"
