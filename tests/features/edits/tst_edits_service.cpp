/*
 * Runs WorkspaceEditsService against a real chapter controller and a real proposals file in a
 * temporary folder. A proposal is first recorded in the file and then applied to the text, after
 * which its record is removed; if the text or the controller changes in between, it is refused and
 * withdrawn. The tests compare block texts, leftover marks, the pending list and the file after
 * each step. Records already in the file go another way: they are synced into the chapter and wait
 * for an accept or a reject.
 */
#include "core/model/morvane_block_keys.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edits_service.h"
#include "features/edits/application/sync_edit_proposals.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// The quotes used below depend on these texts: "Дождь шёл" occurs twice in block a, "тихим" once
// in block b, and the label is the only block that isn't a paragraph. Each call builds a new
// document, so it also serves as the untouched chapter to compare with.
MorvaneDocument serviceChapter()
{
    using T = MorvaneBlockType;
    return MorvaneDocument("ch", "Глава",
                           { MorvaneBlock::plain("label", T::chapterLabel, "Глава первая"),
                             MorvaneBlock::plain("a", T::paragraph, "Дождь шёл. Дождь шёл долго."),
                             MorvaneBlock::plain("b", T::paragraph, "Утро было тихим.") });
}

// Each block's text; a proposal block as "<edit id>:<text>".
QStringList shownBlocks(const MorvaneEditorController &controller)
{
    QStringList texts;
    for (const MorvaneBlock &block : controller.blocks()) {
        // An ordinary block has no proposal id, so its text is listed without a prefix.
        const QString editId = MorvaneBlockKeys::proposalEditId(block);
        texts.append(editId.isEmpty() ? block.text() : editId + u':' + block.text());
    }
    return texts;
}

// Marks sit on text runs and don't change a block's text, so shownBlocks can't reveal a mark left
// behind; this check goes with it.
bool hasEditMark(const MorvaneEditorController &controller)
{
    for (const MorvaneBlock &block : controller.blocks()) {
        for (const MorvaneTextRun &run : block.runs()) {
            for (const QString &mark : run.marks()) {
                if (mark.startsWith(u"edit:"))
                    return true;
            }
        }
    }
    return false;
}

// Turns either result into one word for the data tables, keeping a proposal that landed at the
// chapter's end apart from one that found its place.
QString outcome(const EditProposalResult &result)
{
    if (const auto *proposed = std::get_if<EditProposed>(&result))
        return proposed->anchorFallback() ? "proposed, at the end" : "proposed";
    switch (std::get<EditProposalFailed>(result).error()) {
    case EditProposalError::anchorNotFound:
        return "anchorNotFound";
    case EditProposalError::chapterUnavailable:
        return "chapterUnavailable";
    case EditProposalError::emptyContent:
        return "emptyContent";
    // Leaves the switch for the final return, so an error value added without its own case would
    // be reported as "useAppend" too.
    case EditProposalError::useAppend:
        break;
    }
    return "useAppend";
}

// For calls expected to succeed: result() rethrows a stored exception, so the failed write further
// down uses settle and failureMessage instead.
template<typename T>
T settled(QFuture<T> future)
{
    settle(future);
    // QFuture<void> has no result(), so this branch must not be compiled for it.
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A working folder with its proposals file, the open chapter's controller and the service.
struct Workspace
{
    // Members are destroyed in reverse order: the service goes before the controller and the list
    // it works with, and the folder goes last. Keep this order when adding members.
    QTemporaryDir folder;
    std::unique_ptr<BookEdits> edits;
    std::unique_ptr<MorvaneEditorController> controller
        = std::make_unique<MorvaneEditorController>(serviceChapter());
    // The service asks for this through a callback, so a test can close the chapter by resetting
    // it after the service is built.
    std::optional<QString> openChapter = QStringLiteral("ch");
    std::unique_ptr<WorkspaceEditsService> service;
    // Source of proposal ids: the first one becomes "edit-1765620000000000". Each reading adds
    // one, so later ids differ.
    qint64 clock = 1765620000000000;

    explicit Workspace(const QByteArray &storedEdits = {})
    {
        // The file has to exist before the load below reads it; without stored bytes the workspace
        // starts with no file.
        if (!storedEdits.isEmpty())
            writeFileBytes(folder.filePath("content/edits.json"), storedEdits);
        edits = std::make_unique<BookEdits>(WorkspaceEditsStore(folder.path()));
        // Waits for the load, because changes are not written before it and tests read the pending
        // list right after construction.
        settled(edits->load());
        // The callbacks capture this, so a Workspace must stay where it was built. They also fetch
        // the controller anew on each call, which lets a test swap it halfway.
        service = std::make_unique<WorkspaceEditsService>(
            *edits, [this] { return controller.get(); }, [this] { return openChapter; },
            IdSources { [this] { return clock++; }, {} });
    }
    QByteArray file() const { return readFileBytes(folder.filePath("content/edits.json")); }
};

} // namespace

