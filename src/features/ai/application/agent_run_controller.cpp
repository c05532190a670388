/*
 * Projects the events of one agent run onto state that can be shown: text, timeline, tool
 * activities, phase, status, usage and error. start() takes over a stream and listens to it,
 * onEvent() folds each event into the fields, and changed() tells observers to read them again. A
 * run leaves the active states through a completion or failure event, the end of the stream, or
 * cancel(). At most one stream is attached at a time, and a stream is disconnected before it is
 * dropped, so a late event cannot touch the next run.
 */
#include "features/ai/application/agent_run_controller.h"

namespace morvane {

AgentRunController::AgentRunController(QObject *parent)
    : QObject(parent)
{
}

AgentRunController::~AgentRunController()
{
    // The stream is a child object and would be deleted anyway, but only cancel() inside
    // dropStream() tells its producer to stop.
    dropStream();
}

bool AgentRunController::isActive() const
{
    return m_status == AgentRunStatus::running
        || m_status == AgentRunStatus::waitingForConfirmation;
}

void AgentRunController::start(AgentEventStream *events)
{
    dropStream();
    // The usage goes on adding up over the runs of one session.
    clearRun(AgentRunStatus::running);
    emit changed();

    if (!events || m_disposed)
        return;
    m_stream = events;
    // Takes ownership, so the caller must not delete the stream; dropStream() or cancel() disposes
    // of it later.
    events->setParent(this);
    connect(events, &AgentEventStream::eventArrived, this, &AgentRunController::onEvent);
    connect(events, &AgentEventStream::failed, this, &AgentRunController::onFailed);
    connect(events, &AgentEventStream::ended, this, &AgentRunController::onEnded);
    events->listen();
}

void AgentRunController::dropStream()
{
    if (!m_stream)
        return;
    AgentEventStream *stream = m_stream;
    // Cleared before cancel() runs the producer's callback, so a nested call finds no stream and
    // returns at once.
    m_stream = nullptr;
    disconnect(stream, nullptr, this, nullptr);
    stream->cancel();
    // Deletion is deferred because this can run inside a slot called by the very stream being
    // dropped.
    stream->deleteLater();
}

void AgentRunController::onEvent(const AgentEvent &event)
{
    m_events.append(event);
    std::visit(
        [this](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, AgentThinkingPulse>) {
                m_phase = AgentRunPhase::thinking;
                m_status = AgentRunStatus::running;
            } else if constexpr (std::is_same_v<E, AgentUsageReported>) {
                // Reports are added up, not replaced: 100 tokens and then 50 count as 150.
                // clearRun() leaves the sum alone, and only reset() drops it.
                m_usage = m_usage ? *m_usage + e.usage : e.usage;
            } else if constexpr (std::is_same_v<E, AgentTextDelta>) {
                // Text that resumes after a tool step is the model's next message: a paragraph
                // of its own, else the answer kept in the transcript glues the two together
                // ("…структуру.Книга…").
                const bool afterTool = !m_timeline.isEmpty()
                    && std::holds_alternative<AgentRunTimelineTool>(m_timeline.last());
                // The check must run before appendTimelineText(), which makes text the last
                // timeline item. "A", a tool and then "B" give "A\n\nB" in m_text, while the
                // timeline keeps "A" and "B" as separate items without the added break.
                if (afterTool && !m_text.trimmed().isEmpty() && !m_text.endsWith(QStringLiteral("\n\n")))
                    m_text += QStringLiteral("\n\n");
                m_text += e.text;
                appendTimelineText(e.text);
                m_phase = AgentRunPhase::responding;
                m_status = AgentRunStatus::running;
            } else if constexpr (std::is_same_v<E, AgentConfirmationRequired>) {
                m_status = AgentRunStatus::waitingForConfirmation;
                m_phase = AgentRunPhase::waitingForConfirmation;
            } else if constexpr (std::is_same_v<E, AgentQuestionRequested>) {
                m_status = AgentRunStatus::waitingForConfirmation;
                m_phase = AgentRunPhase::waitingForAuthor;
            } else if constexpr (std::is_same_v<E, AgentToolCallRequested>) {
                projectToolActivity(e.call, std::nullopt);
                m_phase = AgentRunPhase::usingTool;
                m_status = AgentRunStatus::running;
            } else if constexpr (std::is_same_v<E, AgentToolCallCompleted>) {
                projectToolActivity(e.call, e.result);
                m_phase = AgentRunPhase::waitingForModel;
                m_status = AgentRunStatus::running;
            } else if constexpr (std::is_same_v<E, AgentCompleted>) {
                m_messages = e.messages;
                m_status = AgentRunStatus::completed;
            } else if constexpr (std::is_same_v<E, AgentFailed>) {
                m_error = e.error;
                m_status = AgentRunStatus::failed;
            }
        },
        event);
    emit changed();
}

void AgentRunController::onFailed(const AgentFailure &error)
{
    m_error = error;
    m_status = AgentRunStatus::failed;
    emit changed();
}

