/*
 * Takes the author's text through a chat turn: it prepares the memory and book context, starts the
 * model run, passes the run's questions and confirmations to the author, and records the outcome.
 * The live transcript and history are held apart from the session list, and saveActiveSession
 * copies them back, so it must run before another session is activated. startRun raises the
 * generation and clears the recorded flag; later steps check the generation, and onRunChanged uses
 * the flag to record a turn once. Saves are queued as snapshots and written one at a time.
 */
#include "features/ai/application/agent_chat_controller.h"

#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/text/ids.h"
#include "features/ai/application/agent_conversation_rules.h"
#include "features/ai/domain/agent_limits.h"
#include "features/project/infrastructure/future_steps.h"

#include <algorithm>
#include <stdexcept>

namespace morvane {

AgentChatController::AgentChatController(AgentChatDependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_run(new AgentRunController(this))
{
    // The list gets a session before anything else can run, because activeSession and the saving
    // code index it by the active id without checking for -1.
    const AgentSession initial = makeSession();
    m_sessions.append(initial);
    m_activeSessionId = initial.id();
    connect(m_run, &AgentRunController::changed, this, &AgentChatController::onRunChanged);
}

AgentChatController::~AgentChatController()
{
    if (!m_disposed)
        dispose();
}

bool AgentChatController::isRunning() const
{
    // m_starting covers the time when memory and context are still loading and the run itself is
    // not active yet. Without it a second send could slip in.
    return m_starting || m_run->isActive();
}

bool AgentChatController::canSend() const
{
    return !isRunning() && !m_pendingConfirmation;
}

bool AgentChatController::canCompose() const
{
    return canSend() || m_pendingQuestion.has_value();
}

QList<AgentSession> AgentChatController::sessions() const
{
    QList<AgentSession> sorted = m_sessions;
    // Sorts a copy, so the stored order stays as it is; sessions with equal creation times keep
    // their list order.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const AgentSession &a, const AgentSession &b) { return a.createdAt() > b.createdAt(); });
    return sorted;
}

AgentSession AgentChatController::activeSession() const
{
    return m_sessions.at(sessionIndex(m_activeSessionId));
}

bool AgentChatController::hasSessionChoices() const
{
    // Empty sessions do not count: with the active session and one unused session the answer is
    // false.
    return std::any_of(m_sessions.begin(), m_sessions.end(), [this](const AgentSession &session) {
        return session.id() != m_activeSessionId && !session.isEmpty();
    });
}

std::optional<QString> AgentChatController::characterFocusName() const
{
    if (!m_characterFocusId || !m_deps.characterContext)
        return std::nullopt;
    const std::optional<AgentCharacterContext> context = m_deps.characterContext(*m_characterFocusId);
    if (!context)
        return std::nullopt;
    return context->name;
}

QFuture<void> AgentChatController::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QtFuture::makeReadyFuture();
    // This must come before the isRunning check: the question belongs to a run under way, and the
    // check below would silently drop the answer.
    if (m_pendingQuestion) {
        answerQuestion(trimmed);
        return QtFuture::makeReadyFuture();
    }
    if (isRunning() || m_pendingConfirmation)
        return QtFuture::makeReadyFuture();
    // The message enters the transcript before the run starts, since lastUserText reads it back
    // when the turn is recorded or retried.
    m_messages.append(AgentChatMessage(AgentChatRole::user, trimmed));
    renameActiveSession(trimmed);
    return startRun(trimmed);
}

QFuture<void> AgentChatController::startRun(const QString &text)
{
    // A light message travels with no history, memory, book or tools.
    const bool light = isLightweightConversation(text);
    // Makes any earlier preparation stale. If one began as 4 and a cancel raised the number to 5,
    // this run is 6, and the late result of 4 fails isCurrent.
    const quint64 generation = ++m_generation;
    m_turnRecorded = false;
    m_starting = true;
    m_history = sanitizedHistory(m_history);
    // The window does not include the message being sent: that goes into the prompt, and m_history
    // receives it when the turn is recorded.
    const QList<AiMessage> window
        = light ? QList<AiMessage>() : historyWindow(m_history, m_deps.model.contextWindow());
    emit changed();

    QFuture<void> prepared = attemptStep([&] { return prepareRun(text, light, generation, window); });
    return deliveredTo(this, prepared).ifFailed([this, generation] {
        failPreparation(generation);
    });
}

QFuture<void> AgentChatController::prepareRun(
    const QString &text, bool light, quint64 generation, const QList<AiMessage> &window)
{
    QFuture<void> memoryLoaded
        = m_deps.memoryLoad ? m_deps.memoryLoad() : QtFuture::makeReadyFuture();
    // Text and window are captured by value because this step may run after startRun has returned
    // and its locals are gone.
    QFuture<BookContextPlan> planned = thenStep(memoryLoaded, this, [this, text, light, window] {
        QString memory;
        if (!light) {
            QStringList pieces;
            if (m_deps.memoryContext)
                pieces.append(m_deps.memoryContext().value_or(QString()));
            if (m_characterFocusId && m_deps.characterContext) {
                const auto character = m_deps.characterContext(*m_characterFocusId);
                pieces.append(character ? character->card : QString());
            }
            // Blank pieces would leave stray separators: an empty memory and a card "A" must give
            // "A", not two line breaks and then "A". A character that is not found adds an empty
            // piece, which is dropped here too.
            pieces.removeIf([](const QString &piece) { return piece.trimmed().isEmpty(); });
            memory = pieces.join(QStringLiteral("\n\n"));
        }
        BookContextRequest request;
        request.text = text;
        request.contextWindow = m_deps.model.contextWindow();
        request.history = window;
        request.memoryContext = memory;
        if (!light && m_deps.liveOpenChapter)
            request.liveOpenChapter = m_deps.liveOpenChapter();
        request.includeBook = !light;
        return m_deps.buildContext(request);
    });
    return deliveredTo(this, planned)
        .andThen([this, text, light, generation, window](const BookContextPlan &plan) {
            // The author may have cancelled, or the chat been disposed, while the context was
            // being built; no request is sent then.
            if (!isCurrent(generation))
                return;
            // The system message comes first, then the earlier conversation; the new prompt is
            // passed separately.
            QList<AiMessage> messages { plan.systemMessage() };
            messages.append(window);
            // The callbacks are handed to the runtime and may be called after this object is gone.
            // They then answer at once with no reply or a refusal, so the caller is not left
            // waiting.
            QPointer<AgentChatController> self(this);
            AgentEventStream *stream = m_deps.runtime->send(
                plan.promptWith(text),
                [self](const AgentQuestion &question) {
                    return self ? self->askAuthor(question)
                                : QtFuture::makeReadyFuture(std::optional<QString>());
                },
                [self](const MorvaneTool &tool, const JsonValue &arguments) {
                    return self ? self->confirmTool(tool, arguments)
                                : QtFuture::makeReadyFuture(false);
                },
                messages, m_deps.model, light ? MorvaneToolRegistry() : m_deps.tools);
            m_run->start(stream);
            // Checked again because a listener reached from start may cancel the run, and
            // m_starting could then belong to a newer one. The flag falls only after start, so
            // isRunning has no gap between preparation and run.
            if (isCurrent(generation)) {
                m_starting = false;
                emit changed();
            }
        });
}

// Call it only while an exception is being handled, as the failure is built from the current one.
// A stale generation is ignored without a log entry.
void AgentChatController::failPreparation(quint64 generation)
{
    const AgentFailure failure = AgentFailure::fromCurrentException();
    if (!isCurrent(generation))
        return;
    qCWarning(lcAgent).noquote() << "Агент: запуск не подготовлен:" << failure.toString();
    m_starting = false;
    // The failure is fed in as a stream, so it reaches the author and onRunChanged by the same
    // route as a failure during a run.
    m_run->start(AgentEventStream::failing(failure));
}

QFuture<bool> AgentChatController::confirmTool(const MorvaneTool &tool, const JsonValue &arguments)
{
    if (m_allowWithoutConfirmation)
        return QtFuture::makeReadyFuture(true);
    // A request still waiting is refused before its completer is replaced; otherwise its future
    // would never complete.
    if (m_confirmation)
        m_confirmation->answer(false);
    m_pendingConfirmation = PendingToolConfirmation { tool.name(), arguments };
    m_confirmation.emplace();
    emit changed();
    return m_confirmation->future();
}

void AgentChatController::resolveConfirmation(bool approved)
{
    // Does nothing when no request waits, which lets cancel call it unconditionally.
    if (!m_confirmation || m_confirmation->isAnswered())
        return;
    // The members are cleared before the answer goes out. Answering may let the run continue at
    // once and ask for another confirmation, which a later reset would wipe.
    OnceCompleter<bool> completer = *m_confirmation;
    m_confirmation.reset();
    m_pendingConfirmation.reset();
    m_run->resumeAfterConfirmation(approved);
    completer.answer(approved);
    emit changed();
}

void AgentChatController::setAllowActionsWithoutConfirmation(bool value)
{
    if (value == m_allowWithoutConfirmation)
        return;
    m_allowWithoutConfirmation = value;
    // Turning the setting on also approves the action already waiting. resolveConfirmation emits
    // changed itself, hence the else.
    if (value && m_pendingConfirmation)
        resolveConfirmation(true);
    else
        emit changed();
}

QFuture<std::optional<QString>> AgentChatController::askAuthor(const AgentQuestion &question)
{
    // An older question gets an empty optional, meaning no answer, so that its future completes
    // before the new one takes its place.
    if (m_question)
        m_question->answer(std::nullopt);
    m_pendingQuestion = PendingAgentQuestion { question };
    m_question.emplace();
    emit changed();
    return m_question->future();
}

void AgentChatController::answerQuestion(const QString &answer)
{
    const QString trimmed = answer.trimmed();
    if (!m_pendingQuestion || !m_question || m_question->isAnswered() || trimmed.isEmpty())
        return;
    // Question and completer are copied out because both members are reset before the answer is
    // released, as in resolveConfirmation.
    const AgentQuestion question = m_pendingQuestion->question;
    OnceCompleter<std::optional<QString>> completer = *m_question;
    m_pendingQuestion.reset();
    m_question.reset();
    // Question and answer become one transcript record, which lastUserText skips, so a retry
    // repeats the original request and not this answer.
    m_messages.append(AgentChatMessage::ofQuestion(AgentChatQuestionRecord(question, trimmed)));
    m_run->resumeAfterConfirmation(true);
    completer.answer(trimmed);
    emit changed();
}

// Completes a waiting question without an answer. It leaves the transcript alone and emits
// nothing; onRunChanged emits after calling it.
void AgentChatController::dismissQuestion()
{
    std::optional<OnceCompleter<std::optional<QString>>> completer = m_question;
    m_pendingQuestion.reset();
    m_question.reset();
    if (completer)
        completer->answer(std::nullopt);
}

void AgentChatController::cancel()
{
    if (!isRunning() && !m_pendingConfirmation)
        return;
    // Read before the run is cancelled, since the end of this method depends on whether there was
    // a live run.
    const bool active = m_run->isActive();
    ++m_generation;
    m_starting = false;
    // The stream goes first: a refusal answered to a live run would send the model another
    // request before the cancel reached it.
    if (active)
        m_run->cancel();
    resolveConfirmation(false);
    dismissQuestion();
    // Cancelled during preparation: no run will report an end, so the turn is closed here.
    // Otherwise a later signal from the run could record a turn that never started.
    if (!active) {
        m_turnRecorded = true;
        emit changed();
    }
}

QFuture<void> AgentChatController::retryLast()
{
    if (isRunning() || m_pendingConfirmation)
        return QtFuture::makeReadyFuture();
    const QString text = lastUserText();
    // lastUserText gives a null string when the transcript has no message to repeat. The found
    // text is not appended again, so the transcript shows it once.
    if (text.isNull())
        return QtFuture::makeReadyFuture();
    return startRun(text);
}

void AgentChatController::onRunChanged()
{
    // The run signals many changes, also after its end; the flag lets only the first finished
    // state write to the transcript and history.
    if (!m_turnRecorded) {
        const AgentRunStatus status = m_run->status();
        if (status == AgentRunStatus::completed)
            recordCompletedTurn();
        else if (status == AgentRunStatus::failed || status == AgentRunStatus::cancelled)
            recordInterruptedTurn();
    }
    // A question cannot outlive its run; if it stayed, send would treat the author's next message
    // as an answer to it.
    if (!m_run->isActive() && m_pendingQuestion)
        dismissQuestion();
    emit changed();
}

QList<AgentChatCorrection> AgentChatController::runCorrections() const
{
    try {
        return completedCorrections(m_run->toolActivities());
    } catch (const std::logic_error &error) {
        // The gate checked the types before the tools ran; a mismatch here loses only the cards.
        qCWarning(lcAgent) << "Агент: правки запуска не прочитаны:" << error.what();
        return {};
    }
}

void AgentChatController::recordCompletedTurn()
{
    const QString text = m_run->text().trimmed();
    // Correction cards go in before the closing reply, so the transcript shows the changes first
    // and then the text.
    for (const AgentChatCorrection &correction : runCorrections())
        m_messages.append(AgentChatMessage::ofCorrection(correction));
    if (!text.isEmpty())
        m_messages.append(AgentChatMessage(AgentChatRole::assistant, text));

    QList<AiMessage> turn;
    bool turnHasText = false;
    // System messages and plain user prompts are left out: the next run builds its own system
    // message, and the author's bare text is stored below in place of the full prompt. User
    // messages that carry tool results stay, as they belong to the calls before them.
    for (const AiMessage &message : m_run->messages()) {
        if (message.role() == AiRole::system
            || (message.role() == AiRole::user && !message.hasToolResult()))
            continue;
        turn.append(boundedForHistory(message));
        turnHasText = turnHasText || !message.plainText().trimmed().isEmpty();
    }
    if (!turn.isEmpty() || !text.isEmpty()) {
        m_history.append(AiMessage::text(AiRole::user, lastUserText()));
        m_history.append(turn);
        // Adds the run's text only if no kept message has any. A turn of one tool call, its result
        // and the text "Done" is stored as user text, call, result, "Done"; had a kept message
        // held text, adding it could repeat the reply.
        if (!text.isEmpty() && !turnHasText)
            m_history.append(AiMessage::text(AiRole::assistant, text));
    }
    m_turnRecorded = true;
    saveActiveSession();
}

// Keeps what a failed or cancelled run had produced. Only the request and the partial text enter
// the history, without tool messages, as a call may have been cut off before its result. With no
// text the history stays unchanged, and a limit message goes to the transcript alone.
void AgentChatController::recordInterruptedTurn()
{
    const QString text = m_run->text().trimmed();
    for (const AgentChatCorrection &correction : runCorrections())
        m_messages.append(AgentChatMessage::ofCorrection(correction));
    if (!text.isEmpty())
        m_messages.append(AgentChatMessage(AgentChatRole::assistant, text));
    // A run stopped by its own limits says so in the transcript, where the author looks back.
    const std::optional<AgentFailure> &error = m_run->error();
    if (error && error->kind() == AgentFailureKind::limit)
        m_messages.append(AgentChatMessage(AgentChatRole::assistant, error->message()));
    if (!text.isEmpty()) {
        m_history.append(AiMessage::text(AiRole::user, lastUserText()));
        m_history.append(AiMessage::text(AiRole::assistant, text));
    }
    m_turnRecorded = true;
    saveActiveSession();
}

QString AgentChatController::lastUserText() const
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->role() == AgentChatRole::user && !it->correction() && !it->question())
            return it->text();
    }
    return QString();
}

