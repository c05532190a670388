/*
 * Drives an AgentChatController through whole conversations with a scripted model, and checks what
 * the author sees, what the model is sent and what is stored. A test usually fills the rig's
 * script, makes the chat, sends a message and lets the event loop turn until the run settles or
 * waits for the author. The transcript and the history are compared apart, because they differ:
 * questions, corrections and cancelled messages show in the first, tool exchanges in the second.
 * Equal counts of leases and releases show that the agent was given back.
 */
#include "agent_test_doubles.h"

#include "features/ai/application/ask_author_tool.h"
#include "support/test_registry.h"
#include "support/future_wait.h"
#include "support/manual_alarm_clock.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// Can be called straight after send(), because the chat counts as running from then on, even while
// its context is still being prepared. A chat that has not started anything is idle at once.
bool idle(const AgentChatController &chat)
{
    return morvane::test::waitUntil([&] { return !chat.isRunning() && !chat.pendingConfirmation(); });
}

// Puts the chat into short lines that compare easily. Corrections and questions are tested before
// the role, so they are not listed as plain agent text; a question shows its answer, as in
// "question Мягкий".
QStringList transcript(const AgentChatController &chat)
{
    QStringList lines;
    for (const AgentChatMessage &message : chat.messages()) {
        if (message.correction())
            lines.append("correction " + message.correction()->editId());
        else if (message.question())
            lines.append("question " + message.question()->answer());
        else
            lines.append((message.role() == AgentChatRole::user ? "user " : "agent ") + message.text());
    }
    return lines;
}

QStringList roles(const QList<AiMessage> &messages)
{
    QStringList names;
    for (const AiMessage &message : messages)
        names.append(aiRoleName(message.role()));
    return names;
}

// The text of the tool result the model got back in its latest request.
QString lastToolAnswer(const ScriptedProvider &provider)
{
    // A request carries the earlier messages too, so the search goes backwards to meet the newest
    // result first. The provider must have received at least one request.
    for (const AiMessage &message : provider.requests.last() | std::views::reverse) {
        for (const AiContentPart &part : message.parts()) {
            if (const auto *result = std::get_if<AiToolResultPart>(&part))
                return QString::fromUtf8(result->result().compactText());
        }
    }
    return QString();
}

// Marked as a write, so the gate asks the author before running it; the readOnly tools in these
// tests run unasked.
std::shared_ptr<FakeTool> writeTool(const QString &name = QStringLiteral("rename_chapter"))
{
    return std::make_shared<FakeTool>(name, ToolRisk::reversibleWrite);
}

} // namespace

