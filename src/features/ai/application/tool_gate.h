// The one door of every tool call in a run: at most 24 calls, at most three identical ones, the
// arguments checked against the tool's schema, the author asked before any tool that writes,
// and a tool's expected failure answered to the model instead of ending the run. One gate per
// run; its counters only grow.
#pragma once

#include "features/ai/application/morvane_ai_runtime.h"
#include "features/ai/domain/agent_limits.h"
#include "features/ai/domain/morvane_tool.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace morvane {

class ToolGate
{
public:
    // `context` is the object on whose thread the continuations run, the tools' as well (their
    // ToolExecutionContext's owner); the gate does nothing more once it is gone.
    // `onConfirmationRequired` is called when the author's answer is not there at once.
    ToolGate(AskAuthorCallback askAuthor, ConfirmToolCallback confirm,
        std::function<void(const AiToolCallPart &)> onConfirmationRequired, QString runId,
        QObject *context, AgentLimits limits = kAgentLimits);

    // The JSON object that goes back to the model. Fails with AgentLimitExceeded past a limit,
    // with the failure of `confirm`, and with a programming error of the tool.
    QFuture<JsonValue> call(const MorvaneToolPointer &tool, const JsonValue &arguments);

    const ToolExecutionContext &context() const { return m_context; }
    int callCount() const { return m_calls; }

private:
    QFuture<JsonValue> execute(const MorvaneToolPointer &tool, const JsonValue &arguments);

    AgentLimits m_limits;
    ConfirmToolCallback m_confirm;
    std::function<void(const AiToolCallPart &)> m_onConfirmationRequired;
    ToolExecutionContext m_context;
    QPointer<QObject> m_continuationContext;
    int m_calls = 0;
    QHash<QByteArray, int> m_callCounts;
};

// {"error": the trimmed message}, or a fixed text when nothing is left of it.
JsonValue expectedToolError(const QString &message);

} // namespace morvane
