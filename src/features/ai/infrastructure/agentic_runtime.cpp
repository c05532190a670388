/*
 * Runs a conversation between a chat model and its tools and reports the progress on an event
 * stream. Listening to the stream starts the run. Each model message is stored, its tool calls are
 * answered one by one, and the grown conversation goes back to the model until a message asks for
 * no tool. The steps are chained by signals and futures, so requestModel and runNextCall first
 * check whether the sink was terminated while they waited. The agent's lease is taken before the
 * first request and given back on completion, failure or cancel.
 */
#include "features/ai/infrastructure/agentic_runtime.h"

#include "core/base/alarm_clock.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/model/project_json.h"
#include "core/text/utc_time.h"
#include "features/ai/application/tool_gate.h"
#include "features/ai/infrastructure/agent_event_stream_sink.h"
#include "features/project/infrastructure/future_steps.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace morvane {
namespace {

// A tool's failure reaches the model as an ordinary result, an object with the key "error", so the
// run goes on and the model can react to it.
JsonValue errorResult(const QString &message)
{
    Json answer = Json::object();
    answer["error"] = json::toStd(message);
    return JsonValue(std::move(answer));
}

// The provider gets such a call back with empty arguments, so the answer quotes what the model
// wrote.
JsonValue malformedArgumentsResult(const AiToolCallPart &call)
{
    constexpr qsizetype kQuoted = 300;
    // A string is taken as its raw content: its compact JSON would wrap it in quotes and escape
    // the quotes inside it a second time.
    QString written = call.arguments().isString()
        ? json::toQString(call.arguments().json().get<std::string>())
        : QString::fromUtf8(call.arguments().compactText());
    if (written.size() > kQuoted)
        written = written.left(kQuoted) + QStringLiteral("…");
    // Both values go through a single arg call, so a "%2" inside the tool's name stays as written
    // instead of being replaced.
    return errorResult(QStringLiteral("Аргументы вызова «%1» не являются JSON-объектом, вызов не "
                                      "выполнен. Получено: %2")
                           .arg(call.name(), written));
}

QList<AiToolCallPart> toolCallsOf(const AiMessage &message)
{
    QList<AiToolCallPart> calls;
    for (const AiContentPart &part : message.parts()) {
        if (const auto *call = std::get_if<AiToolCallPart>(&part))
            calls.append(*call);
    }
    return calls;
}

// One run: lives as a child of its event stream, so that it ends with the stream.
class AgenticRun : public QObject
{
public:
    // `clock`, when given, keeps the silence's time instead of the steady clock.
    AgenticRun(AgentEventStream *stream, AgentLimits limits, std::chrono::milliseconds timeout,
        AlarmClock *clock)
        : QObject(stream)
        , m_sink(stream)
        , m_limits(limits)
        , m_silenceClock(clock ? *clock : *new SteadyAlarmClock(this))
        , m_timeout(timeout)
    {
        // An alarm that comes while nothing is being watched is ignored. The flag is cleared
        // before onSilence runs, because onSilence may start a new watch.
        QObject::connect(&m_silenceClock, &AlarmClock::alarm, this, [this] {
            if (std::exchange(m_watchingSilence, false))
                onSilence();
        });
    }

    void begin(const QString &prompt, const AskAuthorCallback &askAuthor,
        const ConfirmToolCallback &confirmTool, const QList<AiMessage> &messages,
        const ModelDescriptor &model, const MorvaneToolRegistry &registry,
        AgenticProviderAdapter *adapter)
    {
        m_registry = registry;
        // The gate and the agent hold these callbacks and may call them once the run is gone with
        // its stream. The guarded pointer turns such a call into an empty answer or nothing.
        QPointer<AgenticRun> self(this);
        m_gate = std::make_unique<ToolGate>(
            [self, askAuthor](const AgentQuestion &question) {
                if (!self)
                    return QtFuture::makeReadyFuture(std::optional<QString>());
                self->m_sink.add(AgentQuestionRequested {});
                return self->whileAuthorAnswers(askAuthor(question));
            },
            [self, confirmTool](const MorvaneTool &tool, const JsonValue &arguments) {
                // Without a confirmation callback the answer is a refusal.
                QFuture<bool> answer = confirmTool ? confirmTool(tool, arguments)
                                                   : QtFuture::makeReadyFuture(false);
                // An answer that is already there involves no waiting, so it is not counted as
                // pending. The run is checked after the callback, which may have outlasted it.
                if (answer.isFinished() || !self)
                    return answer;
                return self->whileAuthorAnswers(answer);
            },
            [self](const AiToolCallPart &) {
                if (self)
                    self->m_sink.add(AgentConfirmationRequired {});
            },
            QStringLiteral("run-%1").arg(systemMicrosecondsNow()), this, m_limits);

        if (!adapter) {
            finishWithFailure(AgentFailure(AgentFailureKind::provider,
                QStringLiteral("Нет клиента для провайдера «%1».").arg(model.providerId())));
            return;
        }
        try {
            m_lease = adapter->createAgent(model.modelName(),
                [self] {
                    if (self)
                        self->m_sink.add(AgentThinkingPulse {});
                },
                [self](const AgentRunUsage &usage) {
                    if (self)
                        self->m_sink.add(AgentUsageReported { usage });
                },
                registry.tools());
            // Set once createAgent has returned: if it throws, releaseLease finds nothing to give
            // back.
            m_leased = true;
        } catch (...) {
            finishWithFailure(AgentFailure::fromCurrentException());
            return;
        }
        // Earlier messages go into the conversation alone, while the prompt goes into both lists.
        // With 4 earlier messages the model gets 5, and the completion event starts from the
        // prompt.
        m_conversation = messages;
        appendToRun(AiMessage::text(AiRole::user, prompt));
        requestModel();
    }