void AgentRunController::onEnded()
{
    // A completion or failure that has already set the status is kept. Only a stream that ends
    // while the run is still active, without such an event, counts as completed here.
    if (isActive())
        m_status = AgentRunStatus::completed;
    emit changed();
}

void AgentRunController::appendTimelineText(const QString &piece)
{
    if (!m_timeline.isEmpty()) {
        if (auto *last = std::get_if<AgentRunTimelineText>(&m_timeline.last())) {
            last->text += piece;
            return;
        }
    }
    m_timeline.append(AgentRunTimelineText { piece });
}

// An equal id decides first. Without one, the newest unfinished activity with the same tool name
// is taken, which lets a completion with no id find its request.
std::optional<qsizetype> AgentRunController::activityIndex(const AiToolCallPart &call) const
{
    if (!call.id().isEmpty()) {
        for (qsizetype i = 0; i < m_toolActivities.size(); ++i) {
            if (m_toolActivities.at(i).call.id() == call.id())
                return i;
        }
    }
    for (qsizetype i = m_toolActivities.size() - 1; i >= 0; --i) {
        const AgentToolActivity &activity = m_toolActivities.at(i);
        if (!activity.completed && activity.call.name() == call.name())
            return i;
    }
    return std::nullopt;
}

void AgentRunController::projectToolActivity(
    const AiToolCallPart &call, const std::optional<AiToolResultPart> &result)
{
    const std::optional<qsizetype> index = activityIndex(call);
    // A request without a result only opens a record, so a repeated request for a known call
    // changes nothing. A completion whose request was not recorded adds a finished activity
    // directly.
    if (!result) {
        if (index)
            return;
        const AgentToolActivity activity { call, false, std::nullopt };
        m_toolActivities.append(activity);
        m_timeline.append(AgentRunTimelineTool { activity });
        return;
    }
    const AgentToolActivity activity { call, true, result };
    if (!index) {
        m_toolActivities.append(activity);
        m_timeline.append(AgentRunTimelineTool { activity });
        return;
    }
    // The old value must be copied before it is overwritten, because the timeline holds its own
    // copy of the activity and is searched by equality with that old value.
    const AgentToolActivity old = m_toolActivities.at(*index);
    m_toolActivities[*index] = activity;
    for (AgentRunTimelineItem &item : m_timeline) {
        auto *tool = std::get_if<AgentRunTimelineTool>(&item);
        if (tool && tool->activity == old)
            tool->activity = activity;
    }
}

void AgentRunController::resumeAfterConfirmation(bool approved)
{
    // A question to the author uses the same status as a confirmation, so both resume here. A call
    // in any other state is ignored, and a late answer cannot revive a stopped run.
    if (m_status != AgentRunStatus::waitingForConfirmation)
        return;
    m_status = AgentRunStatus::running;
    m_phase = approved ? AgentRunPhase::usingTool : AgentRunPhase::waitingForModel;
    emit changed();
}

void AgentRunController::cancel()
{
    if (!isActive())
        return;
    AgentEventStream *stream = m_stream;
    // Detached before changed() is emitted, so a slot that starts a new run from it does not have
    // its stream cancelled below; the old one is reached through the local pointer.
    m_stream = nullptr;
    if (stream) {
        // From here the order matters: takeArrived() has to come before stream->cancel(), which
        // empties the queue and would lose the finished tools.
        disconnect(stream, nullptr, this, nullptr);
        // A tool that ran before the stop has changed the book (a proposal made, a note
        // written) even if its end had not reached us yet: it stays in the run's record. Text
        // still on its way is dropped with the rest.
        for (const AgentEvent &event : stream->takeArrived()) {
            if (const auto *requested = std::get_if<AgentToolCallRequested>(&event))
                projectToolActivity(requested->call, std::nullopt);
            else if (const auto *completed = std::get_if<AgentToolCallCompleted>(&event))
                projectToolActivity(completed->call, completed->result);
        }
    }
    m_status = AgentRunStatus::cancelled;
    emit changed();
    if (stream) {
        stream->cancel();
        stream->deleteLater();
    }
}

void AgentRunController::reset()
{
    // An active run has to be cancelled first; until then the call does nothing.
    if (isActive())
        return;
    clearRun(AgentRunStatus::idle);
    m_usage.reset();
    emit changed();
}

// Does not emit changed(), so that callers can finish their own updates and notify observers once.
void AgentRunController::clearRun(AgentRunStatus status)
{
    m_text.clear();
    m_events.clear();
    m_toolActivities.clear();
    m_timeline.clear();
    m_messages.clear();
    m_error.reset();
    m_status = status;
    m_phase = AgentRunPhase::waitingForModel;
}

void AgentRunController::dispose()
{
    // Set before the stream is dropped, so a start() called from the producer's cancel callback no
    // longer attaches a stream.
    m_disposed = true;
    dropStream();
}

} // namespace morvane
