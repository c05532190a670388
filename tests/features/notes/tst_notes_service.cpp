/*
 * Exercises the notes service together with the editor, the stored list and the file on disk. A
 * note made from a quote puts a mark on the chapter's text and an entry in the list, and the tests
 * compare the marks, the list and the file's bytes after creating, editing, deleting, undoing and
 * redoing. The sweep that brings marks and notes back into step is tested directly on a
 * controller. A shared fixture with a clock under the test's control makes the ids predictable.
 */
#include "features/editor/application/morvane_editor_controller.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/application/note_anchor_sweep.h"
#include "features/notes/application/notes_service.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// The wording matters: "Дождь шёл" stands in block a and "дождь шёл" in block b, so the case of a
// quote decides which block is marked. A new document is returned each time, which lets a test
// compare an edited text with the untouched one.
MorvaneDocument chapter()
{
    using T = MorvaneBlockType;
    return MorvaneDocument("ch", "Глава",
        { MorvaneBlock::plain("a", T::paragraph, "Дождь шёл всю ночь."),
            MorvaneBlock::plain("b", T::paragraph, "Утро было тихим, и дождь шёл дальше.") });
}

// Each stretch of text that carries a note mark, as "<note id>=<text>", block by block.
QStringList noteMarks(const MorvaneEditorController &controller)
{
    QStringList found;
    for (const MorvaneBlock &block : controller.blocks()) {
        for (const MorvaneTextRun &run : block.runs()) {
            for (const QString &mark : run.marks()) {
                // The prefix "note:" has five characters, so mid(5) leaves the bare id. Other
                // marks are passed over, and a run with two note marks yields two entries.
                if (mark.startsWith(u"note:"))
                    found.append(mark.mid(5) + u'=' + run.text());
            }
        }
    }
    return found;
}

// Works for QFuture<void> as well: for void the return is compiled out and the call just waits.
template <typename T> T settled(QFuture<T> future)
{
    settle(future);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The service is declared last and so destroyed first, before the list and controller it uses. Its
// callbacks capture this, so the fixture has to stay where it was built.
struct Workspace
{
    QTemporaryDir folder;
    std::unique_ptr<BookNotes> notes;
    // Resetting this pointer stands for no open chapter: the service's callback then returns null,
    // even though openChapter still has a value.
    std::unique_ptr<MorvaneEditorController> controller
        = std::make_unique<MorvaneEditorController>(chapter());
    std::optional<QString> openChapter = QStringLiteral("ch");
    // Microseconds since 1970. The clock gives this value first and one more at each later
    // reading, unless clockStands is set; then it repeats the same value.
    qint64 clock = 1741165620000000;
    bool clockStands = false;
    std::unique_ptr<WorkspaceNotesService> service;

    Workspace()
    {
        notes = std::make_unique<BookNotes>(WorkspaceNotesStore(folder.path()));
        settled(notes->load());
        service = std::make_unique<WorkspaceNotesService>(
            *notes, [this] { return controller.get(); }, [this] { return openChapter; },
            IdSources { [this] { return clockStands ? clock : clock++; }, {} });
    }
    // Gives "<missing>" when the file does not exist, so a test can tell no write at all from an
    // empty list written out.
    QByteArray file() const { return readFileBytes(folder.filePath("content/notes.json")); }
    // Folds the outcome into one string, either the new note's id or the name of the error, so a
    // refusal can be compared as table data. Any error other than anchorNotFound comes back as
    // "chapterUnavailable".
    QString createNote(const QString &quote, const QString &chapterId = "ch")
    {
        const NoteCreationResult result
            = settled(service->createNote(quote, chapterId, "Текст заметки"));
        if (const auto *failed = std::get_if<NoteCreationFailed>(&result))
            return failed->error() == NoteCreationError::anchorNotFound ? "anchorNotFound"
                                                                        : "chapterUnavailable";
        return std::get<NoteCreated>(result).note().id();
    }
};

} // namespace