void AgentChatController::renameActiveSession(const QString &text)
{
    const qsizetype index = sessionIndex(m_activeSessionId);
    // Only a session that still has the default title is renamed, so later messages do not change
    // the name.
    if (m_sessions.at(index).title() == kNewSessionTitle)
        m_sessions[index] = m_sessions.at(index).withTitle(sessionTitleFrom(text));
}

void AgentChatController::saveActiveSession()
{
    const qsizetype index = sessionIndex(m_activeSessionId);
    m_sessions[index] = m_sessions.at(index).withConversation(m_messages, m_history);
    persistSessions();
}

QFuture<void> AgentChatController::persistSessions()
{
    if (!m_deps.sessionStore)
        return QtFuture::makeReadyFuture();
    // The state is copied now, so changes made while the save waits in the queue do not leak into
    // it.
    PendingSave save { AgentSessionStoreState { sessions(), m_activeSessionId },
        std::make_shared<QPromise<void>>() };
    save.done->start();
    QFuture<void> done = save.done->future();
    m_saves.append(std::move(save));
    pumpSaves();
    return done;
}

void AgentChatController::pumpSaves()
{
    // One save at a time, oldest first, so an older state cannot land on top of a newer one.
    if (m_saving || m_saves.isEmpty())
        return;
    m_saving = true;
    const PendingSave save = m_saves.takeFirst();
    QFuture<void> saved = attemptStep([&] { return m_deps.sessionStore->save(save.state); });
    deliveredTo(this,
        thenStep(saved, this,
            [this] {
                return m_deps.onPersisted ? m_deps.onPersisted() : QtFuture::makeReadyFuture();
            }))
        .ifFailed([] {
            try {
                // Rethrows the exception being handled to learn its type; this is valid only
                // inside the failure handler. The error ends here, so one failed save does not
                // stop the queue.
                throw;
            } catch (const std::exception &error) {
                qCWarning(lcAgent).noquote()
                    << "Агент: сессии не сохранены:" << exceptionText(error);
            } catch (...) { }
        })
        .andThen([this, done = save.done] {
            // The future finishes after a failed save too, so its completion does not prove that
            // the sessions were written. m_saving must fall before pumpSaves, which would
            // otherwise return at once.
            done->finish();
            m_saving = false;
            pumpSaves();
        });
}