class TestEditsService : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds one proposal against serviceChapter() and the text that all blocks must show
    // afterwards; refused rows expect the chapter unchanged.
    void proposesEdits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("texts");
        const QStringList unchanged = { "Глава первая", "Дождь шёл. Дождь шёл долго.",
                                        "Утро было тихим." };
        const int insert = int(BookEditKind::insert);
        const int replace = int(BookEditKind::replace);
        const int remove = int(BookEditKind::delete_);
        // Occurrences count from 0, so 1 picks the second "Дождь шёл" and leaves the first alone;
        // 2 in the next row finds nothing.
        QTest::newRow("the second of two matches")
            << replace << "Дождь шёл" << "Снег падал" << 1 << "proposed"
            << QStringList({ "Глава первая", "Дождь шёл. Снег падал долго.", "Утро было тихим." });
        QTest::newRow("a third match that is not there")
            << replace << "Дождь шёл" << "Снег" << 2 << "anchorNotFound" << unchanged;
        // Block b begins with "Утро" and no space, so the quote would match only if it were
        // trimmed.
        QTest::newRow("the quote is not trimmed")
            << replace << " Утро" << "Вечер" << 0 << "anchorNotFound" << unchanged;
        QTest::newRow("an empty quote") << replace << "" << "Вечер" << 0 << "anchorNotFound"
                                        << unchanged;
        // Taking out " долго" leaves the full stop in place, and the replacement that was passed
        // in is dropped from the record as well.
        QTest::newRow("a delete keeps no replacement")
            << remove << " долго" << "игнорируется" << 0 << "proposed"
            << QStringList({ "Глава первая", "Дождь шёл. Дождь шёл.", "Утро было тихим." });
        // The line between the two breaks holds only a space and still counts as blank.
        QTest::newRow("an insert across a blank line is new prose")
            << insert << "тихим." << " Ветер стих.\n \nНаступил день." << 0 << "useAppend"
            << unchanged;
        // A single break stays inside the block's text and doesn't start a new block.
        QTest::newRow("an insert across one line break is not")
            << insert << "тихим." << " Ветер стих.\nНаступил день." << 0 << "proposed"
            << QStringList({ "Глава первая", "Дождь шёл. Дождь шёл долго.",
                             "Утро было тихим. Ветер стих.\nНаступил день." });
        // The label "Глава первая" has 12 characters and the insert 26, so it is refused.
        QTest::newRow("an insert in a label longer than the label")
            << insert << "первая" << ", в которой всё начинается" << 0 << "useAppend"
            << unchanged;
        // The same 26 characters are also longer than this 16-character paragraph, yet they are
        // accepted: the length limit concerns the label.
        QTest::newRow("the same insert in a paragraph")
            << insert << "тихим" << ", в которой всё начинается" << 0 << "proposed"
            << QStringList({ "Глава первая", "Дождь шёл. Дождь шёл долго.",
                             "Утро было тихим, в которой всё начинается." });
        // Four characters against the label's 12, so the insert goes in.
        QTest::newRow("an insert in a label no longer than the label")
            << insert << "первая" << " (I)" << 0 << "proposed"
            << QStringList({ "Глава первая (I)", "Дождь шёл. Дождь шёл долго.",
                             "Утро было тихим." });
    }
    // Every proposal is applied at once or refused, and none is left pending or marked.
    void proposesEdits()
    {
        QFETCH(int, kind);
        QFETCH(QString, quote);
        QFETCH(QString, replacement);
        QFETCH(int, occurrence);
        QFETCH(QString, outcome);
        QFETCH(QStringList, texts);
        Workspace workspace;
        const EditProposalResult result = settled(workspace.service->proposeEdit(
            "ch", BookEditKind(kind), quote, replacement, "причина", occurrence));
        // The fetched variable hides the helper of the same name, hence the leading colons.
        QCOMPARE(::outcome(result), outcome);
        QCOMPARE(shownBlocks(*workspace.controller), texts);
        QVERIFY(!hasEditMark(*workspace.controller));
        QVERIFY(workspace.service->listEdits().isEmpty());
        if (const auto *proposed = std::get_if<EditProposed>(&result)) {
            const BookEdit &edit = proposed->edit();
            // Holds only because the id takes the first reading of the workspace's clock.
            QCOMPARE(edit.id(), QStringLiteral("edit-1765620000000000"));
            QCOMPARE(edit.snippet(), quote);
            QCOMPARE(edit.replacement(),
                     edit.kind() == BookEditKind::delete_ ? QString() : replacement);
            // The record was written before the change was applied; by now it has to be out of the
            // file again.
            QVERIFY(!workspace.file().contains(edit.id().toUtf8()));
        }
        // One undo takes the whole proposal back, and never leaves its mark behind.
        workspace.controller->undo();
        // Refused rows run this too: there the undo has nothing to take back and must leave the
        // chapter as it was.
        QCOMPARE(shownBlocks(*workspace.controller), shownBlocks(MorvaneEditorController(serviceChapter())));
        QVERIFY(!hasEditMark(*workspace.controller));
    }

    void refusesWithoutTheChapter()
    {
        Workspace workspace;
        // "Утро" does occur in the open chapter, so the refusal comes from the chapter id and not
        // from the quote.
        QCOMPARE(outcome(settled(workspace.service->proposeEdit(
                     "other", BookEditKind::replace, "Утро", "Вечер", "", 0))),
                 QStringLiteral("chapterUnavailable"));
        // The controller is still there, but with no chapter open the service must not use it.
        workspace.openChapter.reset();
        QCOMPARE(outcome(settled(workspace.service->proposeAppend("ch", std::nullopt, "Текст", ""))),
                 QStringLiteral("chapterUnavailable"));
        QCOMPARE(shownBlocks(*workspace.controller), shownBlocks(MorvaneEditorController(serviceChapter())));
    }

    void proposesParagraphs_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("texts");
        // The blank line splits the content into two blocks, and the spaces around the second
        // paragraph are trimmed.
        QTest::newRow("after a block")
            << "a" << "Первый абзац.\n\n  Второй абзац.  " << "proposed"
            << QStringList({ "Глава первая", "Дождь шёл. Дождь шёл долго.", "Первый абзац.",
                             "Второй абзац.", "Утро было тихим." });
        // An unknown anchor doesn't refuse the proposal: the paragraph goes to the end and the
        // result says so.
        QTest::newRow("after a block the chapter lacks") << "нет" << "Абзац." << "proposed, at the end"
                                                         << QStringList({ "Глава первая",
                                                                          "Дождь шёл. Дождь шёл долго.",
                                                                          "Утро было тихим.",
                                                                          "Абзац." });
        QTest::newRow("only breaks and blanks") << "a" << "\n \n\t\n" << "emptyContent"
                                                << QStringList({ "Глава первая",
                                                                 "Дождь шёл. Дождь шёл долго.",
                                                                 "Утро было тихим." });
    }
    void proposesParagraphs()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, content);
        QFETCH(QString, outcome);
        QFETCH(QStringList, texts);
        Workspace workspace;
        const EditProposalResult result
            = settled(workspace.service->proposeAppend("ch", anchor, content, ""));
        QCOMPARE(::outcome(result), outcome);
        QCOMPARE(shownBlocks(*workspace.controller), texts);
        QVERIFY(workspace.service->listEdits().isEmpty());
        if (const auto *proposed = std::get_if<EditProposed>(&result)) {
            // The record keeps the content as it was passed in, although the blocks made from it
            // are split and trimmed.
            QCOMPARE(proposed->edit().replacement(), content);
            // After a fallback the record names no anchor, so it never points to a block the
            // chapter lacks.
            QCOMPARE(proposed->edit().anchorBlockId(),
                     proposed->anchorFallback() ? std::nullopt : std::optional(anchor));
            const std::optional<AppliedEditPlace> place
                = workspace.service->appliedEdit(proposed->edit().id());
            QVERIFY(place);
            // Every block id remembered for the applied text has to be found in the chapter.
            for (const QString &blockId : place->blockIds)
                QVERIFY(workspace.controller->indexOfBlock(blockId) >= 0);
        }
    }

    // An applied change can still be shown in the text after its record is gone.
    void keepsWhereAnAppliedEditStands()
    {
        Workspace workspace;
        const auto result = settled(workspace.service->proposeEdit(
            "ch", BookEditKind::replace, "тихим", "ясным и звонким", "", 0));
        const QString id = std::get<EditProposed>(result).edit().id();
        // The pending record is gone once the change is applied; only the remembered place still
        // answers for this id.
        QVERIFY(!workspace.service->getEdit(id));
        const AppliedEditPlace place = *workspace.service->appliedEdit(id);
        QCOMPARE(place.chapterId, QStringLiteral("ch"));
        QCOMPARE(place.blockIds, QStringList({ "b" }));
        // Block b has index 2, after the label and block a. Offsets count within the new text and
        // exclude the end: "Утро было " takes 10 characters and the replacement 15, so the range
        // is 10 to 25.
        QCOMPARE(workspace.controller->blockAt(2).text().mid(place.start, place.end - place.start),
                 QStringLiteral("ясным и звонким"));
        QCOMPARE(workspace.service->appliedEdit("edit-0"), std::nullopt);
    }

    // The chapter changes, or is left, while the record is being written: the proposal is
    // refused and nothing of it stays.
    void refusesWhatCanNoLongerBeApplied()
    {
        {
            Workspace workspace;
            // The record is still on its way when the text changes, however fast the disk.
            ProjectWriteQueue &writes = ProjectWriteQueue::of(workspace.folder.path());
            // Blocks writes for this folder, so the proposal is stuck between being recorded and
            // being applied while the text is replaced below.
            writes.hold();
            QFuture<EditProposalResult> pending = workspace.service->proposeEdit(
                "ch", BookEditKind::replace, "тихим", "ясным", "", 0);
            // The quote "тихим" was there when the proposal was made and is gone now, so it has to
            // be looked for again before applying.
            workspace.controller->replaceText("b", "Совсем другое утро.", 0, 0);
            // Without this the record is never written and the proposal can't finish.
            writes.release();
            QCOMPARE(outcome(settled(pending)), QStringLiteral("anchorNotFound"));
            QCOMPARE(workspace.controller->blockAt(2).text(), QStringLiteral("Совсем другое утро."));
            QVERIFY(!hasEditMark(*workspace.controller));
            // The record is withdrawn from the list in memory and, as checked next, from the file
            // too.
            QVERIFY(workspace.service->listEdits().isEmpty());
            QVERIFY(!workspace.file().contains("edit-"));
        }
        {
            Workspace workspace;
            QFuture<EditProposalResult> pending
                = workspace.service->proposeAppend("ch", QStringLiteral("a"), "Абзац.", "");
            // Swaps the controller before the event loop runs again. The old one is kept alive so
            // that both can be checked for stray text.
            const std::unique_ptr<MorvaneEditorController> left = std::move(workspace.controller);
            workspace.controller = std::make_unique<MorvaneEditorController>(serviceChapter());
            // The chapter id is still "ch", but the controller is another object, and that alone
            // counts as the chapter having been left.
            QCOMPARE(outcome(settled(pending)), QStringLiteral("chapterUnavailable"));
            QCOMPARE(shownBlocks(*left), shownBlocks(*workspace.controller));
            QVERIFY(workspace.service->listEdits().isEmpty());
        }
    }

    // A proposal that could not be stored leaves no mark in the text and fails with the reason.
    void aFailedWriteLeavesNoMark()
    {
        Workspace workspace;
        const QString content = workspace.folder.filePath("content");
        QDir(content).removeRecursively();
        // A plain file now takes the folder's name, so edits.json can't be created under it and
        // the write has to fail.
        QVERIFY(writeFileBytes(content, "not a folder"));
        QFuture<EditProposalResult> pending = workspace.service->proposeEdit(
            "ch", BookEditKind::replace, "тихим", "ясным", "", 0);
        // Only waits; reading the result here would rethrow the failure.
        settle(pending);
        QVERIFY(!failureMessage(pending).isEmpty());
        QCOMPARE(shownBlocks(*workspace.controller), shownBlocks(MorvaneEditorController(serviceChapter())));
        QVERIFY(!hasEditMark(*workspace.controller));
    }

    // Proposals left pending in the file (from before) are accepted or withdrawn by the author;
    // an append comes back into the chapter exactly once however often it is synced.
    void decidesOnPendingProposals()
    {
        const QByteArray stored = R"({"schemaVersion": 1, "edits": [
            {"id": "edit-1", "chapterId": "ch", "kind": "replace", "snippet": "тихим",
             "replacement": "ясным", "reason": "", "createdAt": "2026-12-13T10:00:00.000Z"},
            {"id": "edit-2", "chapterId": "ch", "kind": "append", "snippet": "",
             "replacement": "Новый абзац.", "reason": "", "createdAt": "2026-12-13T10:00:00.000Z",
             "anchorBlockId": "a"},
            {"id": "edit-3", "chapterId": "other", "kind": "delete", "snippet": "x",
             "replacement": "", "reason": "", "createdAt": "2026-12-13T10:00:00.000Z"}]})";
        // The stored records cover a replace, an append after block a, and a delete in a chapter
        // that isn't open.
        Workspace workspace(stored);
        QCOMPARE(workspace.service->listEdits().size(), 3);
        // A newly built chapter has no marks, so the replace gets its mark by hand; rejecting it
        // later then has something to clear.
        workspace.controller->addAnchorAtQuote("edit:edit-1", "тихим", 0, false);
        syncEditProposals("ch", *workspace.controller, workspace.service->listEdits());
        // The second sync must recognise the proposal block that is already there instead of
        // adding it again.
        syncEditProposals("ch", *workspace.controller, workspace.service->listEdits());
        QCOMPARE(shownBlocks(*workspace.controller),
                 QStringList({ "Глава первая", "Дождь шёл. Дождь шёл долго.",
                               "edit-2:Новый абзац.", "Утро было тихим." }));

        QVERIFY(settled(workspace.service->rejectEdit("edit-1")));
        QVERIFY(!hasEditMark(*workspace.controller));
        // Rejecting clears the mark and keeps the old wording. Block b is at index 3 here because
        // the proposal block stands before it.
        QCOMPARE(workspace.controller->blockAt(3).text(), QStringLiteral("Утро было тихим."));
        QVERIFY(settled(workspace.service->acceptEdit("edit-2")));
        // Accepting turns the proposal block into an ordinary one in the same place, so its id
        // prefix disappears.
        QCOMPARE(shownBlocks(*workspace.controller).at(2), QStringLiteral("Новый абзац."));
        // Accepting needs the proposal's own chapter to be open. The refusal returns false and
        // keeps the record, which the count of 1 below confirms; an unknown id also returns false.
        QVERIFY(!settled(workspace.service->acceptEdit("edit-3")));
        QVERIFY(!settled(workspace.service->acceptEdit("edit-9")));
        QVERIFY(!settled(workspace.service->rejectEdit("edit-9")));
        QCOMPARE(workspace.service->listEdits().size(), 1);
        // Rejecting works without the chapter being open, since only the record has to go.
        QVERIFY(settled(workspace.service->rejectEdit("edit-3")));
        QVERIFY(workspace.service->listEdits().isEmpty());
        // With everything decided, no record may be left in the file either.
        QVERIFY(!workspace.file().contains("edit-"));
    }
};

MORVANE_TEST(TestEditsService)

#include "tst_edits_service.moc"