// The tests share no state: each makes its own rig, script and chat.
class TestAgentChatController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt calls this before the first test. Types carried by queued signals have to be known to
        // its meta-type system.
        qRegisterMetaType<AgentEvent>();
        qRegisterMetaType<AgentFailure>();
    }

    // A greeting gets no history, no book and no tools; a request does.
    void greetingsRunLight()
    {
        ChatRig rig;
        // The tool is registered from the start, so the empty offer below shows that it was
        // withheld and not that there was none.
        auto chat = rig.make({ std::make_shared<AskAuthorTool>() });
        chat->send("  Привет!  ");
        QVERIFY(idle(*chat));
        QCOMPARE(rig.contextRequests.size(), 1);
        QVERIFY(!rig.contextRequests.at(0).includeBook);
        QCOMPARE(rig.provider->offeredTools.at(0), QStringList());
        QCOMPARE(roles(rig.provider->requests.at(0)), (QStringList { "system", "user" }));
        QCOMPARE(rig.provider->requests.at(0).last().plainText(), QStringLiteral("Привет!"));

        // Opens like a greeting but asks for something, so it gets the full treatment.
        chat->send("Привет, помоги с главой");
        QVERIFY(idle(*chat));
        QVERIFY(rig.contextRequests.at(1).includeBook);
        // The greeting and its answer: a light run sends no history but still adds to it.
        QCOMPARE(rig.contextRequests.at(1).history.size(), 2);
        QCOMPARE(rig.provider->offeredTools.at(1), QStringList { "ask_author" });
        QCOMPARE(rig.provider->requests.at(1).last().plainText(),
            QStringLiteral("BOOK\n\nПривет, помоги с главой"));
    }

    // A run that read through a tool and answered leaves the author's message and the answer in
    // the transcript, and the whole exchange in the history.
    void aCompletedTurnIsRecorded()
    {
        ChatRig rig;
        auto read = std::make_shared<FakeTool>("read_chapter", ToolRisk::readOnly);
        // One turn answers one request: the first calls the tool, the second is sent after the
        // tool's result and closes the run.
        rig.provider->script = { ScriptedTurn::call("c1", "read_chapter", R"({"chapterId":"ch1"})"),
            ScriptedTurn { { "Глава ", "прочитана." }, {}, {}, false } };
        auto chat = rig.make({ read });
        chat->send("Прочитай первую главу");
        QVERIFY(idle(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::completed);
        QCOMPARE(transcript(*chat), (QStringList { "user Прочитай первую главу", "agent Глава прочитана." }));
        QCOMPARE(roles(chat->history()), (QStringList { "user", "assistant", "tool", "assistant" }));
        // The author's words alone, without the book text that a request puts before them.
        QCOMPARE(chat->history().at(0).plainText(), QStringLiteral("Прочитай первую главу"));
        QCOMPARE(read->calls.size(), 1);
        QCOMPARE(rig.provider->leases, 1);
        // One lease serves both requests of the run.
        QCOMPARE(rig.provider->releases, 1);
        QCOMPARE(chat->activeSession().title(), QStringLiteral("Прочитай первую главу"));
        // One save for the whole turn. It may come after the run has settled, so the test waits
        // for it.
        QTRY_COMPARE(rig.store->saves.size(), 1);
        QCOMPARE(rig.store->saves.last().sessions.at(0).history().size(), 4);
    }

    void sendingRules()
    {
        ChatRig rig;
        rig.holdContext = true;
        auto chat = rig.make();
        chat->send("   ");
        QVERIFY(chat->messages().isEmpty());
        // The transcript loses the outer spaces and keeps the inner ones; the title has the inner
        // runs of spaces squeezed to one.
        chat->send("  Напиши   пролог  о море ");
        QVERIFY(chat->isRunning());
        chat->send("ещё одно"); // ignored while a run is being prepared
        QCOMPARE(transcript(*chat), QStringList { "user Напиши   пролог  о море" });
        QCOMPARE(chat->activeSession().title(), QStringLiteral("Напиши пролог о море"));
        // Filling the promise right after send() works because the chat has asked for its context
        // by the time send() returns.
        rig.heldContext->addResult(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
        rig.heldContext->finish();
        QVERIFY(idle(*chat));
        // The context is still held, so this send has put a new promise into the rig, and the
        // lines below finish that one. The title stays with the session's first message.
        chat->send(QString(100, QChar(u'ж')));
        rig.heldContext->addResult(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
        rig.heldContext->finish();
        QVERIFY(idle(*chat));
        QCOMPARE(chat->activeSession().title(), QStringLiteral("Напиши пролог о море"));

        QVERIFY(chat->newSession());
        chat->send(QString(100, QChar(u'ж')));
        // A title is cut at 42 characters, here from 100, with nothing added at the cut.
        QCOMPARE(chat->activeSession().title(), QString(42, QChar(u'ж')));
        // The last context is left unfinished, so the run is ended by hand.
        chat->cancel();
    }

    // Cancelling while the context is still built starts no run and keeps the message alone.
    void cancelWhilePreparingStartsNoRun()
    {
        ChatRig rig;
        rig.holdContext = true;
        auto chat = rig.make();
        chat->send("Перепиши сцену");
        QVERIFY(chat->isRunning());
        chat->cancel();
        QVERIFY(!chat->isRunning());
        // The plan arrives after the cancel and has to be dropped, not start a run late.
        rig.heldContext->addResult(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
        rig.heldContext->finish();
        // Something that must not happen cannot be waited for, so the event loop gets 20 ms in
        // which a late request would show.
        QTest::qWait(20);
        QVERIFY(rig.provider->requests.isEmpty());
        QCOMPARE(rig.provider->leases, 0);
        QCOMPARE(transcript(*chat), QStringList { "user Перепиши сцену" });
        QVERIFY(chat->history().isEmpty());
        // Idle and not cancelled: there was no run yet that could be cancelled.
        QCOMPARE(chat->run().status(), AgentRunStatus::idle);
    }

    // A failure while preparing shows as a failed run and keeps the author's message.
    void aFailedPreparationIsAFailedRun()
    {
        ChatRig rig;
        // Thrown straight from the context callback, not delivered through a failed future.
        rig.contextHook = [](const BookContextRequest &) {
            throw MorvaneException(QStringLiteral("Не удалось прочитать главу: файл повреждён."));
        };
        auto chat = rig.make();
        chat->send("Что в главе?");
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::failed);
        QCOMPARE(chat->run().error()->toString(),
            QStringLiteral("Не удалось прочитать главу: файл повреждён."));
        QVERIFY(!chat->isRunning());
        QCOMPARE(transcript(*chat), QStringList { "user Что в главе?" });
        QVERIFY(chat->history().isEmpty());
    }

    void confirmationsAskTheAuthor()
    {
        ChatRig rig;
        auto tool = writeTool();
        rig.provider->script = { ScriptedTurn::call("c1", "rename_chapter", R"({"title":"Море"})"),
            ScriptedTurn::text("Готово") };
        auto chat = rig.make({ tool });
        chat->send("Переименуй главу");
        QTRY_VERIFY(chat->pendingConfirmation().has_value());
        QCOMPARE(chat->pendingConfirmation()->toolName, QStringLiteral("rename_chapter"));
        // Waited for separately, since the confirmation can be visible to the author before the
        // run's status follows.
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::waitingForConfirmation);
        QVERIFY(!chat->canSend());
        chat->send("что-то"); // ignored while the author is asked
        QCOMPARE(chat->messages().size(), 1);

        // A refusal does not end the run. The tool stays uncalled, the model gets the refusal as
        // the tool's result, and its next scripted answer closes the run.
        chat->resolveConfirmation(false);
        QVERIFY(idle(*chat));
        QVERIFY(tool->calls.isEmpty());
        QCOMPARE(lastToolAnswer(*rig.provider),
            QStringLiteral(R"({"error":"Автор отклонил операцию «rename_chapter». Не повторяйте её без новых указаний."})"));
        QCOMPARE(transcript(*chat), (QStringList { "user Переименуй главу", "agent Готово" }));
    }

    // Switching to actions without confirmation approves the call that waits, and later calls
    // run without asking; the switch is never saved.
    void allowingActionsApprovesThePendingCall()
    {
        ChatRig rig;
        auto tool = writeTool();
        rig.provider->script = { ScriptedTurn::call("c1", "rename_chapter", R"({"title":"А"})"),
            ScriptedTurn::call("c2", "rename_chapter", R"({"title":"Б"})"), ScriptedTurn::text("Ок") };
        auto chat = rig.make({ tool });
        chat->send("Переименуй дважды");
        QTRY_VERIFY(chat->pendingConfirmation().has_value());
        chat->setAllowActionsWithoutConfirmation(true);
        // Checked without a turn of the event loop: the switch itself clears the waiting
        // confirmation.
        QVERIFY(!chat->pendingConfirmation());
        QVERIFY(idle(*chat));
        QCOMPARE(tool->calls.size(), 2);
        // Two calls but one request for confirmation: "c1" was asked about before the switch, "c2"
        // ran after it.
        int confirmations = 0;
        for (const AgentEvent &event : chat->run().events())
            confirmations += std::holds_alternative<AgentConfirmationRequired>(event);
        QCOMPARE(confirmations, 1);
    }

    void questionsGoToTheAuthor()
    {
        ChatRig rig;
        rig.provider->script = {
            ScriptedTurn::call("q1", "ask_author", R"({"question":"Какой тон?","options":[{"label":"Мягкий"}]})"),
            ScriptedTurn::text("Сделаю мягче") };
        auto chat = rig.make({ std::make_shared<AskAuthorTool>() });
        chat->send("Перепиши диалог");
        QTRY_VERIFY(chat->pendingQuestion().has_value());
        QTRY_COMPARE(chat->run().phase(), AgentRunPhase::waitingForAuthor);
        QVERIFY(chat->canCompose());
        // A blank message is not an answer, so the question goes on waiting.
        chat->send("   ");
        QVERIFY(chat->pendingQuestion().has_value());
        chat->send("  Мягкий  "); // answers the question, adds no author message
        QVERIFY(idle(*chat));
        QCOMPARE(transcript(*chat),
            (QStringList { "user Перепиши диалог", "question Мягкий", "agent Сделаю мягче" }));
        // The trimmed answer reaches the model as the tool's result, the same words the transcript
        // shows.
        QCOMPARE(lastToolAnswer(*rig.provider), QStringLiteral(R"({"answer":"Мягкий"})"));
    }

    // A second question dismisses the first, whose tool then reports that nobody answered.
    void aSecondQuestionDismissesTheFirst()
    {
        ChatRig rig;
        // Kept outside the tool, which returns without waiting for either answer, so that the test
        // can watch both futures after it is done.
        QFuture<std::optional<QString>> first;
        QFuture<std::optional<QString>> second;
        bool asked = false;
        auto asking = std::make_shared<FakeTool>("two_questions", ToolRisk::readOnly);
        asking->work = [&](const JsonValue &, const ToolExecutionContext &context) {
            first = context.askAuthor(AgentQuestion("Первый?", {}, false));
            second = context.askAuthor(AgentQuestion("Второй?", {}, false));
            asked = true;
            return QtFuture::makeReadyFuture(JsonValue::emptyObject());
        };
        // The silent second turn keeps the run alive, so the second question can still be
        // answered.
        rig.provider->script = { ScriptedTurn::call("t", "two_questions", "{}"), ScriptedTurn { {}, {}, {}, true } };
        auto chat = rig.make({ asking });
        chat->send("Спроси меня");
        QTRY_VERIFY(asked);
        // The dismissal reaches the tool through the run, on a later turn of the window thread.
        QTRY_VERIFY(first.isFinished());
        // A dismissed question finishes with an empty optional, which a tool can tell from any
        // text the author gives.
        QCOMPARE(first.result(), std::optional<QString>());
        QCOMPARE(chat->pendingQuestion()->question.question(), QStringLiteral("Второй?"));
        chat->answerQuestion("да");
        QTRY_VERIFY(second.isFinished());
        QCOMPARE(second.result(), std::optional<QString>("да"));
    }

    // While the author is asked, the model's silence does not count; afterwards it does again.
    // The test keeps the silence's clock: a busy machine that holds the window thread back is
    // neither silence nor a reply.
    void silenceIsForgivenWhileTheAuthorIsAsked()
    {
        // Declared before the rig and the chat, so it is destroyed after both; the runtime keeps a
        // plain pointer to it.
        test::ManualClock clock;
        ChatRig rig;
        rig.responseTimeout = std::chrono::milliseconds(60);
        rig.silenceClock = &clock;
        rig.provider->script = { ScriptedTurn::call("q1", "ask_author", R"({"question":"Да?","options":[]})"),
            ScriptedTurn { {}, {}, {}, true } };
        auto chat = rig.make({ std::make_shared<AskAuthorTool>() });
        chat->send("Начни");
        QTRY_VERIFY(chat->pendingQuestion().has_value());
        // An hour against a limit of 60 ms: were the wait for the author counted, the run would
        // fail here.
        clock.advance(std::chrono::hours(1));
        // The question reaches the author at once and the run hears of it a turn later; an
        // alarm rung meanwhile would have failed the run for good, so waiting proves nothing lost.
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::waitingForConfirmation);
        chat->answerQuestion("Да");
        // The second request gets the silent turn, so from here on the model is the one being
        // waited for.
        QTRY_COMPARE(rig.provider->requests.size(), 2);
        // 59 ms leave the run going and one more makes 60, which fails it. The hour spent on the
        // question has not been added.
        clock.advance(std::chrono::milliseconds(59));
        QVERIFY(chat->isRunning());
        clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::failed);
        QCOMPARE(chat->run().error()->kind(), AgentFailureKind::timeout);
        QCOMPARE(chat->run().error()->message(), QStringLiteral("Модель не ответила"));
        QCOMPARE(rig.provider->releases, 1);
        QCOMPARE(transcript(*chat), (QStringList { "user Начни", "question Да" }));
    }

    // A model that keeps calling tools is stopped by the gate at 24 calls and by the runtime at
    // 50 requests; the author reads why in the transcript.
    void aRunStopsAfterFiftyRoundTrips()
    {
        ChatRig rig;
        auto read = std::make_shared<FakeTool>("list_pages", ToolRisk::readOnly);
        // The script is empty, so the fallback answers every request with the same tool call and
        // the model never finishes by itself.
        rig.provider->fallback = ScriptedTurn::call("c", "list_pages", "{}");
        auto chat = rig.make({ read });
        chat->send("Работай");
        QVERIFY(idle(*chat));
        QCOMPARE(chat->run().status(), AgentRunStatus::failed);
        QCOMPARE(rig.provider->requests.size(), 50);
        // Every answer asked for the tool with the same empty arguments, yet it ran three times.
        // The later calls are refused before they reach it, and the model reads the limit error as
        // their result.
        QCOMPARE(read->calls.size(), 3);
        QVERIFY(lastToolAnswer(*rig.provider).contains("AgentLimitExceeded: "));
        // The notice is an ordinary agent line, although the run itself counts as failed.
        QCOMPARE(transcript(*chat).last(),
            QStringLiteral("agent Агент остановлен: больше 50 обращений к модели за один запуск. "
                           "Напишите, как продолжить."));
        QCOMPARE(rig.provider->releases, 1);
    }

    void cancellingARunRecordsWhatStreamed()
    {
        ChatRig rig;
        rig.provider->script = { ScriptedTurn { {}, {}, {}, true } };
        auto chat = rig.make();
        chat->send("Пиши");
        // Both waits are needed: a cancel during preparation would leave the status idle, and this
        // test is about a run that already waits for the model.
        QTRY_VERIFY(chat->run().isActive());
        QTRY_COMPARE(rig.provider->requests.size(), 1);
        chat->cancel();
        QCOMPARE(chat->run().status(), AgentRunStatus::cancelled);
        QVERIFY(!chat->isRunning());
        // The lease is back as soon as cancel() returns, while the reply object goes later, so the
        // next check has to wait.
        QCOMPARE(rig.provider->releases, 1);
        QTRY_VERIFY(rig.provider->openReplies.isEmpty());
        QCOMPARE(transcript(*chat), QStringList { "user Пиши" });
        // The silent model streamed nothing, so there is nothing to remember. The author's message
        // stays in the transcript, and the session is saved all the same.
        QVERIFY(chat->history().isEmpty());
        QTRY_COMPARE(rig.store->saves.size(), 1);

        // The script is used up, so the provider gives its plain "Готово.". The author's line
        // appears once: a retry does not add it again.
        chat->retryLast();
        QVERIFY(idle(*chat));
        QCOMPARE(transcript(*chat), (QStringList { "user Пиши", "agent Готово." }));
    }

    // Disposing during a run answers the confirmation no, cancels the stream and records nothing.
    void disposeDuringARun()
    {
        ChatRig rig;
        auto tool = writeTool();
        // There is no second turn on purpose: if the refusal were sent to the model, the provider
        // would still answer and the count of requests below would be 2.
        rig.provider->script = { ScriptedTurn::call("c1", "rename_chapter", R"({"title":"А"})") };
        auto chat = rig.make({ tool });
        chat->send("Переименуй");
        QTRY_VERIFY(chat->pendingConfirmation().has_value());
        chat->dispose();
        QTest::qWait(20);
        QVERIFY(tool->calls.isEmpty());
        QCOMPARE(rig.provider->releases, 1);
        QCOMPARE(rig.provider->requests.size(), 1);
        // This is where disposing differs from cancelling, which does save the session.
        QVERIFY(rig.store->saves.isEmpty());
        QCOMPARE(chat->messages().size(), 1);
    }

    // Memory and the character in focus go before the book, a blank line between them; a light
    // run still waits for the memory but carries none of it.
    void memoryAndCharacterFocus()
    {
        ChatRig rig;
        // Both callbacks are set before make(), which copies them into the chat.
        rig.memoryContext = [] { return std::optional<QString>("Автор просит обращаться на ты."); };
        rig.characterContext = [](const QString &id) {
            return id == "char-1" ? std::optional(AgentCharacterContext { "Карточка Анны", "Анна" })
                                  : std::nullopt;
        };
        auto chat = rig.make();
        QSignalSpy changed(chat.get(), &AgentChatController::changed);
        chat->focusOnCharacter(QStringLiteral("char-1"));
        // Choosing the same character again changes nothing, so the spy must hold one signal and
        // not two.
        chat->focusOnCharacter(QStringLiteral("char-1"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(chat->characterFocusName(), std::optional<QString>("Анна"));
        chat->send("Что Анна знает о море?");
        QVERIFY(idle(*chat));
        QCOMPARE(rig.contextRequests.at(0).memoryContext,
            QStringLiteral("Автор просит обращаться на ты.\n\nКарточка Анны"));
        // An id without a card clears the focus instead of keeping the former one.
        chat->focusOnCharacter(QStringLiteral("char-404"));
        QVERIFY(!chat->characterFocusName());
        chat->send("Спасибо!");
        QVERIFY(idle(*chat));
        // The focus is gone by now but the memory callback still returns text, so the empty string
        // shows that the light run left it out.
        QCOMPARE(rig.contextRequests.at(1).memoryContext, QString());
        QCOMPARE(rig.memoryLoads, 2);
    }

    // A run that only proposed edits shows them as corrections; the history keeps the author's
    // message and the tool exchange but no answer text.
    void aRunOfProposalsOnly()
    {
        ChatRig rig;
        // Declared readOnly, so the proposal runs without a confirmation.
        auto propose = std::make_shared<FakeTool>("propose_edit", ToolRisk::readOnly);
        propose->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(argumentsOf(R"({"editId":"edit-1"})"));
        };
        rig.provider->script = { ScriptedTurn::call("p1", "propose_edit", R"({"anchorQuote":"утро","replacement":"вечер","reason":"время"})"),
            ScriptedTurn {} };
        auto chat = rig.make({ propose });
        chat->send("Сделай вечер");
        QVERIFY(idle(*chat));
        QCOMPARE(transcript(*chat), (QStringList { "user Сделай вечер", "correction edit-1" }));
        // Put together from both sides of the exchange: the id comes from the tool's result, the
        // quote, replacement and reason from the call's arguments. The arguments name no kind, and
        // "replace" is what shows.
        QCOMPARE(*chat->messages().at(1).correction(), AgentChatCorrection("edit-1", "replace", "утро", "вечер", "время", false));
        QCOMPARE(roles(chat->history()), (QStringList { "user", "assistant", "tool" }));
    }

    // A cancelled run that wrote no text adds nothing to the history, but its finished
    // proposals still show.
    void aCancelledRunKeepsItsProposals()
    {
        ChatRig rig;
        auto propose = std::make_shared<FakeTool>("propose_edit", ToolRisk::readOnly);
        propose->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(argumentsOf(R"({"editId":"edit-2"})"));
        };
        rig.provider->script = { ScriptedTurn::call("p1", "propose_edit", R"({"anchorQuote":"a"})"),
            ScriptedTurn { {}, {}, {}, true } };
        auto chat = rig.make({ propose });
        chat->send("Правь");
        // The second request is sent once the tool's result is in, so the proposal is surely
        // finished before the cancel.
        QTRY_COMPARE(rig.provider->requests.size(), 2);
        chat->cancel();
        QCOMPARE(transcript(*chat), (QStringList { "user Правь", "correction edit-2" }));
        // A completed run keeps such a tool exchange in its history; a cancelled one without text
        // drops it.
        QVERIFY(chat->history().isEmpty());
    }

    // Cancelling while a confirmation waits refuses it without asking the model again.
    void cancelWhileAConfirmationWaits()
    {
        ChatRig rig;
        auto tool = writeTool();
        rig.provider->script = { ScriptedTurn::call("c1", "rename_chapter", R"({"title":"А"})") };
        auto chat = rig.make({ tool });
        chat->send("Переименуй");
        QTRY_VERIFY(chat->pendingConfirmation().has_value());
        chat->cancel();
        // The confirmation is gone as soon as cancel() returns, with no turn of the event loop
        // between.
        QVERIFY(!chat->pendingConfirmation());
        QCOMPARE(chat->run().status(), AgentRunStatus::cancelled);
        QTest::qWait(20);
        QCOMPARE(rig.provider->requests.size(), 1);
        QVERIFY(tool->calls.isEmpty());
        QCOMPARE(rig.provider->releases, 1);
    }

    // A model of a provider nobody serves fails the run in words, and the lease stays untouched.
    void aProviderWithoutAClientFails()
    {
        ChatRig rig;
        // Wired by hand because the rig's model belongs to "fake", the provider it serves. Here
        // the model names "other", and the optional callbacks and the store are left empty.
        AgentChatDependencies deps {
            std::make_shared<AgenticAiRuntime>(QList<std::shared_ptr<AgenticProviderAdapter>> { rig.provider }),
            ModelDescriptor("other", "m", "M", {}, 128000),
            [](const BookContextRequest &) {
                return QtFuture::makeReadyFuture(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
            },
            {}, MorvaneToolRegistry(), {}, {}, {}, {}, {} };
        AgentChatController chat(std::move(deps));
        chat.send("Помоги");
        QTRY_COMPARE(chat.run().status(), AgentRunStatus::failed);
        QCOMPARE(chat.run().error()->toString(), QStringLiteral("ProviderException: Нет клиента для провайдера «other»."));
        // The provider lookup fails before any agent is created, so no release is due either.
        QCOMPARE(rig.provider->leases, 0);
    }

    void restoreOpensAFreshSessionBesideStoredOnes()
    {
        ChatRig rig;
        const AgentSession older(QStringLiteral("session-1"), QStringLiteral("Старый"),
            UtcTime::fromMicroseconds(1000), { AgentChatMessage(AgentChatRole::user, "Было") },
            { AiMessage::text(AiRole::user, "Было") });
        // A stored session without messages, which restoring is expected to leave out.
        const AgentSession empty(QStringLiteral("session-2"), QStringLiteral("Пустой"),
            UtcTime::fromMicroseconds(2000));
        // The stored state names "session-1" as active, yet restoring opens a fresh session and
        // merely lists that one.
        rig.store->stored = AgentSessionStoreState { { empty, older }, QStringLiteral("session-1") };
        auto chat = rig.make();
        chat->restoreSessions();
        // The fresh session at index 0 and the stored one with messages at index 1.
        QTRY_COMPARE(chat->sessions().size(), 2);
        QVERIFY(chat->messages().isEmpty());
        QCOMPARE(chat->activeSession().title(), QStringLiteral("Новый диалог"));
        QCOMPARE(chat->sessions().at(1).id(), QStringLiteral("session-1"));
        QVERIFY(chat->hasSessionChoices());
        QVERIFY(chat->switchSession("session-1"));
        QCOMPARE(transcript(*chat), QStringList { "user Было" });
        // Switching to the session that is already open is refused, just like an unknown id.
        QVERIFY(!chat->switchSession("session-1"));
        QVERIFY(!chat->switchSession("nope"));

        ChatRig bare;
        bare.store->stored = AgentSessionStoreState { { empty }, QStringLiteral("session-2") };
        auto fresh = bare.make();
        const QString initial = fresh->activeSession().id();
        fresh->restoreSessions();
        // The list has one session before and after the load, so no change can be waited for; the
        // pause lets the load finish.
        QTest::qWait(20);
        QCOMPARE(fresh->sessions().size(), 1);
        // The same id shows that the first session was kept, not replaced by another empty one.
        QCOMPARE(fresh->activeSession().id(), initial);
    }

    // Sessions loaded after the author began talking join the list; the active one stays.
    void restoreAfterTheAuthorBeganTalking()
    {
        ChatRig rig;
        const AgentSession older(QStringLiteral("session-1"), QStringLiteral("Старый"),
            UtcTime::fromMicroseconds(1000), { AgentChatMessage(AgentChatRole::user, "Было") });
        rig.store->stored = AgentSessionStoreState { { older }, QStringLiteral("session-1") };
        auto chat = rig.make();
        chat->send("Привет");
        // Taken before the restore, to show below that the stored active id does not take over a
        // conversation already begun.
        const QString active = chat->activeSession().id();
        chat->restoreSessions();
        // The answer and the stored sessions may arrive in either order, so both are waited for
        // before the checks.
        QVERIFY(idle(*chat));
        QTRY_COMPARE(chat->sessions().size(), 2);
        QCOMPARE(chat->activeSession().id(), active);
        QCOMPARE(transcript(*chat).first(), QStringLiteral("user Привет"));
    }
};

MORVANE_TEST(TestAgentChatController)
#include "tst_agent_chat_controller.moc"