// Overwrites the live transcript and history, so callers save the current session first. The id
// must be in the list, and no run may be under way, because waiting completers are dropped here
// without an answer.
void AgentChatController::activateSession(const QString &id)
{
    m_activeSessionId = id;
    const AgentSession &session = m_sessions.at(sessionIndex(id));
    m_messages = session.messages();
    m_history = session.history();
    m_pendingConfirmation.reset();
    m_confirmation.reset();
    m_pendingQuestion.reset();
    m_question.reset();
    m_run->reset();
    emit changed();
}

AgentSession AgentChatController::makeSession()
{
    // If ids ending in 1000 and 1001 are taken, the new session gets 1002, and its creation time
    // is moved along with the id.
    qint64 micros = systemMicrosecondsNow();
    // Two sessions made in the same microsecond would share an id.
    while (sessionIndex(QStringLiteral("session-%1").arg(micros)) >= 0)
        ++micros;
    return AgentSession(QStringLiteral("session-%1").arg(micros), QString::fromUtf16(kNewSessionTitle),
        UtcTime::fromMicroseconds(micros));
}

qsizetype AgentChatController::sessionIndex(const QString &id) const
{
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id() == id)
            return i;
    }
    return -1;
}

bool AgentChatController::newSession()
{
    if (isRunning())
        return false;
    // Must come before activateSession, which replaces the live messages. The second save below
    // records the new session and the new active id.
    saveActiveSession();
    const AgentSession session = makeSession();
    m_sessions.append(session);
    activateSession(session.id());
    persistSessions();
    return true;
}

