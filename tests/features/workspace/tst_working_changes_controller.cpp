#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/working_changes_controller.h"
#include "scripted_repository.h"
#include "support/manual_alarm_clock.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// A book of three chapters, c1 open, with its working changes read once at the start. The
// refresh delay is kept by the test's clock: a reading the delay asks for comes when the test moves
// the clock, never in the middle of a test that a busy machine has held back for longer.
struct ChangesFixture
{
    explicit ChangesFixture(std::chrono::milliseconds delay = 300ms)
        : repository(book.repository())
        , session(book.session(), repository, BookSession::Options { 60s, {}, {} })
        , changes(session, repository, delay, nullptr, WorkingChangesController::FirstReading::now,
              &clock)
    {
        // As the section that owns the changes does.
        QObject::connect(
            &session, &BookSession::changed, &changes, &WorkingChangesController::bookChanged);
        resultOf(session.loadOutline());
        QTRY_COMPARE(repository.count("readWorkingChanges"), 1);
        // Read to its end: a reading still under way would take the test's first refresh as
        // one asked for during it.
        QTRY_VERIFY(!changes.isRefreshing());
        QTRY_VERIFY(!changes.error() && repository.calls.size() == 2);
        QVERIFY(!clock.isAlarmSet());
        repository.calls.clear();
    }

    void typeAndSave(const QString &text)
    {
        MorvaneEditorController &editor = *session.documentController();
        const MorvaneBlock &block = editor.blocks().constLast();
        QVERIFY(editor.replaceTextRange(block.id(), 0, int(block.length()), text));
        QVERIFY(resultOf(session.autosave()->saveNow()));
    }

    test::ManualClock clock;
    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    BookSession session;
    WorkingChangesController changes;
};

} // namespace

class TestWorkingChangesController : public QObject
{
    Q_OBJECT

private slots:
    // Saves within the delay of one another are read once, the delay after the last of them; the
    // test keeps the delay's clock, so that however long a save takes it is not in the count.
    void aSaveIsFollowedByOneRead()
    {
        ChangesFixture f(1500ms);
        test::ManualClock &clock = f.clock;
        QVERIFY(f.changes.changes().isEmpty());
        f.typeAndSave("Первая правка");
        QVERIFY(clock.isAlarmSet());
        clock.advance(100ms);
        f.typeAndSave("Вторая правка");
        clock.advance(1499ms);
        QCOMPARE(f.repository.count("readWorkingChanges"), 0);
        clock.advance(1ms);
        QTRY_VERIFY(!f.changes.isRefreshing());
        clock.advance(1h);
        QVERIFY(!f.changes.isRefreshing());
        QCOMPARE(f.repository.count("readWorkingChanges"), 1);
        QCOMPARE(f.changes.changes().size(), 1);
        QCOMPARE(f.changes.changes().first().documentId(), QString("c1"));
        const auto marks = f.changes.blockMarks();
        QVERIFY(marks.contains("c1-b1"));
        QCOMPARE(marks.constFind("c1-b1")->beforeText(), QString("Текст c1"));
        QCOMPARE(f.changes.documentKinds().value("c1"), WorkingChangeKind::modified);
    }

    void typingAloneReadsNothing()
    {
        ChangesFixture f(10ms);
        MorvaneEditorController &editor = *f.session.documentController();
        QVERIFY(editor.replaceTextRange("c1-b1", 0, 5, "Слово"));
        QVERIFY(!f.clock.isAlarmSet());
        f.clock.advance(1h);
        QCOMPARE(f.repository.count("readWorkingChanges"), 0);
    }

    void theEndOfAnOperationRefreshes()
    {
        ChangesFixture f(10ms);
        QVERIFY(resultOf(f.session.moveChapter("c1", 2)));
        QTRY_VERIFY(f.clock.isAlarmSet());
        f.clock.advance(9ms);
        QCOMPARE(f.repository.count("readWorkingChanges"), 0);
        f.clock.advance(1ms);
        QTRY_COMPARE(f.repository.count("readWorkingChanges"), 1);
    }