class TestNotesService : public QObject
{
    Q_OBJECT

private slots:
    void anchoredNoteMarksTheTrimmedQuoteAndIsStored()
    {
        Workspace w;
        QSignalSpy changed(w.service.get(), &WorkspaceNotesService::changed);
        // The id is "note-" and the first reading of the clock. White space around the quote is
        // dropped before the search, and the match respects case: the marked text is the lower
        // case one from block b, though block a has the same words earlier with a capital.
        QCOMPARE(w.createNote("  дождь шёл\n"), QStringLiteral("note-1741165620000000"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(noteMarks(*w.controller), QStringList({ "note-1741165620000000=дождь шёл" }));
        const BookNote note = w.service->listNotes().constFirst();
        QCOMPARE(note.chapterId(), QString("ch"));
        QCOMPARE(note.snippet(), QStringLiteral("дождь шёл"));
        QCOMPARE(note.text(), QStringLiteral("Текст заметки"));
        QCOMPARE(w.file(), WorkspaceNotesStore::encode({ note }));
    }

    // The first two rows fail on the chapter although the quote is in the text; the last two fail
    // on the quote although the chapter is open. An id that matches is not enough without a
    // controller.
    void refusalsLeaveTextAndFileAlone_data()
    {
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("chapterId");
        QTest::addColumn<bool>("chapterOpen");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("another chapter") << "Дождь" << "ch-2" << true << "chapterUnavailable";
        QTest::newRow("no chapter open") << "Дождь" << "ch" << false << "chapterUnavailable";
        QTest::newRow("only white space") << " \n\t" << "ch" << true << "anchorNotFound";
        QTest::newRow("not in the text") << "Снег" << "ch" << true << "anchorNotFound";
    }
    void refusalsLeaveTextAndFileAlone()
    {
        QFETCH(QString, quote);
        QFETCH(QString, chapterId);
        QFETCH(bool, chapterOpen);
        QFETCH(QString, outcome);
        Workspace w;
        if (!chapterOpen)
            w.controller.reset();
        QCOMPARE(w.createNote(quote, chapterId), outcome);
        // One row has no controller left to compare. The expected document goes through a
        // controller too, so both sides are prepared in the same way.
        if (w.controller)
            QCOMPARE(w.controller->document(), MorvaneEditorController(chapter()).document());
        QVERIFY(w.service->listNotes().isEmpty());
        // Nothing was written, not even a file with an empty list.
        QCOMPARE(w.file(), QByteArray("<missing>"));
    }

    void personalNotesAndTextChanges()
    {
        Workspace w;
        const BookNote note = settled(w.service->createPersonalNote("  как есть "));
        QVERIFY(note.isPersonal());
        // Unlike a quote, the note's own text keeps its outer spaces.
        QCOMPARE(note.text(), QStringLiteral("  как есть "));
        QVERIFY(note.snippet().isEmpty());
        QCOMPARE(note.createdAt(), UtcTime::fromMicroseconds(1741165620000000));

        QVERIFY(settled(w.service->updateNoteText(note.id(), "Новый текст")));
        QCOMPARE(w.service->getNote(note.id())->text(), QStringLiteral("Новый текст"));
        QCOMPARE(w.file(), WorkspaceNotesStore::encode(w.service->listNotes()));

        // The spy starts here so that the earlier successful changes do not count.
        QSignalSpy changed(w.service.get(), &WorkspaceNotesService::changed);
        // The file is replaced by a value the store would not write for this list. If a refused
        // change saved anything, "{}" would be gone.
        QVERIFY(writeFileBytes(w.folder.filePath("content/notes.json"), "{}"));
        QVERIFY(!settled(w.service->updateNoteText("note-0", "Нет такой")));
        QVERIFY(!settled(w.service->deleteNote("note-0")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(w.file(), QByteArray("{}"));
    }

    // Notes made in one microsecond, or at a time a stored note already has, still differ.
    void idsNeverRepeat()
    {
        Workspace w;
        w.clockStands = true;
        // With the clock stuck at ...000 and ...001 already stored, the first note takes ...000,
        // the second steps over both to ...002, and newNoteId then gives ...003.
        settled(w.notes->add(BookNote("note-1741165620000001", std::nullopt, "", "", UtcTime())));
        const QString first = w.createNote("Дождь");
        const QString second = settled(w.service->createPersonalNote("вторая")).id();
        const QString third = w.service->newNoteId();
        QCOMPARE(QStringList({ first, second, third }),
            QStringList({ "note-1741165620000000", "note-1741165620000002",
                "note-1741165620000003" }));
    }

    // The mark goes with the note when its chapter is open; otherwise it stays in that
    // chapter's text until a sweep there.
    void deletingANote()
    {
        Workspace w;
        const QString id = w.createNote("Утро было тихим");
        QVERIFY(settled(w.service->deleteNote(id)));
        QVERIFY(noteMarks(*w.controller).isEmpty());
        QVERIFY(w.service->listNotes().isEmpty());
        // Deleting the last note writes an empty list; the file itself stays.
        QCOMPARE(w.file(), WorkspaceNotesStore::encode({}));

        const QString kept = w.createNote("Дождь шёл");
        // Just the open chapter's id changes. The controller still holds the old text, so a mark
        // removed by mistake would show in the next check.
        w.openChapter = QStringLiteral("ch-2");
        QVERIFY(settled(w.service->deleteNote(kept)));
        QCOMPARE(noteMarks(*w.controller), QStringList({ kept + "=Дождь шёл" }));
        QVERIFY(w.service->listNotes().isEmpty());
    }

    // Undoing the deletion in the text brings the note back with its mark, where it stood in
    // the list and in the file; redoing it takes both away again. Undoing a step of the author's
    // own text beside it touches no note.
    void undoingADeletionBringsTheNoteBack()
    {
        Workspace w;
        const QString first = w.createNote("Утро было тихим");
        const QString second = w.createNote("всю ночь");
        // The list keeps the order of creation, first then second, while noteMarks follows the
        // text, where second stands in block a before first in block b. The expected orders below
        // differ for that reason.
        const QList<BookNote> both = w.service->listNotes();
        const QByteArray written = w.file();
        MorvaneEditorController &c = *w.controller;
        QVERIFY(settled(w.service->deleteNote(first)));
        QCOMPARE(noteMarks(c), QStringList({ second + "=всю ночь" }));

        c.undo();
        QCOMPARE(noteMarks(c), QStringList({ second + "=всю ночь", first + "=Утро было тихим" }));
        QCOMPARE(w.service->listNotes(), both);
        // Undo runs through the editor and returns no future to wait on, so the file is polled
        // until the write has arrived.
        QTRY_COMPARE(w.file(), written);

        c.redo();
        QCOMPARE(noteMarks(c), QStringList({ second + "=всю ночь" }));
        QCOMPARE(w.service->listNotes(), QList<BookNote>({ both.at(1) }));
        QTRY_COMPARE(w.file(), WorkspaceNotesStore::encode({ both.at(1) }));

        // A step of the text undone and redone next to the deletion's leaves the notes alone.
        c.replaceText("a", "Дождь шёл всю ночь напролёт.", 27, 27);
        c.undo();
        c.redo();
        QCOMPARE(w.service->listNotes(), QList<BookNote>({ both.at(1) }));
        // The first undo takes back the typed text and the second takes back the deletion, so both
        // notes are listed again after the second.
        c.undo();
        c.undo();
        QCOMPARE(w.service->listNotes(), both);
    }

    // A mark without its note goes; a note that lost its mark gets it back at the first
    // occurrence of its snippet, wherever that is now; a note whose snippet is gone, or that
    // belongs to another chapter, stays unanchored.
    void sweepKeepsMarksInStepWithTheNotes()
    {
        Workspace w;
        MorvaneEditorController &c = *w.controller;
        // Anchors are added under the full "note:" name, while the sweep reports bare ids. This
        // one has no note in the list below and has to be removed.
        QVERIFY(c.addAnchorAtQuote("note:note-orphan", "всю ночь"));
        QVERIFY(c.addAnchorAtQuote("note:note-kept", "Утро"));
        // The quote of note-other does occur in this text, so it stays unmarked because of its
        // chapter. The quote of note-gone occurs nowhere, and the personal note has nothing to
        // look for.
        const QList<BookNote> notes = {
            BookNote("note-kept", QString("ch"), "", "Утро", UtcTime()),
            BookNote("note-moved", QString("ch"), "", "дождь шёл дальше", UtcTime()),
            BookNote("note-gone", QString("ch"), "", "Снег лёг", UtcTime()),
            BookNote("note-other", QString("ch-2"), "", "Дождь", UtcTime()),
            BookNote("note-personal", std::nullopt, "", "", UtcTime()),
        };
        const NoteAnchorSweep sweep = sweepNoteAnchors(c, "ch", notes);
        // The kept note appears in neither list: its mark was already in place and the sweep
        // leaves it alone.
        QCOMPARE(sweep.removed, QStringList({ "note-orphan" }));
        QCOMPARE(sweep.reanchored, QStringList({ "note-moved" }));
        QCOMPARE(noteMarks(c), QStringList({ "note-kept=Утро", "note-moved=дождь шёл дальше" }));

        // Retyped after its mark was lost: anchored again at the next sweep, once.
        c.removeAnchor("note:note-moved");
        const NoteAnchorSweep again = sweepNoteAnchors(c, "ch", notes);
        QCOMPARE(again.reanchored, QStringList({ "note-moved" }));
        // A further sweep with nothing changed must do nothing; otherwise the same note would be
        // anchored again each time.
        QVERIFY(sweepNoteAnchors(c, "ch", notes).reanchored.isEmpty());
    }
};

MORVANE_TEST(TestNotesService)
#include "tst_notes_service.moc"