bool AgentChatController::switchSession(const QString &id)
{
    // An unknown id is refused here, so activateSession does not index the list with -1.
    if (isRunning() || id == m_activeSessionId || sessionIndex(id) < 0)
        return false;
    saveActiveSession();
    activateSession(id);
    persistSessions();
    return true;
}

QFuture<void> AgentChatController::restoreSessions()
{
    if (!m_deps.sessionStore)
        return QtFuture::makeReadyFuture();
    QFuture<AgentSessionStoreState> loaded
        = attemptStep([this] { return m_deps.sessionStore->load(); });
    return deliveredTo(this, loaded).andThen([this](const AgentSessionStoreState &state) {
        if (m_disposed)
            return;
        QList<AgentSession> stored;
        for (const AgentSession &session : state.sessions) {
            if (!session.isEmpty())
                stored.append(session);
        }
        if (stored.isEmpty())
            return;
        // The author began to write before loading finished: the live conversation stays active
        // and the stored sessions are only merged in, replacing those with the same id.
        if (!m_messages.isEmpty() || m_run->isActive()) {
            for (const AgentSession &session : stored) {
                const qsizetype index = sessionIndex(session.id());
                if (index >= 0)
                    m_sessions[index] = session;
                else
                    m_sessions.append(session);
            }
            emit changed();
            return;
        }
        m_sessions = stored;
        // The stored active id may be absent or name an empty session filtered out above; the
        // first stored session is taken then.
        const bool known = state.activeSessionId
            && std::any_of(stored.begin(), stored.end(),
                [&](const AgentSession &s) { return s.id() == *state.activeSessionId; });
        m_activeSessionId = known ? *state.activeSessionId : stored.first().id();
        const AgentSession &active = m_sessions.at(sessionIndex(m_activeSessionId));
        m_messages = active.messages();
        m_history = active.history();
        emit changed();
        // The chat opens on a fresh session, and the restored conversation stays available in the
        // list. newSession saves both.
        if (!m_messages.isEmpty())
            newSession();
    });
}

void AgentChatController::focusOnCharacter(const std::optional<QString> &characterId)
{
    if (characterId == m_characterFocusId)
        return;
    m_characterFocusId = characterId;
    emit changed();
}

void AgentChatController::useModel(
    std::shared_ptr<MorvaneAiRuntime> runtime, const ModelDescriptor &model)
{
    // Callers must make sure of this themselves, as the check disappears from builds without
    // assertions.
    Q_ASSERT(!isRunning());
    m_deps.runtime = std::move(runtime);
    m_deps.model = model;
    emit changed();
}

void AgentChatController::dispose()
{
    if (m_disposed)
        return;
    // The flag and the new generation make isCurrent false, so a preparation that finishes late
    // starts nothing.
    m_disposed = true;
    ++m_generation;
    // Disconnected before the run is disposed, so its last signals cannot record a turn or start a
    // save. The waiting confirmation and question are then answered, which completes their
    // futures.
    disconnect(m_run, nullptr, this, nullptr);
    m_run->dispose();
    if (m_confirmation)
        m_confirmation->answer(false);
    dismissQuestion();
}

} // namespace morvane
