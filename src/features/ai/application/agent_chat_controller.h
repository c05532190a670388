// The agent chat of one open book: its sessions (transcript and model history), the author's
// messages, the runs they start, the run's questions and confirmations, the recording of every
// finished run and the saving of the sessions. Runs go one at a time; a generation number drops
// work of a run that was cancelled or replaced while it was still being prepared.
#pragma once

#include "features/ai/application/agent_run_controller.h"
#include "features/ai/application/agent_session_store.h"
#include "features/ai/application/morvane_ai_runtime.h"
#include "features/ai/application/once_completer.h"
#include "features/ai/domain/agent_session.h"
#include "features/ai/domain/book_context.h"
#include "features/ai/domain/model_descriptor.h"
#include "features/ai/domain/morvane_tool.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

struct AgentCharacterContext
{
    QString card;
    QString name;
};

struct AgentChatDependencies
{
    std::shared_ptr<MorvaneAiRuntime> runtime;
    ModelDescriptor model;
    std::function<QFuture<BookContextPlan>(const BookContextRequest &)> buildContext;
    std::function<std::optional<BookContextChapter>()> liveOpenChapter;
    MorvaneToolRegistry tools;
    // Optional from here on. memoryLoad hands out a future of its own on every call.
    std::function<std::optional<QString>()> memoryContext;
    std::function<QFuture<void>()> memoryLoad;
    std::function<std::optional<AgentCharacterContext>(const QString &characterId)> characterContext;
    std::shared_ptr<AgentSessionStore> sessionStore;
    // The workspace's persist hook, after every save of the sessions.
    std::function<QFuture<void>()> onPersisted;
};

class AgentChatController : public QObject
{
    Q_OBJECT

public:
    explicit AgentChatController(AgentChatDependencies dependencies, QObject *parent = nullptr);
    ~AgentChatController() override;

    bool isRunning() const;
    bool canSend() const;
    // The author may type: nothing runs, or a question waits for the answer.
    bool canCompose() const;
    const QList<AgentChatMessage> &messages() const { return m_messages; }
    const QList<AiMessage> &history() const { return m_history; }
    // Newest first.
    QList<AgentSession> sessions() const;
    AgentSession activeSession() const;
    bool hasSessionChoices() const;
    std::optional<QString> characterFocusName() const;
    const std::optional<QString> &characterFocusId() const { return m_characterFocusId; }
    const std::optional<PendingToolConfirmation> &pendingConfirmation() const
    {
        return m_pendingConfirmation;
    }
    const std::optional<PendingAgentQuestion> &pendingQuestion() const { return m_pendingQuestion; }
    bool allowActionsWithoutConfirmation() const { return m_allowWithoutConfirmation; }
    const ModelDescriptor &model() const { return m_deps.model; }
    AgentRunController &run() const { return *m_run; }

    // Completes once the run has started (or failed, or was dropped).
    QFuture<void> send(const QString &text);
    void answerQuestion(const QString &answer);
    void resolveConfirmation(bool approved);
    // Never saved: it holds for this chat only.
    void setAllowActionsWithoutConfirmation(bool value);
    void cancel();
    // The model and its runtime for the runs from here on, the conversation kept; never while a
    // run is under way.
    void useModel(std::shared_ptr<MorvaneAiRuntime> runtime, const ModelDescriptor &model);
    QFuture<void> retryLast();
    bool newSession();
    bool switchSession(const QString &id);
    QFuture<void> restoreSessions();
    void focusOnCharacter(const std::optional<QString> &characterId);
    void dispose();

signals:
    void changed();

private:
    struct PendingSave
    {
        AgentSessionStoreState state;
        std::shared_ptr<QPromise<void>> done;
    };

    QFuture<void> startRun(const QString &text);
    QFuture<void> prepareRun(const QString &text, bool light, quint64 generation,
        const QList<AiMessage> &window);
    void failPreparation(quint64 generation);
    QFuture<bool> confirmTool(const MorvaneTool &tool, const JsonValue &arguments);
    QFuture<std::optional<QString>> askAuthor(const AgentQuestion &question);
    void dismissQuestion();
    void onRunChanged();
    void recordCompletedTurn();
    void recordInterruptedTurn();
    QList<AgentChatCorrection> runCorrections() const;
    QString lastUserText() const;
    void renameActiveSession(const QString &text);
    void saveActiveSession();
    QFuture<void> persistSessions();
    void pumpSaves();
    void activateSession(const QString &id);
    AgentSession makeSession();
    qsizetype sessionIndex(const QString &id) const;
    bool isCurrent(quint64 generation) const { return !m_disposed && generation == m_generation; }

    AgentChatDependencies m_deps;
    AgentRunController *m_run;
    QList<AgentChatMessage> m_messages;
    QList<AiMessage> m_history;
    QList<AgentSession> m_sessions;
    QString m_activeSessionId;
    std::optional<PendingToolConfirmation> m_pendingConfirmation;
    std::optional<OnceCompleter<bool>> m_confirmation;
    std::optional<PendingAgentQuestion> m_pendingQuestion;
    std::optional<OnceCompleter<std::optional<QString>>> m_question;
    bool m_allowWithoutConfirmation = false;
    std::optional<QString> m_characterFocusId;
    bool m_starting = false;
    quint64 m_generation = 0;
    bool m_turnRecorded = true;
    bool m_disposed = false;
    QList<PendingSave> m_saves;
    bool m_saving = false;
};

} // namespace morvane
