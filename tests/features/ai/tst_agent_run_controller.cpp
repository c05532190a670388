/*
 * Checks how a run controller turns a stream of agent events into status, phase, text, timeline,
 * tool activities, usage, messages and error. Each test starts a controller on a stream it feeds
 * itself, then reads the controller's state. Fed events reach the controller later, through the
 * event loop, so their effects are awaited with QTRY_COMPARE. Direct calls such as cancel, reset
 * and resumeAfterConfirmation act at once and are checked without waiting. Several tests start the
 * same controller twice to show what a new run keeps and what it drops.
 */
#include "features/ai/application/agent_run_controller.h"
#include "features/ai/infrastructure/agent_event_stream_sink.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

// The arguments stay empty because these tests tell tool calls apart by id and name alone.
AiToolCallPart call(const QString &id, const QString &name)
{
    return AiToolCallPart(id, name, JsonValue::emptyObject());
}

// The id has to repeat that of the call it answers, so callers pass the same string to both
// helpers.
AiToolResultPart result(const QString &id)
{
    return AiToolResultPart(id, JsonValue::emptyObject());
}

// A stream fed by a test, with a record of whether its listener cancelled it.
struct FedStream
{
    bool cancelled = false;
    AgentEventStream *stream = nullptr;

    FedStream()
    {
        // The callback writes to this very object, so a copy of a FedStream would share the stream
        // but never see its own flag set.
        stream = new AgentEventStream({ {}, [this] { cancelled = true; } });
    }
    // Adds the whole list without returning to the event loop, so a test can cancel while the
    // events are still on their way.
    void feed(const QList<AgentEvent> &events)
    {
        for (const AgentEvent &event : events)
            stream->add(event);
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. Every slot builds its own controller and
// streams, so none relies on the order they run in.
class TestAgentRunController : public QObject
{
    Q_OBJECT

private slots:
    void textAfterAConfirmationRunsAgain()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        fed.feed({ AgentConfirmationRequired {} });
        QTRY_COMPARE(run.status(), AgentRunStatus::waitingForConfirmation);
        QCOMPARE(run.phase(), AgentRunPhase::waitingForConfirmation);
        // Text alone ends the wait here; resumeAfterConfirmation is not called.
        fed.feed({ AgentTextDelta { QStringLiteral("Да") } });
        QTRY_COMPARE(run.status(), AgentRunStatus::running);
        QCOMPARE(run.phase(), AgentRunPhase::responding);

        fed.feed({ AgentQuestionRequested {} });
        QTRY_COMPARE(run.phase(), AgentRunPhase::waitingForAuthor);
        // No event follows the question, so the move from waitingForAuthor to usingTool comes from
        // this call itself.
        run.resumeAfterConfirmation(true);
        QCOMPARE(run.status(), AgentRunStatus::running);
        QCOMPARE(run.phase(), AgentRunPhase::usingTool);
    }

    // Usage adds up over the runs of a session until reset.
    void usageAddsUpAcrossRuns()
    {
        AgentRunController run;
        FedStream first;
        run.start(first.stream);
        // The arguments are prompt, completion, cached and missed. The sums are 100+50=150,
        // 10+5=15, 60+0=60 and 40+50=90.
        first.feed({ AgentUsageReported { AgentRunUsage(100, 10, 60, 40) },
            AgentUsageReported { AgentRunUsage(50, 5, 0, 50) } });
        first.stream->close();
        QTRY_COMPARE(run.status(), AgentRunStatus::completed);
        QCOMPARE(*run.usage(), AgentRunUsage(150, 15, 60, 90));
        // The text lists completion last, though the constructor takes it second.
        QCOMPARE(run.usage()->toString(),
            QStringLiteral("AgentRunUsage(prompt: 150, cached: 60, missed: 90, completion: 15)"));

        FedStream second;
        run.start(second.stream);
        second.feed({ AgentUsageReported { AgentRunUsage(1, 1, 1, 1) } });
        // Starting again keeps the earlier total: 150+1, 15+1, 60+1 and 90+1. The optional
        // therefore holds a value even before the new event arrives, and can be dereferenced while
        // polling.
        QTRY_COMPARE(*run.usage(), AgentRunUsage(151, 16, 61, 91));
        run.reset(); // ignored: the run is active
        QVERIFY(run.usage().has_value());
        // Cancelling ends the active run, which lets the next reset clear the usage and return to
        // idle.
        run.cancel();
        run.reset();
        QVERIFY(!run.usage().has_value());
        QCOMPARE(run.status(), AgentRunStatus::idle);
    }

    void toolStepsAndTextMakeATimeline()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        fed.feed({ AgentTextDelta { QStringLiteral("Раз ") }, AgentTextDelta { QStringLiteral("два") },
            AgentToolCallRequested { call("c1", "read_chapter") },
            AgentToolCallCompleted { call("c1", "read_chapter"), result("c1") },
            AgentTextDelta { QStringLiteral("три") } });
        // Five events give three entries: the two deltas join into one text, the request and
        // completion with id c1 share one tool entry, and text after a tool opens a new one.
        QTRY_COMPARE(run.timeline().size(), 3);
        QCOMPARE(std::get<AgentRunTimelineText>(run.timeline().at(0)).text, QStringLiteral("Раз два"));
        const auto &tool = std::get<AgentRunTimelineTool>(run.timeline().at(1));
        QVERIFY(tool.activity.completed);
        QCOMPARE(std::get<AgentRunTimelineText>(run.timeline().at(2)).text, QStringLiteral("три"));
        QCOMPARE(run.toolActivities().size(), 1);
        // The answer kept for the transcript parts the two messages as the timeline does.
        QCOMPARE(run.text(), QStringLiteral("Раз два\n\nтри"));

        // A run that begins with a tool step has no break before its first words.
        FedStream toolFirst;
        // The first run is still open; its text must be gone, or the comparison below would find
        // more than the one word.
        run.start(toolFirst.stream);
        toolFirst.feed({ AgentToolCallRequested { call("c2", "list_chapters") },
            AgentToolCallCompleted { call("c2", "list_chapters"), result("c2") },
            AgentTextDelta { QStringLiteral("Ответ") } });
        QTRY_COMPARE(run.text(), QStringLiteral("Ответ"));
    }

