// The agent's sessions of one book in "content/agent_sessions.json" of its working folder. The
// shared project file store keeps the promises: nothing is written before the file was read, a
// damaged file is set aside as "agent_sessions.json.bak" (an older backup is never replaced) and
// the author is told, and writes are atomic and take their turn in the folder's write order.
#pragma once

#include "features/ai/application/agent_session_store.h"
#include "features/project/application/project_file_store.h"

#include <memory>

namespace morvane {

using AgentSessionsFile = ProjectFile<AgentSessionStoreState>;

class WorkspaceAgentSessionStore : public AgentSessionStore
{
public:
    explicit WorkspaceAgentSessionStore(const QString &workingFolder);

    // For the notice of a damaged file.
    ProjectFileStore &fileStore() const { return m_file->store(); }
    const QString &filePath() const { return m_file->filePath(); }

    QFuture<AgentSessionStoreState> load() override;
    // Replaces the whole file with `state`.
    QFuture<void> save(const AgentSessionStoreState &state) override;

private:
    std::unique_ptr<AgentSessionsFile> m_file;
};

// None for an empty path: then the chat keeps no sessions.
std::shared_ptr<WorkspaceAgentSessionStore> createWorkspaceAgentSessionStore(
    const QString &workingFolder);

} // namespace morvane