    // Adds no event of its own. The reply is aborted before the lease of the agent that made it is
    // released.
    void cancel()
    {
        stopWatchingSilence();
        dropReply();
        releaseLease();
    }

private:
    template<typename T>
    QFuture<T> whileAuthorAnswers(QFuture<T> answer)
    {
        // A counter, since questions may overlap: with two open, the first answer leaves 1 and the
        // silence watch is not restarted until the second brings it to 0.
        ++m_pendingWithAuthor;
        return deliveredTo(this, answer)
            .andThen([this](T value) {
                authorAnswered();
                return value;
            })
            .ifFailed([this]() -> T {
                // A failed answer must lower the counter too. Left raised, it would make onSilence
                // put the timeout off again and again.
                authorAnswered();
                throw;
            });
    }

    void authorAnswered()
    {
        --m_pendingWithAuthor;
        if (m_pendingWithAuthor == 0 && !m_sink.isTerminated())
            watchSilence();
    }

    void watchSilence()
    {
        // Every sign of life moves the alarm a full timeout ahead: with 60 s, progress at second
        // 50 sets it to second 110.
        m_watchingSilence = true;
        m_silenceClock.setAlarm(m_silenceClock.now() + m_timeout);
    }

    void stopWatchingSilence()
    {
        if (std::exchange(m_watchingSilence, false))
            m_silenceClock.clearAlarm();
    }

    void onSilence()
    {
        if (m_pendingWithAuthor > 0) {
            watchSilence();
            return;
        }
        finishWithFailure(AgentFailure::timeout(int(m_limits.responseTimeoutSeconds)));
    }

    void appendToRun(const AiMessage &message)
    {
        m_conversation.append(message);
        m_runMessages.append(message);
    }

    void requestModel()
    {
        if (m_sink.isTerminated())
            return;
        // Counted before sending: with a limit of 3, the fourth attempt makes the counter 4 and
        // ends the run without a request.
        if (++m_roundTrips > m_limits.maxModelRoundTrips) {
            finishWithFailure(AgentFailure(AgentFailureKind::limit,
                QStringLiteral("Агент остановлен: больше %1 обращений к модели за один запуск. "
                               "Напишите, как продолжить.")
                    .arg(m_limits.maxModelRoundTrips)));
            return;
        }
        try {
            m_reply = m_lease.agent->send(m_conversation);
        } catch (...) {
            finishWithFailure(AgentFailure::fromCurrentException());
            return;
        }
        m_reply->setParent(this);
        connect(m_reply, &AgenticModelReply::progressed, this, [this] { watchSilence(); });
        connect(m_reply, &AgenticModelReply::textDelta, this, [this](const QString &text) {
            watchSilence();
            if (!text.isEmpty())
                m_sink.add(AgentTextDelta { text });
        });
        connect(m_reply, &AgenticModelReply::completed, this,
            [this](const AiMessage &message) { onModelMessage(message); });
        connect(m_reply, &AgenticModelReply::failed, this,
            [this](const AgentFailure &error) { finishWithFailure(error); });
        watchSilence();
    }

    // The pointer is cleared and the signals are cut before abort, so whatever abort emits cannot
    // come back as a failure of the run. Deletion is deferred because this also runs from the
    // reply's own completed signal, whose message is still in use.
    void dropReply()
    {
        if (!m_reply)
            return;
        AgenticModelReply *reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }

    void onModelMessage(const AiMessage &message)
    {
        dropReply();
        // The tool calls run under the same watch, which is restarted after each result.
        watchSilence();
        // A reply with nothing in it is no message: sent back, a provider would refuse it.
        if (!message.parts().isEmpty())
            appendToRun(message);
        m_pendingCalls = toolCallsOf(message);
        // All calls are announced before the first one runs, so listeners see the requests
        // together and then the results in the same order.
        for (const AiToolCallPart &call : m_pendingCalls)
            m_sink.add(AgentToolCallRequested { call });
        if (m_pendingCalls.isEmpty()) {
            finish();
            return;
        }
        runNextCall();
    }

