// The agent's life in the workspace: its chat is made when first wanted, made anew when the
// author's agent settings change while it idles, pointed at a character on request, and let go
// before the services its tools work on.
#include "features/workspace/presentation/workspace_screen.h"

#include "core/base/disposal.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/infrastructure/workspace_agent_controller_factory.h"
#include "features/ai/infrastructure/workspace_agent_session_store_io.h"
#include "features/characters/application/characters_service.h"
#include "features/edits/application/edits_service.h"
#include "features/memory/application/book_memory.h"
#include "features/memory/infrastructure/workspace_memory_store_io.h"
#include "features/notes/application/notes_service.h"
#include "features/project/domain/error_text.h"
#include "features/project/presentation/project_file_notices.h"
#include "features/tasks/application/tasks_service.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QPointer>

namespace morvane {
namespace {

// Runs the agent's chat through four pieces of state: m_agentChat holds a ready chat,
// m_agentStarting marks a factory run under way, m_agentStartError keeps why the last one failed,
// and m_agentRestartWanted remembers a settings change that came meanwhile. ensureAgentChat drops
// the old chat, starts the factory and ends in finishAgentStart, which may begin another round.
// createAgentServices has to run before a chat is made if that chat is to have the book memory,
// because the factory is handed whatever m_memory holds at that moment.
const QString kAgentSection = QStringLiteral("agent");
const QString kNoAgentSettings = QStringLiteral("Настройки агента недоступны.");

// A run the author is in the middle of: a new chat would cut it off.
bool isBusy(const AgentChatController &chat)
{
    const AgentRunStatus status = chat.run().status();
    // Either answer is enough: a run waiting for the author's confirmation counts as busy whatever
    // isRunning() says.
    return chat.isRunning() || status == AgentRunStatus::running
        || status == AgentRunStatus::waitingForConfirmation;
}

} // namespace

void WorkspaceScreen::createAgentServices()
{
    if (!m_book)
        return;
    if (auto store = createWorkspaceMemoryStore(m_project.workspacePath())) {
        // The notices are hooked up first, because the next line moves the store into BookMemory.
        showProjectFileNotices(store->fileStore(), this);
        m_memory = std::make_unique<BookMemory>(std::move(store), persistHook());
    }
}

void WorkspaceScreen::disposeAgent()
{
    // Cut off first, so that a settings change cannot start a new chat while the old one is being
    // taken down.
    if (m_inputs.agentSettings)
        disconnect(m_inputs.agentSettings, nullptr, this, nullptr);
    // The chat goes before the memory, since it was built over a plain pointer to it.
    disposeAndRelease(m_agentChat);
    m_agentSessions.reset();
    disposeAndRelease(m_memory);
}

AgentChatController *WorkspaceScreen::agentChat() const
{
    return m_agentChat.get();
}

void WorkspaceScreen::ensureAgentChat(bool force)
{
    // Force replaces a ready chat, but even a forced call does not start a second factory run
    // beside one under way. Memory and characters are not asked for here, so a chat can be made
    // without them.
    if ((m_agentChat && !force) || m_agentStarting || !m_book || !m_editsService
        || !agentNotes() || !agentTasks())
        return;
    // The widgets showing the old chat go with the notice below, before the chat itself.
    const std::shared_ptr<AgentChatController> dropped = std::exchange(m_agentChat, nullptr);
    m_agentSessions.reset();
    // Set before the signal: a listener finds a start under way and no chat, and if it calls
    // ensureAgentChat itself, the check above turns it back.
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
    // Connected once for the screen, not once per chat; otherwise each restart would add another
    // call of the slot for the same change.
    if (!m_agentSettingsFollowed) {
        m_agentSettingsFollowed = true;
        connect(settings, &AgentSettingsRepository::changed, this,
            &WorkspaceScreen::onAgentSettingsChanged);
    }

    WorkspaceAgentFactoryInputs inputs;
    inputs.settings = settings;
    inputs.session = m_book.get();
    inputs.repository = m_inputs.repository;
    inputs.notes = agentNotes();
    inputs.edits = m_editsService.get();
    inputs.tasks = agentTasks();
    // If the pagination is gone by the time the pages are asked for, the pointer reads null and
    // the answer is an empty list.
    const QPointer<WorkspacePagination> pagination(m_pagination.get());
    inputs.pages = [pagination] {
        return pagination ? pagination->pageStructure() : QList<QStringList>();
    };
    inputs.memory = m_memory.get();
    inputs.characters = m_charactersService.get();
    const QPointer<WorkspaceScreen> screen(this);
    inputs.projectInfo = [screen] {
        return screen ? BookProjectInfo { screen->project().title(), screen->project().author() }
                      : BookProjectInfo();
    };
    inputs.onPersisted = persistHook();
    inputs.runtime = m_inputs.agentRuntime;

    // With the screen as context the continuation runs in its thread, and does not run once the
    // screen is destroyed.
    WorkspaceAgentControllerFactory(std::move(inputs))
        .create()
        .then(this, [this](QFuture<WorkspaceAgentChat> made) {
            // The continuation takes the future itself, so it is called after a failure too, and
            // result() rethrows the error here.
            try {
                WorkspaceAgentChat chat = made.result();
                if (chat.sessionStore)
                    showProjectFileNotices(chat.sessionStore->fileStore(), this);
                // A character may have been chosen while there was no chat; the kept id reaches
                // the new one before anyone can see it.
                chat.controller->focusOnCharacter(m_agentFocus);
                m_agentChat = std::move(chat.controller);
                m_agentSessions = std::move(chat.sessionStore);
            } catch (...) {
                m_agentStartError = errorText(std::current_exception());
            }
            finishAgentStart();
        });
}

void WorkspaceScreen::finishAgentStart()
{
    // Taken and cleared in one step: two settings changes during a start still bring one restart.
    // m_agentStarting must be false before that restart, or ensureAgentChat would return at once.
    const bool restart = std::exchange(m_agentRestartWanted, false);
    m_agentStarting = false;
    emit agentStateChanged();
    if (restart)
        ensureAgentChat(true);
}

void WorkspaceScreen::onAgentSettingsChanged()
{
    if (m_agentStarting) {
        m_agentRestartWanted = true;
        return;
    }
    // Never started: the settings are read when it is.
    if (!m_agentChat && !m_agentStartError)
        return;
    if (m_agentChat && isBusy(*m_agentChat))
        return;
    // Reached with an idle chat, or with none after a failed start, which the new settings may
    // cure.
    ensureAgentChat(true);
}

void WorkspaceScreen::openAgentSettingsAndRetry()
{
    if (!m_inputs.openAgentSettings) {
        ensureAgentChat(true);
        return;
    }
    m_inputs.openAgentSettings().then(this, [this] { ensureAgentChat(true); });
}

void WorkspaceScreen::focusAgentOnCharacter(const QString &characterId)
{
    m_agentFocus = characterId;
    if (m_agentChat)
        m_agentChat->focusOnCharacter(m_agentFocus);
    if (m_sections.contains(kAgentSection))
        openSection(kAgentSection);
    // Opening the section may already have begun a start; ensureAgentChat then returns without
    // doing anything.
    if (!m_agentChat)
        ensureAgentChat(false);
}

// The agent's notes and tasks tools work on the book's own notes and tasks.
NotesService *WorkspaceScreen::agentNotes() const
{
    return m_notesService.get();
}

TasksService *WorkspaceScreen::agentTasks() const
{
    return m_tasksService.get();
}

} // namespace morvane
