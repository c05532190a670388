// The contract of every agent tool, the risk classes that decide whether the author is asked
// first, the context of a call, a book's catalogue of tools and the check of a call's arguments.
//
// How the agent is asynchronous, everywhere: a one-shot answer is a QFuture (already finished
// when the answer is there at once), waited for on the UI thread through deliveredTo(context, …)
// (core/base/delivered_to.h); a stream of run events is a QObject with signals (AgentEventStream).
#pragma once

#include "core/base/morvane_exception.h"
#include "core/model/json_value.h"
#include "features/ai/domain/agent_question.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

enum class ToolRisk { readOnly, reversibleWrite, destructive };

QString toolRiskName(ToolRisk risk);

// Puts a question to the author; the answer text comes later, or none.
using AskAuthorCallback = std::function<QFuture<std::optional<QString>>(const AgentQuestion &)>;

class ToolExecutionContext
{
public:
    ToolExecutionContext(QString runId, AskAuthorCallback askAuthor, QObject *owner)
        : m_runId(std::move(runId))
        , m_askAuthor(std::move(askAuthor))
        , m_owner(owner)
    { }
    // "run-" and the run's start in microseconds.
    const QString &runId() const { return m_runId; }
    QFuture<std::optional<QString>> askAuthor(const AgentQuestion &question) const;
    // The object that runs the call, on the window thread: a tool goes on there with what it
    // waits for (deliveredTo(owner(), …)), and stops once the run is gone.
    QObject *owner() const { return m_owner.data(); }

private:
    QString m_runId;
    AskAuthorCallback m_askAuthor;
    QPointer<QObject> m_owner;
};

// Expected failures of a tool, answered to the model as {"error": message}; the message is for
// the model and in Russian.
MORVANE_DECLARE_EXCEPTION(ToolStateError, MorvaneException)
MORVANE_DECLARE_EXCEPTION(ToolArgumentError, MorvaneException)

class MorvaneTool
{
public:
    virtual ~MorvaneTool() = default;

    // Lower case with underscores, unique in a registry.
    virtual QString name() const = 0;
    // The Russian instruction shown to the model.
    virtual QString description() const = 0;
    // A JSON schema object: "type" "object", "properties" and, where needed, "required".
    virtual JsonValue inputSchema() const = 0;
    virtual ToolRisk risk() const = 0;
    // Answers one JSON object; an expected failure is answered as {"error": …} or thrown as
    // ToolStateError / ToolArgumentError.
    virtual QFuture<JsonValue> execute(
        const JsonValue &arguments, const ToolExecutionContext &context) const = 0;
};

using MorvaneToolPointer = std::shared_ptr<const MorvaneTool>;

class MorvaneToolRegistry
{
public:
    MorvaneToolRegistry() = default;
    // A later tool with the name of an earlier one takes the earlier one's place.
    explicit MorvaneToolRegistry(const QList<MorvaneToolPointer> &tools);

    const QList<MorvaneToolPointer> &tools() const { return m_tools; }
    MorvaneToolPointer find(const QString &name) const;
    bool isEmpty() const { return m_tools.isEmpty(); }

private:
    QList<MorvaneToolPointer> m_tools;
};

// None when the arguments pass the top level of the tool's schema, else one Russian message.
// Integers must be written as integers: 2.0 is not one.
std::optional<QString> validateToolArguments(const MorvaneTool &tool, const JsonValue &arguments);

} // namespace morvane
