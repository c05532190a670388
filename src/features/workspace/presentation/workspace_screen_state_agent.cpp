// The agent's chat of an open book, made by the state of its screen: started on demand, made anew
// when its settings change (never in the middle of a run), dropped before the services it uses.
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/delivered_to.h"
#include "core/base/disposal.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/infrastructure/workspace_agent_controller_factory.h"
#include "features/ai/infrastructure/workspace_agent_session_store_io.h"
#include "features/characters/application/characters_service.h"
#include "features/edits/application/edits_service.h"
#include "features/notes/application/notes_service.h"
#include "features/project/domain/error_text.h"
#include "features/tasks/application/tasks_service.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QPointer>

namespace morvane {
namespace {

const QString kNoAgentSettings = QStringLiteral("Настройки агента недоступны.");

// A run the author is in the middle of: a new chat would cut it off.
bool chatIsBusy(const AgentChatController &chat)
{
    const AgentRunStatus status = chat.run().status();
    return chat.isRunning() || status == AgentRunStatus::running
        || status == AgentRunStatus::waitingForConfirmation;
}

} // namespace

void WorkspaceScreenState::ensureAgentChat(bool force)
{
    if ((m_agentChat && !force) || m_agentStarting || !m_book || !editsService() || !notesService()
        || !tasksService())
        return;
    // The widgets showing the old chat go with the notice below, before the chat itself.
    const std::shared_ptr<AgentChatController> dropped = std::exchange(m_agentChat, nullptr);
    disconnect(std::exchange(m_agentSettingsAfterRun, {}));
    m_agentSessions.reset();
    m_agentStarting = true;
    m_agentStartError.reset();
    emit agentStateChanged();
    if (dropped)
        dropped->dispose();

    AgentSettingsRepository *settings = m_inputs.agentSettings;
    if (!settings) {
        m_agentStartError = kNoAgentSettings;
        finishAgentStart();
        return;
    }
    if (!m_agentSettingsFollowed) {
        m_agentSettingsFollowed = true;
        connect(settings, &AgentSettingsRepository::changed, this,
            &WorkspaceScreenState::onAgentSettingsChanged);
    }

    deliveredTo(this, WorkspaceAgentControllerFactory(agentFactoryInputs()).create())
        .andThen([this](QFuture<WorkspaceAgentChat> made) {
            try {
                WorkspaceAgentChat chat = made.result();
                if (chat.sessionStore && m_hooks.fileNotices)
                    m_hooks.fileNotices(chat.sessionStore->fileStore());
                chat.controller->focusOnCharacter(m_agentFocus);
                m_agentChat = std::move(chat.controller);
                m_agentSessions = std::move(chat.sessionStore);
            } catch (...) {
                m_agentStartError = errorText(std::current_exception());
            }
            finishAgentStart();
        });
}

WorkspaceAgentFactoryInputs WorkspaceScreenState::agentFactoryInputs()
{
    WorkspaceAgentFactoryInputs inputs;
    inputs.settings = m_inputs.agentSettings;
    inputs.session = m_book;
    inputs.repository = m_inputs.repository;
    // The agent's notes and tasks tools work on the book's own notes and tasks.
    inputs.notes = notesService();
    inputs.edits = editsService();
    inputs.tasks = tasksService();
    const QPointer<WorkspacePagination> pagination(m_pagination);
    inputs.pages
        = [pagination] { return pagination ? pagination->pageStructure() : QList<QStringList>(); };
    inputs.memory = m_memory;
    inputs.characters = charactersService();
    const QPointer<WorkspaceScreenState> state(this);
    inputs.projectInfo = [state] {
        return state ? BookProjectInfo { state->project().title(), state->project().author() }
                     : BookProjectInfo();
    };
    inputs.onPersisted = persistHook();
    inputs.runtime = m_inputs.agentRuntime;
    return inputs;
}

void WorkspaceScreenState::finishAgentStart()
{
    const bool restart = std::exchange(m_agentRestartWanted, false);
    m_agentStarting = false;
    emit agentStateChanged();
    if (restart)
        ensureAgentChat(true);
}

void WorkspaceScreenState::onAgentSettingsChanged()
{
    if (m_agentStarting) {
        m_agentRestartWanted = true;
        return;
    }
    // Never started: the settings are read when it is.
    if (!m_agentChat && !m_agentStartError)
        return;
    if (m_agentChat && chatIsBusy(*m_agentChat)) {
        // The run goes on with what it started with; the next one takes what was saved.
        followRunForSettings();
        return;
    }
    ensureAgentChat(true);
}

void WorkspaceScreenState::followRunForSettings()
{
    if (m_agentSettingsAfterRun)
        return;
    m_agentSettingsAfterRun = connect(m_agentChat.get(), &AgentChatController::changed, this,
        &WorkspaceScreenState::takeAgentSettingsOnceIdle, Qt::QueuedConnection);
}

void WorkspaceScreenState::takeAgentSettingsOnceIdle()
{
    // Queued: the chat is never changed inside its own signal.
    if (!m_agentSettingsAfterRun || !m_agentChat || chatIsBusy(*m_agentChat))
        return;
    disconnect(std::exchange(m_agentSettingsAfterRun, {}));
    // The chat keeps the conversation the author has just read; only its model changes.
    const QPointer<AgentChatController> chat(m_agentChat.get());
    deliveredTo(this, WorkspaceAgentControllerFactory(agentFactoryInputs()).model())
        .andThen([this, chat](QFuture<AgentModelChoice> chosen) {
            if (!chat || chat != m_agentChat.get())
                return; // made anew meanwhile, with the settings as they are now
            std::optional<AgentModelChoice> choice;
            try {
                choice = chosen.result();
            } catch (...) {
                // The settings no longer make a chat (no key): the start says why.
                ensureAgentChat(true);
                return;
            }
            if (chatIsBusy(*chat)) {
                followRunForSettings();
                return;
            }
            chat->useModel(std::move(choice->runtime), choice->model);
        });
}

void WorkspaceScreenState::openAgentSettingsAndRetry()
{
    if (!m_inputs.openAgentSettings) {
        ensureAgentChat(true);
        return;
    }
    deliveredTo(this, m_inputs.openAgentSettings()).andThen([this] { ensureAgentChat(true); });
}

void WorkspaceScreenState::focusAgentOnCharacter(const QString &characterId)
{
    m_agentFocus = characterId;
    if (m_agentChat)
        m_agentChat->focusOnCharacter(m_agentFocus);
}

void WorkspaceScreenState::disposeAgent()
{
    if (m_inputs.agentSettings)
        disconnect(m_inputs.agentSettings, nullptr, this, nullptr);
    disconnect(std::exchange(m_agentSettingsAfterRun, {}));
    disposeAndRelease(m_agentChat);
    m_agentSessions.reset();
}

} // namespace morvane
