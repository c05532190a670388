/*
 * Passes a tool call through a fixed row of checks and turns the outcome into a JSON answer for
 * the model. ToolGate::call counts the call, checks the limits, validates the arguments and,
 * unless the tool only reads, waits for approval before execute runs it. Failures of the tool go
 * through answerForToolFailure, which picks between an answer and a rethrow. The counters are
 * shared by all calls of a gate, so earlier calls decide whether a later one is let through.
 */
#include "features/ai/application/tool_gate.h"

#include "core/base/delivered_to.h"
#include "core/model/project_json.h"
#include "features/ai/domain/agent_failure.h"
#include "features/project/infrastructure/future_steps.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace morvane {
namespace {

JsonValue errorAnswer(const QString &message)
{
    Json answer = Json::object();
    answer["error"] = json::toStd(message);
    return JsonValue(std::move(answer));
}

// What a tool's failure becomes: expected failures and ordinary exceptions are answered to the
// model; a type error or another programming error goes on up and ends the run.
JsonValue answerForToolFailure(std::exception_ptr failure)
{
    // The order of the handlers matters: std::invalid_argument and std::out_of_range derive from
    // std::logic_error, and Json::type_error from std::exception, so each must be caught before
    // its base.
    try {
        std::rethrow_exception(failure);
    } catch (const ToolStateError &error) {
        return expectedToolError(error.message());
    } catch (const ToolArgumentError &error) {
        return expectedToolError(error.message());
    } catch (const std::invalid_argument &error) {
        return expectedToolError(QString::fromUtf8(error.what()));
    } catch (const std::out_of_range &error) {
        return expectedToolError(QString::fromUtf8(error.what()));
    } catch (const std::logic_error &) {
        throw;
    } catch (const Json::type_error &) {
        throw;
    } catch (const std::exception &error) {
        return errorAnswer(exceptionText(error));
    }
}

} // namespace

JsonValue expectedToolError(const QString &message)
{
    const QString text = message.trimmed();
    return errorAnswer(text.isEmpty() ? QStringLiteral("Инструмент не выполнил операцию.") : text);
}

ToolGate::ToolGate(AskAuthorCallback askAuthor, ConfirmToolCallback confirm,
    std::function<void(const AiToolCallPart &)> onConfirmationRequired, QString runId,
    QObject *context, AgentLimits limits)
    : m_limits(limits)
    , m_confirm(std::move(confirm))
    , m_onConfirmationRequired(std::move(onConfirmationRequired))
    , m_context(std::move(runId), std::move(askAuthor), context)
    , m_continuationContext(context)
{
}

QFuture<JsonValue> ToolGate::call(const MorvaneToolPointer &tool, const JsonValue &arguments)
{
    return attemptStep([&]() -> QFuture<JsonValue> {
        // Counted before any check, so calls that are invalid or later declined use up the budget
        // too; with a limit of 24 the 25th fails.
        ++m_calls;
        if (m_calls > m_limits.maxToolCallsPerRun)
            throw AgentLimitExceeded(
                QStringLiteral("Больше %1 вызовов инструментов за один запуск.")
                    .arg(m_limits.maxToolCallsPerRun));

        const QByteArray key = tool->name().toUtf8() + ':' + arguments.compactText();
        // Repeats need not be consecutive: with a limit of three, a fourth call with the same name
        // and argument text fails even after other calls in between.
        const int seen = ++m_callCounts[key];
        if (seen > m_limits.maxRepeatedCalls)
            throw AgentLimitExceeded(
                QStringLiteral("Инструмент «%1» повторяет один и тот же вызов.").arg(tool->name()));

        // Comes before the confirmation, so the author is not asked about a call whose arguments
        // do not fit.
        if (const std::optional<QString> problem = validateToolArguments(*tool, arguments))
            return QtFuture::makeReadyFuture(errorAnswer(*problem));

        if (tool->risk() == ToolRisk::readOnly)
            return execute(tool, arguments);

        // Without a confirm callback a writing tool counts as declined.
        QFuture<bool> answer = m_confirm ? m_confirm(*tool, arguments)
                                         : QtFuture::makeReadyFuture(false);
        if (!answer.isFinished() && m_onConfirmationRequired)
            m_onConfirmationRequired(AiToolCallPart(QString(), tool->name(), arguments));
        // tool and arguments are captured by value, as the answer may come after call has returned
        // and its reference parameters are gone.
        return thenStep(answer, m_continuationContext.data(),
            [this, tool, arguments](bool approved) -> QFuture<JsonValue> {
                if (!approved)
                    return QtFuture::makeReadyFuture(errorAnswer(
                        QStringLiteral("Автор отклонил операцию «%1». Не повторяйте её без новых "
                                       "указаний.")
                            .arg(tool->name())));
                return execute(tool, arguments);
            });
    });
}

QFuture<JsonValue> ToolGate::execute(const MorvaneToolPointer &tool, const JsonValue &arguments)
{
    QFuture<JsonValue> running = attemptStep([&] { return tool->execute(arguments, m_context); });
    return deliveredTo(m_continuationContext.data(), running).ifFailed([] {
        return answerForToolFailure(std::current_exception());
    });
}

} // namespace morvane
