/*
 * Backs the chat's session store with one project file: load() hands out the file's value once it
 * has been read, and save() swaps that value for a new one.
 */
#include "features/ai/infrastructure/workspace_agent_session_store_io.h"

#include "core/base/delivered_to.h"
#include "features/ai/infrastructure/agent_sessions_file.h"

namespace morvane {

WorkspaceAgentSessionStore::WorkspaceAgentSessionStore(const QString &workingFolder)
    : m_file(std::make_unique<AgentSessionsFile>(workingFolder,
        ProjectFileFormat<AgentSessionStoreState> { QLatin1String(agent_sessions_file::kRelativePath),
            &agent_sessions_file::decode, &agent_sessions_file::encode }))
{
}

QFuture<AgentSessionStoreState> WorkspaceAgentSessionStore::load()
{
    return deliveredTo(&m_file->store(), m_file->load()).andThen([this] {
        return m_file->value();
    });
}

QFuture<void> WorkspaceAgentSessionStore::save(const AgentSessionStoreState &state)
{
    // The current value is ignored, so a save never merges. The lambda holds its own copy of the
    // state, since the change may run after the caller's reference is gone.
    return m_file->change([state](const AgentSessionStoreState &) { return state; });
}

std::shared_ptr<WorkspaceAgentSessionStore> createWorkspaceAgentSessionStore(
    const QString &workingFolder)
{
    if (workingFolder.isEmpty())
        return nullptr;
    return std::make_shared<WorkspaceAgentSessionStore>(workingFolder);
}

} // namespace morvane
