/*
 * Builds an agent chat whose model, tools, context and session storage are ruled by the test.
 * ChatRig holds the doubles and the knobs, and make() wires them into a controller over a real
 * runtime. ScriptedProvider answers each send with the next scripted turn, played by a
 * ScriptedReply from a timer, so nothing arrives unless the event loop runs. The doubles also
 * record the requests, tool calls and saves they receive, for the test to compare afterwards.
 */
#include "agent_test_doubles.h"

#include "core/model/project_json.h"

#include <QTimer>

#include <nlohmann/json.hpp>

namespace morvane::test {
namespace {

class ScriptedReply : public AgenticModelReply
{
public:
    ScriptedReply(ScriptedTurn turn, ScriptedProvider *provider)
        : m_provider(provider)
    {
        // A silent turn schedules nothing, so neither completed nor failed comes and the reply
        // stays open until it is destroyed.
        if (turn.silent)
            return;
        // The zero timer puts the signals off until send() has returned and its caller could
        // connect to them. With this as context, destroying the reply first drops the timer.
        QTimer::singleShot(0, this, [this, turn] {
            if (m_aborted)
                return;
            // A failure replaces the whole turn: its pieces and calls are not sent.
            if (turn.failure) {
                emit failed(*turn.failure);
                return;
            }
            // The pieces go out one by one and again joined: "Глава " and "прочитана." give two
            // deltas and one text part "Глава прочитана.". A turn without pieces or calls
            // completes with no parts.
            QString text;
            for (const QString &piece : turn.pieces) {
                emit textDelta(piece);
                text += piece;
            }
            QList<AiContentPart> parts;
            if (!text.isEmpty())
                parts.append(AiTextPart(text));
            for (const AiToolCallPart &call : turn.calls)
                parts.append(call);
            emit completed(AiMessage(AiRole::assistant, parts));
        });
    }
    // Keeps openReplies to living replies. The pointer is raw, so the provider has to outlive
    // them.
    ~ScriptedReply() override { m_provider->openReplies.removeAll(this); }
    void abort() override { m_aborted = true; }

private:
    ScriptedProvider *m_provider;
    bool m_aborted = false;
};

} // namespace

Json jsonOf(const char *text)
{
    return Json::parse(text);
}

JsonValue argumentsOf(const char *text)
{
    return JsonValue(jsonOf(text));
}

ScriptedTurn ScriptedTurn::call(const QString &id, const QString &tool, const char *arguments)
{
    ScriptedTurn turn;
    turn.calls.append(AiToolCallPart(id, tool, argumentsOf(arguments)));
    return turn;
}

AgenticAgentLease ScriptedProvider::createAgent(const QString &, std::function<void()>,
    std::function<void(const AgentRunUsage &)>, const QList<MorvaneToolPointer> &tools)
{
    QStringList names;
    for (const MorvaneToolPointer &tool : tools)
        names.append(tool->name());
    offeredTools.append(names);
    ++leases;
    // Held weakly, so a stored release callback does not keep the provider alive, and one that
    // runs after its end does nothing. The count has no guard against a second release, which lets
    // a test notice one.
    std::weak_ptr<ScriptedProvider> self = weak_from_this();
    return AgenticAgentLease { shared_from_this(), [self] {
                                  if (auto provider = self.lock())
                                      ++provider->releases;
                              } };
}

AgenticModelReply *ScriptedProvider::send(const QList<AiMessage> &messages)
{
    requests.append(messages);
    // The script goes first, then the fallback without end, then a plain "Готово.", so a test may
    // leave out a last answer it does not care about.
    ScriptedTurn turn;
    if (!script.isEmpty())
        turn = script.takeFirst();
    else if (fallback)
        turn = *fallback;
    else
        turn = ScriptedTurn::text(QStringLiteral("Готово."));
    auto *reply = new ScriptedReply(turn, this);
    openReplies.append(reply);
    return reply;
}

FakeTool::FakeTool(QString name, ToolRisk risk, const char *schema)
    : m_name(std::move(name))
    , m_risk(risk)
    , m_schema(argumentsOf(schema))
{
}

QFuture<JsonValue> FakeTool::execute(const JsonValue &arguments, const ToolExecutionContext &context) const
{
    // Recorded before the work runs, so a call whose work throws or stays unfinished is counted
    // too.
    calls.append(arguments);
    if (work)
        return work(arguments, context);
    return QtFuture::makeReadyFuture(argumentsOf(R"({"ok":true})"));
}

QFuture<AgentSessionStoreState> MemorySessionStore::load()
{
    return QtFuture::makeReadyFuture(stored);
}

QFuture<void> MemorySessionStore::save(const AgentSessionStoreState &state)
{
    saves.append(state);
    stored = state;
    return QtFuture::makeReadyFuture();
}

ModelDescriptor fakeModel(qint64 contextWindow)
{
    return ModelDescriptor(QStringLiteral("fake"), QStringLiteral("fake-model"),
        QStringLiteral("Fake"), { ModelCapability::toolCalling }, contextWindow);
}

std::unique_ptr<AgentChatController> ChatRig::make(const QList<MorvaneToolPointer> &tools)
{
    auto runtime = std::make_shared<AgenticAiRuntime>(
        QList<std::shared_ptr<AgenticProviderAdapter>> { provider });
    runtime->setResponseTimeout(responseTimeout);
    runtime->setSilenceClock(silenceClock);
    // The callbacks that capture this need the rig to outlive the chat. holdContext and
    // contextHook are read at each request and may change later; the model, the memory and
    // character callbacks and the store are copied now, so they must be set before make().
    AgentChatDependencies deps {
        runtime,
        fakeModel(contextWindow),
        [this](const BookContextRequest &request) {
            contextRequests.append(request);
            if (contextHook)
                contextHook(request);
            const BookContextPlan plan(AiMessage::text(AiRole::system, QStringLiteral("SYSTEM")),
                request.includeBook ? QStringLiteral("BOOK") : QString());
            if (!holdContext)
                return QtFuture::makeReadyFuture(plan);
            // A new promise for each held request; the test fills in its own plan, and the one
            // built above goes unused.
            heldContext = std::make_shared<QPromise<BookContextPlan>>();
            heldContext->start();
            return heldContext->future();
        },
        [] { return std::optional<BookContextChapter>(); },
        MorvaneToolRegistry(tools),
        memoryContext,
        [this] {
            ++memoryLoads;
            return QtFuture::makeReadyFuture();
        },
        characterContext,
        store,
        {},
    };
    return std::make_unique<AgentChatController>(std::move(deps));
}

} // namespace morvane::test