    // A completion without its request (or without an id) finds the last unfinished activity of
    // that tool, else it is shown as a new finished one.
    void completionsAreMatchedByNameWhenNeeded()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        // The completion with an empty id closes "a", the only open list_pages. Then "b" opens and
        // stays open, and search_book has no request to match, so four events leave three
        // activities.
        fed.feed({ AgentToolCallRequested { call("a", "list_pages") },
            AgentToolCallCompleted { call("", "list_pages"), result("") },
            AgentToolCallRequested { call("b", "list_pages") },
            AgentToolCallCompleted { call("zzz", "search_book"), result("zzz") } });
        QTRY_COMPARE(run.events().size(), 4);
        const QList<AgentToolActivity> activities = run.toolActivities();
        QCOMPARE(activities.size(), 3);
        QVERIFY(activities.at(0).completed);
        // The completion's call replaces the requested one, so the id "a" is gone after the match.
        QCOMPARE(activities.at(0).call.id(), QString());
        QVERIFY(!activities.at(1).completed);
        QCOMPARE(activities.at(1).call.id(), QStringLiteral("b"));
        QCOMPARE(activities.at(2).call.name(), QStringLiteral("search_book"));
        QVERIFY(activities.at(2).completed);
        // The timeline entry must be updated together with the activity list, or the two would
        // disagree about the same step.
        QCOMPARE(std::get<AgentRunTimelineTool>(run.timeline().at(0)).activity, activities.at(0));
        QCOMPARE(run.timeline().size(), 3);
    }

    void anEndWithoutCompletionStillCompletes()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        fed.feed({ AgentTextDelta { QStringLiteral("x") } });
        fed.stream->close();
        QTRY_COMPARE(run.status(), AgentRunStatus::completed);
        // The messages of a run come with AgentCompleted, which this stream never sent.
        QVERIFY(run.messages().isEmpty());
        run.cancel(); // a finished run is not cancelled
        QCOMPARE(run.status(), AgentRunStatus::completed);
    }

    void failuresAreKeptWithWhatStreamed()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        // The sink writes to the same stream; once terminated it drops what is added, so the later
        // text never joins the run.
        AgentEventStreamSink sink(fed.stream);
        sink.add(AgentTextDelta { QStringLiteral("начало") });
        sink.terminate(AgentFailed { AgentFailure::timeout(180) });
        sink.add(AgentTextDelta { QStringLiteral("после конца") });
        QVERIFY(sink.isTerminated());
        QTRY_COMPARE(run.status(), AgentRunStatus::failed);
        QCOMPARE(run.text(), QStringLiteral("начало"));
        QCOMPARE(run.error()->kind(), AgentFailureKind::timeout);
        QCOMPARE(run.error()->message(), QStringLiteral("Модель не ответила"));

        run.start(AgentEventStream::failing(
            AgentFailure(AgentFailureKind::other, QStringLiteral("Нет книги"))));
        // This wait can tell the second failure from the first only because start leaves the
        // failed status at once.
        QTRY_COMPARE(run.status(), AgentRunStatus::failed);
        QCOMPARE(run.error()->toString(), QStringLiteral("Нет книги"));
    }

    // Cancelling stops the producer and nothing of the old run arrives afterwards.
    void cancelStopsTheStream()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        fed.feed({ AgentTextDelta { QStringLiteral("a") } });
        run.cancel();
        QVERIFY(fed.cancelled);
        QCOMPARE(run.status(), AgentRunStatus::cancelled);
        // Runs the event loop for a while, so a late delivery of "a" would have its chance to show
        // up.
        QTest::qWait(20);
        QCOMPARE(run.text(), QString());
        QCOMPARE(run.status(), AgentRunStatus::cancelled);
    }

    // A tool that finished before the stop keeps its place in the run, though its end was still
    // on its way; the text on its way is dropped.
    void aToolThatRanBeforeTheStopIsKept()
    {
        AgentRunController run;
        FedStream fed;
        run.start(fed.stream);
        fed.feed({ AgentToolCallRequested { call("p1", "propose_edit") },
            AgentToolCallCompleted { call("p1", "propose_edit"), result("p1") },
            AgentTextDelta { QStringLiteral("Готово") } });
        run.cancel();
        QCOMPARE(run.status(), AgentRunStatus::cancelled);
        // Checked without waiting, since cancel itself must take the finished tool from the
        // pending events.
        QCOMPARE(run.toolActivities().size(), 1);
        QVERIFY(run.toolActivities().constFirst().completed);
        QCOMPARE(run.text(), QString());
    }

    // A new run drops the previous stream.
    void startingAgainDropsTheOldRun()
    {
        AgentRunController run;
        FedStream first;
        run.start(first.stream);
        FedStream second;
        run.start(second.stream);
        QVERIFY(first.cancelled);
        // AgentCompleted ends the run by itself, with the stream still open, and brings the one
        // message counted below.
        second.feed({ AgentCompleted { { AiMessage::text(AiRole::assistant, "ok") } } });
        QTRY_COMPARE(run.status(), AgentRunStatus::completed);
        QCOMPARE(run.messages().size(), 1);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the generated .moc file has to be included
// after it.
MORVANE_TEST(TestAgentRunController)
#include "tst_agent_run_controller.moc"