    // Calls the model asked for together run one after another through the same gate.
    void runNextCall()
    {
        if (m_sink.isTerminated())
            return;
        if (m_pendingCalls.isEmpty()) {
            requestModel();
            return;
        }
        const AiToolCallPart call = m_pendingCalls.takeFirst();
        // An unknown tool or arguments that are no object still get a result under the call's id,
        // so no request of the model stays unanswered.
        const MorvaneToolPointer tool = m_registry.find(call.name());
        QFuture<JsonValue> answer;
        if (!tool)
            answer = QtFuture::makeReadyFuture(
                errorResult(QStringLiteral("Нет инструмента «%1».").arg(call.name())));
        else if (!call.arguments().isObject())
            answer = QtFuture::makeReadyFuture(malformedArgumentsResult(call));
        else
            answer = m_gate->call(tool, call.arguments());
        deliveredTo(this, answer)
            .ifFailed([]() -> JsonValue {
                // Sorts failures by type. A std::logic_error or a JSON type error is rethrown to
                // the last handler and ends the run; another std::exception, such as a
                // std::runtime_error, becomes an error result for the model. The two narrower
                // handlers must stand before the general one, which would catch them as well.
                try {
                    throw;
                } catch (const std::logic_error &) {
                    throw;
                } catch (const Json::type_error &) {
                    throw;
                } catch (const std::exception &error) {
                    return errorResult(exceptionText(error));
                }
            })
            .andThen([this, call](const JsonValue &result) {
                const AiToolResultPart part(call.id(), result);
                QList<AiContentPart> parts;
                parts.append(part);
                appendToRun(AiMessage(AiRole::tool, std::move(parts)));
                m_sink.add(AgentToolCallCompleted { call, part });
                watchSilence();
                runNextCall();
            })
            .ifFailed([this] { finishWithFailure(AgentFailure::fromCurrentException()); });
    }

    void finish()
    {
        stopWatchingSilence();
        releaseLease();
        // The terminal event comes last, after the lease is back: a listener may answer it by
        // deleting the stream, and the run is the stream's child.
        m_sink.terminate(AgentCompleted { m_runMessages });
    }

    void finishWithFailure(const AgentFailure &error)
    {
        // The first ending wins; a late failure of a reply or a tool adds no second terminal
        // event.
        if (m_sink.isTerminated())
            return;
        qCInfo(lcAgent).noquote() << "Агент: запуск завершился ошибкой:" << error.toString();
        stopWatchingSilence();
        dropReply();
        releaseLease();
        m_sink.terminate(AgentFailed { error });
    }

    void releaseLease()
    {
        if (!m_leased)
            return;
        // Cleared before the callback, so a nested call cannot release the lease twice.
        m_leased = false;
        if (m_lease.release)
            m_lease.release();
        m_lease = {};
    }

    AgentEventStreamSink m_sink;
    AgentLimits m_limits;
    // Either the caller's clock or a SteadyAlarmClock created as a child of the run and freed with
    // it.
    AlarmClock &m_silenceClock;
    std::chrono::milliseconds m_timeout;
    bool m_watchingSilence = false;
    std::unique_ptr<ToolGate> m_gate;
    MorvaneToolRegistry m_registry;
    AgenticAgentLease m_lease;
    bool m_leased = false;
    QList<AiMessage> m_conversation;
    QList<AiMessage> m_runMessages;
    QList<AiToolCallPart> m_pendingCalls;
    // Null between replies; a live reply is also a child of the run.
    AgenticModelReply *m_reply = nullptr;
    int m_pendingWithAuthor = 0;
    int m_roundTrips = 0;
};

} // namespace

AgenticAiRuntime::AgenticAiRuntime(
    QList<std::shared_ptr<AgenticProviderAdapter>> adapters, AgentLimits limits)
    : m_limits(limits)
    , m_responseTimeout(std::chrono::seconds(limits.responseTimeoutSeconds))
{
    for (const auto &adapter : adapters) {
        if (adapter)
            m_adapters.insert(adapter->providerId(), adapter);
    }
}

AgentEventStream *AgenticAiRuntime::send(const QString &prompt, AskAuthorCallback askAuthor,
    ConfirmToolCallback confirmTool, const QList<AiMessage> &messages,
    const ModelDescriptor &model, const MorvaneToolRegistry &registry)
{
    const std::shared_ptr<AgenticProviderAdapter> adapter = m_adapters.value(model.providerId());
    // The producer must exist before the stream, and the run needs the stream as its parent. The
    // callbacks therefore share a holder that is filled last.
    auto run = std::make_shared<QPointer<AgenticRun>>();
    AgentEventStream::Producer producer;
    // The copies include the shared pointer to the adapter, which keeps it alive although begin
    // gets a raw one. An unknown provider gives null here, and begin reports it as a failure
    // event.
    producer.onListen = [=] {
        if (*run)
            (*run)->begin(prompt, askAuthor, confirmTool, messages, model, registry, adapter.get());
    };
    producer.onCancel = [run] {
        if (*run)
            (*run)->cancel();
    };
    auto *stream = new AgentEventStream(std::move(producer));
    *run = new AgenticRun(stream, m_limits, m_responseTimeout, m_silenceClock);
    return stream;
}

} // namespace morvane
