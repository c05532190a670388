// Stand-ins for the agent tests: a provider whose model answers from a script, tools whose work
// a test decides, a session store in memory, and a chat wired to them.
#pragma once

#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/infrastructure/agentic_provider_adapter.h"
#include "features/ai/infrastructure/agentic_runtime.h"

#include <QList>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace morvane::test {

Json jsonOf(const char *text);
JsonValue argumentsOf(const char *text);

// One answer of the scripted model: text pieces, then tool calls; or a failure; or silence.
struct ScriptedTurn
{
    QStringList pieces;
    QList<AiToolCallPart> calls;
    std::optional<AgentFailure> failure;
    bool silent = false;

    static ScriptedTurn text(const QString &text) { return { { text }, {}, {}, false }; }
    static ScriptedTurn call(const QString &id, const QString &tool, const char *arguments);
};

class ScriptedProvider : public AgenticProviderAdapter,
                         public AgenticChatModel,
                         public std::enable_shared_from_this<ScriptedProvider>
{
public:
    QList<ScriptedTurn> script;
    // When the script runs out: this answer again and again.
    std::optional<ScriptedTurn> fallback;
    QList<QList<AiMessage>> requests;
    QList<QStringList> offeredTools;
    int leases = 0;
    int releases = 0;
    QList<AgenticModelReply *> openReplies;

    QString providerId() const override { return QStringLiteral("fake"); }
    AgenticAgentLease createAgent(const QString &, std::function<void()>,
        std::function<void(const AgentRunUsage &)>, const QList<MorvaneToolPointer> &) override;
    AgenticModelReply *send(const QList<AiMessage> &messages) override;
};

class FakeTool : public MorvaneTool
{
public:
    FakeTool(QString name, ToolRisk risk, const char *schema = R"({"type":"object","properties":{}})");

    std::function<QFuture<JsonValue>(const JsonValue &, const ToolExecutionContext &)> work;
    mutable QList<JsonValue> calls;

    QString name() const override { return m_name; }
    QString description() const override { return QStringLiteral("Тестовый инструмент."); }
    JsonValue inputSchema() const override { return m_schema; }
    ToolRisk risk() const override { return m_risk; }
    QFuture<JsonValue> execute(const JsonValue &arguments, const ToolExecutionContext &context) const override;

private:
    QString m_name;
    ToolRisk m_risk;
    JsonValue m_schema;
};

class MemorySessionStore : public AgentSessionStore
{
public:
    AgentSessionStoreState stored;
    QList<AgentSessionStoreState> saves;
    QFuture<AgentSessionStoreState> load() override;
    QFuture<void> save(const AgentSessionStoreState &state) override;
};

struct ChatRig
{
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    QList<BookContextRequest> contextRequests;
    // Set to hold the context building until a test finishes it.
    std::shared_ptr<QPromise<BookContextPlan>> heldContext;
    bool holdContext = false;
    qint64 contextWindow = 128000;
    std::chrono::milliseconds responseTimeout { 180000 };
    // Set: keeps the model's silence instead of the steady clock; it outlives the chats made.
    AlarmClock *silenceClock = nullptr;
    std::function<void(const BookContextRequest &)> contextHook;
    std::function<std::optional<QString>()> memoryContext;
    std::function<std::optional<AgentCharacterContext>(const QString &)> characterContext;
    int memoryLoads = 0;

    std::unique_ptr<AgentChatController> make(const QList<MorvaneToolPointer> &tools = {});
};

ModelDescriptor fakeModel(qint64 contextWindow = 128000);

} // namespace morvane::test
