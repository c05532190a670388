/*
 * Drives ProjectAutosave with a hand-moved clock, so quiet periods and save outcomes are decided
 * by the test and not by real time or disk. An edit in FakeEditor raises changed(), the autosave
 * sets an alarm on the clock, advancing the clock makes it due, and the writer from FakeWrites
 * records the chapter and hands back a future that the test ends itself. Effects of typing,
 * saveNow() and advance() are checked at once, while the end of a write is awaited with QTRY_
 * macros, which run the event loop. Fakes are declared before the autosave in each test, so they
 * outlive the references it was given.
 */
#include "core/base/delivered_to.h"
#include "core/model/morvane_document.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "core/base/alarm_clock.h"
#include "features/project/application/document_editor_chapter.h"
#include "features/project/application/edited_chapter.h"
#include "features/project/application/project_autosave.h"
#include "features/project/domain/project_save_exception.h"
#include "support/manual_alarm_clock.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace morvane;
using namespace std::chrono_literals;

// SaveStatus passes through QVariant here: as a test data column and as the argument that
// QSignalSpy records from statusChanged.
Q_DECLARE_METATYPE(SaveStatus)

namespace {

// The ids, title and block type are fixed, so two chapters built here differ only in their text.
// Comparing a written document with chapter(text) therefore checks which text was saved.
MorvaneDocument chapter(const QString &text)
{
    return MorvaneDocument(QStringLiteral("chapter-a"), QStringLiteral("Глава"),
                           {MorvaneBlock::plain(QStringLiteral("b1"), MorvaneBlockType::paragraph,
                                                text)});
}

// Both type() and moveCursor() emit changed(), but only type() raises the revision. The signal
// alone does not tell an edit from a cursor move; the revision does.
class FakeEditor : public QObject, public EditedChapter
{
    Q_OBJECT

public:
    // Public so that a test can swap the chapter without a signal or a new revision, as if it had
    // just been loaded.
    MorvaneDocument document = chapter(QStringLiteral("Начало"));

    qint64 revisionCount = 0;
    // Counts every handover of the chapter, so a test can prove that typing takes none. It is
    // mutable because currentDocument() is const.
    mutable int documentReads = 0;

    MorvaneDocument currentDocument() const override
    {
        ++documentReads;
        return document;
    }
    qint64 revision() const override { return revisionCount; }
    // With context as the receiver, Qt drops the connection when context is destroyed, so the
    // listener is not called for an owner that is gone.
    QMetaObject::Connection onChanged(QObject *context, std::function<void()> listener) override
    {
        return connect(this, &FakeEditor::changed, context, std::move(listener));
    }

    // The text and the revision change before the signal: a directly connected listener runs
    // inside emit and would otherwise still see the old state.
    void type(const QString &text)
    {
        document = chapter(text);
        ++revisionCount;
        emit changed();
    }
    void moveCursor() { emit changed(); }

signals:
    void changed();
};

// Records every chapter write; each stays running until the test ends it.
struct FakeWrites
{
    // Keeps all chapters in the order written, while the list of running promises loses an entry
    // with each take(). After the first finished write the indexes of the two lists no longer
    // match.
    QList<MorvaneDocument> written;
    // QPromise can be moved but not copied, so the list and the writer share each one by pointer.
    // A promise destroyed unfinished cancels its future, hence the list also keeps it alive.
    QList<std::shared_ptr<QPromise<void>>> running;

    // The returned function holds a pointer to this object, so FakeWrites must stay in place and
    // outlive whoever calls the writer.
    ProjectAutosave::ChapterWriter writer()
    {
        return [this](const MorvaneDocument &document) {
            written.append(document);
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            running.append(promise);
            return promise->future();
        };
    }
    void succeed(int index = -1) { take(index)->finish(); }
    // The exception must be stored before finish(), because a finished future accepts no further
    // outcome. Its message is what the autosave is expected to show as lastError().
    void fail(const QString &message, int index = -1)
    {
        auto promise = take(index);
        promise->setException(std::make_exception_ptr(ProjectSaveException(message)));
        promise->finish();
    }
    // A negative index means the newest running write: with two running, -1 becomes index 1. At
    // least one write must be running, since takeAt() needs a valid index. The returned pointer
    // keeps the promise alive after it has left the list.
    std::shared_ptr<QPromise<void>> take(int index)
    {
        return running.takeAt(index < 0 ? running.size() - 1 : index);
    }
};

// Plays a write made by someone other than the autosave: the test passes its future in and later
// ends it with finish() or an exception.
std::shared_ptr<QPromise<void>> runningTask()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

using test::ManualClock;

} // namespace