    void aRefreshAskedForDuringOneRunsOnceMore()
    {
        ChangesFixture f;
        f.repository.hold("readWorkingChanges");
        QFuture<void> running = f.changes.refresh();
        f.changes.refresh();
        f.changes.refresh();
        f.repository.release("readWorkingChanges");
        resultOf(running);
        // The asked-for refresh runs after the first one's end, on a later turn.
        QTRY_COMPARE(f.repository.count("readWorkingChanges"), 2);
    }

    void aFailedReadKeepsTheLastList()
    {
        ChangesFixture f;
        f.typeAndSave("Правка");
        resultOf(f.changes.refresh());
        QCOMPARE(f.changes.changes().size(), 1);
        f.repository.failNext("readWorkingChanges", "История недоступна.");
        resultOf(f.changes.refresh());
        QCOMPARE(f.changes.error(), QString("История недоступна."));
        QCOMPARE(f.changes.changes().size(), 1);
        resultOf(f.changes.refresh());
        QCOMPARE(f.changes.error(), std::nullopt);
    }

    void fixateSavesCommitsAndRefreshes()
    {
        ChangesFixture f;
        MorvaneEditorController &editor = *f.session.documentController();
        QVERIFY(editor.replaceTextRange("c1-b1", 0, 5, "Новый"));
        QVERIFY(resultOf(f.changes.fixate("  Правка главы  ")));
        QCOMPARE(f.repository.calls.mid(0, 2),
                 (QStringList{"save c1", "fixateChanges Правка главы"}));
        QTRY_VERIFY(f.changes.changes().isEmpty() && f.repository.count("readWorkingChanges") > 0);
        QVERIFY(!f.changes.isFixating());
        QVERIFY(!resultOf(f.changes.fixate("Ещё раз"))); // nothing changed since
    }

    void fixateRefusals()
    {
        ChangesFixture f;
        QSignalSpy spy(&f.changes, &WorkingChangesController::changed);
        QVERIFY(!resultOf(f.changes.fixate("   ")));
        QCOMPARE(spy.count(), 0);
        f.repository.hold("fixateChanges");
        QFuture<bool> first = f.changes.fixate("Первая");
        QTRY_VERIFY(f.changes.isFixating());
        QVERIFY(!resultOf(f.changes.fixate("Вторая")));
        f.repository.release("fixateChanges");
        resultOf(first);
        QCOMPARE(f.repository.count("fixateChanges"), 1);
    }

    void aFailedSaveStopsTheFixation()
    {
        ChangesFixture f;
        MorvaneEditorController &editor = *f.session.documentController();
        QVERIFY(editor.replaceTextRange("c1-b1", 0, 5, "Новый"));
        f.repository.failNext("save", "Диск полон.");
        const int reads = f.repository.count("readWorkingChanges");
        QVERIFY(!resultOf(f.changes.fixate("Правка")));
        QCOMPARE(f.changes.error(), QString("Диск полон."));
        QCOMPARE(f.repository.count("fixateChanges"), 0);
        // The list read after the failure leaves its reason on screen.
        QTRY_VERIFY(f.repository.count("readWorkingChanges") > reads);
        QTRY_VERIFY(!f.changes.isRefreshing());
        QCOMPARE(f.changes.error(), QString("Диск полон."));
    }

    void afterDisposeNothingIsStored()
    {
        ChangesFixture f;
        f.repository.hold("readWorkingChanges");
        f.typeAndSave("Правка");
        QFuture<void> running = f.changes.refresh();
        f.changes.dispose();
        QSignalSpy spy(&f.changes, &WorkingChangesController::changed);
        f.repository.release("readWorkingChanges");
        resultOf(running);
        QCOMPARE(spy.count(), 0);
        QVERIFY(f.changes.changes().isEmpty());
    }
};

MORVANE_TEST(TestWorkingChangesController)
#include "tst_working_changes_controller.moc"
