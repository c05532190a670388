// Follows one run's event stream and keeps what the agent panel shows while it goes on: status
// and phase, the streamed answer, the timeline of text and tool steps, the tool activities, the
// token usage and the error. One run at a time: starting a run drops the previous stream.
#pragma once

#include "features/ai/application/agent_event_stream.h"
#include "features/ai/domain/agent_event.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>
#include <variant>

namespace morvane {

enum class AgentRunStatus { idle, running, waitingForConfirmation, completed, failed, cancelled };
enum class AgentRunPhase {
    waitingForModel,
    thinking,
    responding,
    usingTool,
    waitingForConfirmation,
    waitingForAuthor,
};

struct AgentToolActivity
{
    AiToolCallPart call;
    bool completed = false;
    std::optional<AiToolResultPart> result;
    bool operator==(const AgentToolActivity &) const = default;
};

struct AgentRunTimelineText
{
    QString text;
    bool operator==(const AgentRunTimelineText &) const = default;
};
struct AgentRunTimelineTool
{
    AgentToolActivity activity;
    bool operator==(const AgentRunTimelineTool &) const = default;
};
using AgentRunTimelineItem = std::variant<AgentRunTimelineText, AgentRunTimelineTool>;

class AgentRunController : public QObject
{
    Q_OBJECT

public:
    explicit AgentRunController(QObject *parent = nullptr);
    ~AgentRunController() override;

    AgentRunStatus status() const { return m_status; }
    AgentRunPhase phase() const { return m_phase; }
    // Running or waiting for the author.
    bool isActive() const;
    const QString &text() const { return m_text; }
    const QList<AgentEvent> &events() const { return m_events; }
    const QList<AgentToolActivity> &toolActivities() const { return m_toolActivities; }
    const QList<AgentRunTimelineItem> &timeline() const { return m_timeline; }
    // The run's messages from AgentCompleted; empty until then.
    const QList<AiMessage> &messages() const { return m_messages; }
    const std::optional<AgentFailure> &error() const { return m_error; }
    // The sum since the last reset(): it adds up over the runs of one session.
    const std::optional<AgentRunUsage> &usage() const { return m_usage; }

    // Takes `events` over (its parent becomes this controller) and listens to it.
    void start(AgentEventStream *events);
    // The author answered a confirmation (approved or not) or a question (approved).
    void resumeAfterConfirmation(bool approved);
    // Stops following an active run; the stream's producer stops its request.
    void cancel();
    // Back to idle; ignored while a run is active.
    void reset();
    void dispose();

signals:
    void changed();

private:
    void onEvent(const AgentEvent &event);
    void onFailed(const AgentFailure &error);
    void onEnded();
    void dropStream();
    // Everything of the run but its usage, in `status`.
    void clearRun(AgentRunStatus status);
    void appendTimelineText(const QString &piece);
    std::optional<qsizetype> activityIndex(const AiToolCallPart &call) const;
    void projectToolActivity(const AiToolCallPart &call, const std::optional<AiToolResultPart> &result);

    AgentRunStatus m_status = AgentRunStatus::idle;
    AgentRunPhase m_phase = AgentRunPhase::waitingForModel;
    QString m_text;
    QList<AgentEvent> m_events;
    QList<AgentToolActivity> m_toolActivities;
    QList<AgentRunTimelineItem> m_timeline;
    QList<AiMessage> m_messages;
    std::optional<AgentFailure> m_error;
    std::optional<AgentRunUsage> m_usage;
    QPointer<AgentEventStream> m_stream;
    bool m_disposed = false;
};

} // namespace morvane