class TestProjectAutosave : public QObject
{
    Q_OBJECT

private slots:
    void typingRestartsTheQuietPeriodAndCursorMovesDoNot()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        QSignalSpy statuses(&autosave, &ProjectAutosave::statusChanged);

        // The revision has not moved, so this signal neither changes the status nor sets an alarm.
        editor.moveCursor();
        QCOMPARE(autosave.status(), SaveStatus::saved);
        QVERIFY(!clock.isAlarmSet());

        editor.type(QStringLiteral("Нача"));
        QCOMPARE(autosave.status(), SaveStatus::pending);
        clock.advance(1500ms);
        editor.type(QStringLiteral("Начал"));
        // The second keystroke at 1500 ms moves the alarm from 2000 to 3500 ms: 1500 plus the
        // quiet period of 2000. The next two steps reach 3499 ms, where nothing is written, and
        // then 3500 ms, where the write begins.
        QCOMPARE(clock.alarmAt(), std::optional(3500ms));
        clock.advance(1999ms);
        QCOMPARE(writes.written.size(), 0);
        QCOMPARE(statuses.count(), 1); // pending once, not once a keystroke
        clock.advance(1ms);
        QCOMPARE(writes.written, QList{chapter(QStringLiteral("Начал"))});
    }

    // However the author types, a change reaches the file at most ten seconds after it was made;
    // once the typing stops, the last text is saved after the quiet period.
    void typingIsSavedQuietlyOrAtTheCeiling_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("keystrokes");
        QTest::addColumn<QList<int>>("savedAtMs");
        // Keystrokes run from 0 to 24500 ms and keep pushing the quiet period away, so the ceiling
        // saves at 10000 and, for the change made at 10000, at 20000. The last stroke at 24500 is
        // saved 2000 ms later, at 26500.
        QTest::newRow("steady typing") << 500 << 50 << QList<int>{10000, 20000, 26500};
        // Strokes fall every 1900 ms up to 19000. The first ceiling saves at 10000; the next
        // unsaved stroke is at 11400, with its ceiling at 21400, but the quiet period after the
        // last stroke ends sooner, at 21000.
        QTest::newRow("pauses just short of the quiet period")
            << 1900 << 11 << QList<int>{10000, 21000};
        // Strokes at 0, 2500, 5000 and 7500 ms are further apart than the quiet period, so each is
        // saved 2000 ms after it was typed.
        QTest::newRow("a pause after every word") << 2500 << 4 << QList<int>{2000, 4500, 7000, 9500};
    }
    void typingIsSavedQuietlyOrAtTheCeiling()
    {
        QFETCH(int, intervalMs);
        QFETCH(int, keystrokes);
        QFETCH(QList<int>, savedAtMs);

        FakeEditor editor;
        ManualClock clock;
        QList<int> savedAt;
        QList<MorvaneDocument> saved;
        ProjectAutosave autosave(
            editor,
            [&](const MorvaneDocument &document) {
                // The clock's time is taken when the writer is called, so the list holds the start
                // of each save and not its end.
                savedAt.append(int(clock.now().count()));
                saved.append(document);
                return QtFuture::makeReadyFuture();
            },
            std::nullopt, ProjectAutosave::kDebounce, &clock);

        QList<int> typedAt;
        QString text;
        // Ten more rounds without typing let the last quiet period run out. Even at the shortest
        // interval they add 5000 ms, more than the 2000 needed.
        for (int stroke = 0; stroke < keystrokes + 10; ++stroke) {
            if (stroke < keystrokes) {
                text += u'ж';
                typedAt.append(int(clock.now().count()));
                editor.type(text);
            }
            clock.advance(std::chrono::milliseconds(intervalMs));
            // A save that has begun ends before the next keystroke.
            QTRY_VERIFY(autosave.status() != SaveStatus::saving);
        }
        QCOMPARE(savedAt, savedAtMs);
        QCOMPARE(saved.last(), chapter(text));
        // Checks the ceiling for each keystroke apart from the exact times above: the stroke at
        // 500 ms in steady typing, for instance, is covered by the save at 10000.
        for (int typed : std::as_const(typedAt)) {
            QVERIFY2(std::any_of(savedAt.cbegin(), savedAt.cend(),
                                 [typed](int at) { return at >= typed && at <= typed + 10000; }),
                     qPrintable(QString::number(typed)));
        }
        QCOMPARE(autosave.status(), SaveStatus::saved);
    }

    // A quiet period longer than the ceiling is not cut short by it.
    void theCeilingNeverComesBeforeTheQuietPeriod()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, 60s, &clock);
        editor.type(QStringLiteral("Раз"));
        clock.advance(30s);
        editor.type(QStringLiteral("Раз два"));
        // The clock stops at 59.999 s here and the write comes at 60 s. That is one quiet period
        // after the first change: not 10 s, the usual ceiling, and not 90 s, where the second
        // keystroke alone would put it. A longer quiet period thus raises the ceiling to its own
        // length.
        clock.advance(30s - 1ms);
        QCOMPARE(writes.written.size(), 0);
        clock.advance(1ms);
        QCOMPARE(writes.written.size(), 1);
    }

    void keystrokesNeverTakeTheChapter()
    {
        // A chapter held per keystroke would keep the editor's block list shared, so that every
        // next keystroke copies the whole list: the cost of typing would grow with the chapter.
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        // Counted after construction, so any reads made while the autosave is set up do not
        // matter; only reads caused by typing would show.
        const int readsAtStart = editor.documentReads;
        for (int i = 0; i < 50; ++i)
            editor.type(QStringLiteral("Начало") + QString(i, u'ж'));
        editor.moveCursor();
        QCOMPARE(editor.documentReads, readsAtStart);
        QCOMPARE(autosave.status(), SaveStatus::pending);

        autosave.saveNow();
        // The loop's last pass has i = 49, so the newest text ends in 49 added letters. The
        // chapter is taken only now, when a write really needs it.
        QCOMPARE(writes.written, QList { chapter(QStringLiteral("Начало") + QString(49, u'ж')) });
        QVERIFY(editor.documentReads > readsAtStart);
        writes.succeed();
        QTRY_COMPARE(autosave.status(), SaveStatus::saved);
    }

    // Repeats the basic path with the real controller behind DocumentEditorChapter instead of the
    // fake: a selection must leave the status alone, and a text replacement must make it pending.
    void followsTheEditingController()
    {
        MorvaneEditorController controller(chapter(QStringLiteral("Начало")));
        DocumentEditorChapter editor(controller);
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);

        controller.selectTextRange(QStringLiteral("b1"), 1, 3);
        QCOMPARE(autosave.status(), SaveStatus::saved);
        // The range 0 to 6 covers the whole word, which has six letters, so the replacement is a
        // real edit of the block.
        QVERIFY(controller.replaceTextRange(QStringLiteral("b1"), 0, 6, QStringLiteral("Конец")));
        QCOMPARE(autosave.status(), SaveStatus::pending);
        QFuture<bool> saved = autosave.saveNow();
        QCOMPARE(writes.written, QList{controller.document()});
        writes.succeed();
        QTRY_VERIFY(saved.isFinished());
        QCOMPARE(autosave.status(), SaveStatus::saved);
    }

    void theQuietPeriodSavesTheLastTextOnce()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        editor.type(QStringLiteral("о"));
        editor.type(QStringLiteral("он"));
        editor.type(QStringLiteral("она"));
        clock.advance(ProjectAutosave::kDebounce);
        QCOMPARE(writes.written.size(), 1);
        QCOMPARE(writes.written.first(), chapter(QStringLiteral("она")));
        QCOMPARE(autosave.status(), SaveStatus::saving);
        writes.succeed();
        QTRY_COMPARE(autosave.status(), SaveStatus::saved);
        QVERIFY(autosave.lastSavedAt().has_value());
        // A finished save leaves no alarm behind; otherwise the hour that follows would bring a
        // second write of the same text.
        QVERIFY(!clock.isAlarmSet());
        clock.advance(1h);
        QCOMPARE(writes.written.size(), 1);
    }

    void saveNowWritesOnlyWhatChangedUnlessForced_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("writes");
        // With nothing changed there is no write, yet the future still ends with true: the request
        // counts as met because the chapter is already saved.
        QTest::newRow("unchanged") << false << false << 0;
        QTest::newRow("unchanged, forced") << false << true << 1;
        QTest::newRow("changed") << true << false << 1;
    }

    void saveNowWritesOnlyWhatChangedUnlessForced()
    {
        QFETCH(bool, edit);
        QFETCH(bool, force);
        QFETCH(int, writes);

        FakeEditor editor;
        // The editor holds a chapter other than the session's entry chapter: it still counts as
        // saved, since it was just loaded.
        editor.document = chapter(QStringLiteral("Вторая глава, как загружена"));
        FakeWrites fake;
        ManualClock clock;
        ProjectAutosave autosave(editor, fake.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        if (edit)
            editor.type(QStringLiteral("Правка"));
        QFuture<bool> done = autosave.saveNow(force);
        // Checked without running the event loop, so saveNow() must call the writer before it
        // returns when no other save is running.
        QCOMPARE(fake.written.size(), writes);
        if (writes > 0) {
            QCOMPARE(autosave.status(), SaveStatus::saving);
            fake.succeed();
        }
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(done.result(), true);
        QCOMPARE(autosave.status(), SaveStatus::saved);
        QVERIFY(!clock.isAlarmSet());
    }

    void callsDuringARunningSaveJoinOneFollowUp_data()
    {
        QTest::addColumn<QList<bool>>("forces");
        QTest::addColumn<bool>("editDuringSave");
        QTest::addColumn<int>("totalWrites");
        QTest::newRow("nothing new") << QList<bool>{false, false, false} << false << 1;
        // A forced call among plain ones adds exactly one write: the three requests share one
        // follow-up instead of queueing three.
        QTest::newRow("one of them forces") << QList<bool>{false, true, false} << false << 2;
        QTest::newRow("newer text") << QList<bool>{false, false, false} << true << 2;
    }

    // Three saveNow() calls arrive while a first write runs. They must not start a parallel write;
    // at most one more follows, needed only if a call forces it or the text has moved on since the
    // first write began.
    void callsDuringARunningSaveJoinOneFollowUp()
    {
        QFETCH(QList<bool>, forces);
        QFETCH(bool, editDuringSave);
        QFETCH(int, totalWrites);

        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        editor.type(QStringLiteral("Первая правка"));
        QFuture<bool> first = autosave.saveNow();
        if (editDuringSave)
            editor.type(QStringLiteral("Вторая правка"));
        QList<QFuture<bool>> joined;
        for (bool force : forces)
            joined.append(autosave.saveNow(force));
        QCOMPARE(writes.written.size(), 1);

        writes.succeed();
        QTRY_COMPARE(writes.written.size(), totalWrites);
        if (totalWrites == 2) {
            QCOMPARE(writes.written.last(), editor.document);
            QVERIFY(!first.isFinished()); // the in-flight save ends with its follow-up
            writes.succeed();
        }
        QTRY_VERIFY(first.isFinished());
        for (const QFuture<bool> &future : joined) {
            QTRY_VERIFY(future.isFinished());
            QCOMPARE(future.result(), true);
        }
        QCOMPARE(autosave.status(), SaveStatus::saved);
        // An edit made during the save would have its own quiet period. The hour shows that the
        // follow-up has already covered it and no late write comes.
        clock.advance(1h);
        QCOMPARE(writes.written.size(), totalWrites);
    }

    // The agent and the persist hook may both wait on one running save: each hears its end.
    void everyCallerJoiningASaveIsCalledBack()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        editor.type(QStringLiteral("Правка"));
        QObject context;
        QList<bool> results;
        for (int i = 0; i < 3; ++i)
            deliveredTo(&context, autosave.saveNow()).andThen([&](bool saved) {
                results.append(saved);
            });
        // This caller only waits and requests nothing, but gets the same result, which makes four
        // values below: three from saveNow() and one from here.
        deliveredTo(&context, autosave.waitForInFlightSave()).andThen([&](bool saved) {
            results.append(saved);
        });
        writes.succeed();
        QTRY_COMPARE(results, QList<bool>({true, true, true, true}));
    }

    // Unlike the joined calls above, nobody asks for a save after the second edit, so the end of
    // the first write starts no follow-up. The status has to fall back to pending, not saved,
    // because the file holds the older text.
    void newerTextDuringASaveIsNotReportedSaved()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        editor.type(QStringLiteral("Раз"));
        autosave.saveNow();
        editor.type(QStringLiteral("Раз два"));
        // An edit does not replace saving with pending while the write is still running.
        QCOMPARE(autosave.status(), SaveStatus::saving);

        writes.succeed();
        QTRY_COMPARE(autosave.status(), SaveStatus::pending);
        // The change's own quiet period then saves it.
        clock.advance(ProjectAutosave::kDebounce);
        QCOMPARE(writes.written.size(), 2);
        QCOMPARE(writes.written.last(), chapter(QStringLiteral("Раз два")));
        writes.succeed();
        QTRY_COMPARE(autosave.status(), SaveStatus::saved);
    }

    void aFailedSaveIsReportedAndTheNextOneRetries()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        editor.type(QStringLiteral("Текст"));
        QFuture<bool> failed = autosave.saveNow();
        writes.fail(QStringLiteral("Диск переполнен."));
        QTRY_VERIFY(failed.isFinished());
        // A failed write reaches the caller as false and not as an exception; the text of the
        // error is kept in lastError().
        QCOMPARE(failed.result(), false);
        QCOMPARE(autosave.status(), SaveStatus::failed);
        QCOMPARE(autosave.lastError(), std::optional(QStringLiteral("Диск переполнен.")));
        QVERIFY(!autosave.lastSavedAt().has_value());

        // Nothing retries by itself; the next request writes the same text again.
        clock.advance(1h);
        QCOMPARE(writes.written.size(), 1);
        QFuture<bool> retried = autosave.saveNow();
        QCOMPARE(writes.written.size(), 2);
        writes.succeed();
        QTRY_VERIFY(retried.isFinished());
        QCOMPARE(retried.result(), true);
        QCOMPARE(autosave.status(), SaveStatus::saved);
        // A successful save clears the earlier error, so an old message does not stay beside a
        // saved status.
        QCOMPARE(autosave.lastError(), std::nullopt);
    }

    void anOutsideWriteShowsThroughTheStatus_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("textWaiting");
        QTest::addColumn<SaveStatus>("settled");
        QTest::newRow("succeeds") << true << false << SaveStatus::saved;
        // The outside write does not carry the editor's new text, so its success settles the
        // status at pending and not at saved.
        QTest::newRow("succeeds, newer text waiting") << true << true << SaveStatus::pending;
        QTest::newRow("fails") << false << false << SaveStatus::failed;
    }

    void anOutsideWriteShowsThroughTheStatus()
    {
        QFETCH(bool, succeeds);
        QFETCH(bool, textWaiting);
        QFETCH(SaveStatus, settled);

        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        QSignalSpy statuses(&autosave, &ProjectAutosave::statusChanged);
        auto task = runningTask();
        autosave.trackPendingPersistence(task->future());
        QCOMPARE(autosave.status(), SaveStatus::saving);
        if (textWaiting)
            editor.type(QStringLiteral("Ещё"));
        // Typing during an outside write is remembered but not shown yet: saving stays visible
        // until the task ends.
        QCOMPARE(autosave.status(), SaveStatus::saving);
        if (!succeeds)
            task->setException(std::make_exception_ptr(
                ProjectSaveException(QStringLiteral("Не удалось записать файл."))));
        task->finish();
        QTRY_COMPARE(autosave.status(), settled);
        QCOMPARE(statuses.last().first().value<SaveStatus>(), settled);
        // Success of an outside write also sets the time of the last save, though the autosave's
        // own writer was never called.
        QCOMPARE(autosave.lastSavedAt().has_value(), succeeds);
        QCOMPARE(writes.written.size(), 0);
    }

    // The status is saving as soon as the constructor returns, so the one signal the spy sees is
    // the later change to saved.
    void aPendingTaskGivenAtConstructionIsTrackedSilently()
    {
        FakeEditor editor;
        FakeWrites writes;
        auto task = runningTask();
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), task->future(), ProjectAutosave::kDebounce, &clock);
        QSignalSpy statuses(&autosave, &ProjectAutosave::statusChanged);
        QCOMPARE(autosave.status(), SaveStatus::saving);
        task->finish();
        QTRY_COMPARE(autosave.status(), SaveStatus::saved);
        QCOMPARE(statuses.count(), 1);
    }

    // The future given by saveNow() answers for the chapter write that follows, not for the failed
    // task it waited for: it ends with true, and the task's error is cleared.
    void saveNowAfterAFailedOutsideWriteStillSavesTheChapter()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        auto task = runningTask();
        autosave.trackPendingPersistence(task->future());
        QFuture<bool> done = autosave.saveNow();
        task->setException(std::make_exception_ptr(
            ProjectSaveException(QStringLiteral("Не удалось записать файл."))));
        task->finish();
        // The chapter did not change, but the file may now lag behind the folder: write anyway.
        QTRY_COMPARE(writes.written.size(), 1);
        QCOMPARE(autosave.status(), SaveStatus::saving);
        writes.succeed();
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(done.result(), true);
        QCOMPARE(autosave.status(), SaveStatus::saved);
        QCOMPARE(autosave.lastError(), std::nullopt);
    }

    void saveNowWaitsForASuccessfulOutsideWriteFirst()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        auto task = runningTask();
        autosave.trackPendingPersistence(task->future());
        editor.type(QStringLiteral("Правка"));
        QFuture<bool> done = autosave.saveNow();
        // The hour passes both the quiet period and the ceiling, yet neither may start a chapter
        // write while the outside write is still running.
        clock.advance(1h);
        // Delivers whatever is queued, so the zero below means that no write was started and not
        // that its event was still waiting.
        QCoreApplication::processEvents();
        QCOMPARE(writes.written.size(), 0);
        task->finish();
        QTRY_COMPARE(writes.written.size(), 1);
        writes.succeed();
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(done.result(), true);
    }

    void afterDisposeNothingChangesOrNotifies()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        auto task = runningTask();
        autosave.trackPendingPersistence(task->future());
        QSignalSpy statuses(&autosave, &ProjectAutosave::statusChanged);
        // Called twice because a repeated dispose() must do no harm. The task then ends, text is
        // typed and time passes, and none of these may reach the writer or the signal.
        autosave.dispose();
        autosave.dispose();
        task->finish();
        editor.type(QStringLiteral("После закрытия"));
        clock.advance(1h);
        QCoreApplication::processEvents();
        // The status stays as it was at dispose(): the end of the task is no longer taken in.
        QCOMPARE(autosave.status(), SaveStatus::saving);
        QCOMPARE(statuses.count(), 0);
        QCOMPARE(writes.written.size(), 0);
    }

    void waitingForTheInFlightSave()
    {
        FakeEditor editor;
        FakeWrites writes;
        ManualClock clock;
        ProjectAutosave autosave(editor, writes.writer(), std::nullopt, ProjectAutosave::kDebounce, &clock);
        // With no save running the future is already finished, so a caller never waits for
        // something that will not come.
        QVERIFY(autosave.waitForInFlightSave().isFinished());

        editor.type(QStringLiteral("Текст"));
        autosave.saveNow();
        QFuture<bool> waited = autosave.waitForInFlightSave();
        QVERIFY(!waited.isFinished());
        writes.fail(QStringLiteral("Нет места."));
        QTRY_VERIFY(waited.isFinished());
        QCOMPARE(waited.result(), false);
    }
};

// Classes with Q_OBJECT are defined in this .cpp, so the moc output has to be included here, after
// their definitions.
MORVANE_TEST(TestProjectAutosave)
#include "tst_project_autosave.moc"
