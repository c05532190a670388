// The book memory in "content/memory.json" of the working folder. The shared project file store
// keeps the promises: nothing is written before the file was read, a file that cannot be read is
// set aside as "memory.json.bak" (never over an older backup) and the author is told, writes are
// atomic and take their turn in the folder's write order.
#pragma once

#include "features/memory/domain/memory_entry.h"
#include "features/project/application/project_file_store.h"

#include <QByteArray>

#include <memory>

namespace morvane {

namespace memory_file {
inline constexpr char kRelativePath[] = "content/memory.json";
// Throws ProjectFileUnreadable for what is not JSON, not an object or has no "memories" list;
// entries without a text "id" and "text" are skipped.
QList<MemoryEntry> decode(const QByteArray &bytes);
QByteArray encode(const QList<MemoryEntry> &entries);
} // namespace memory_file

class WorkspaceMemoryStore : public MemoryStore
{
public:
    explicit WorkspaceMemoryStore(const QString &workingFolder);

    // For the notice of a damaged file.
    ProjectFileStore &fileStore() const { return m_file->store(); }
    const QString &filePath() const { return m_file->filePath(); }

    QFuture<QList<MemoryEntry>> load() override;
    QFuture<void> save(const QList<MemoryEntry> &entries) override;

private:
    std::unique_ptr<ProjectFile<QList<MemoryEntry>>> m_file;
};

// None for an empty path: then the book has no memory and the agent no memory tools.
std::shared_ptr<WorkspaceMemoryStore> createWorkspaceMemoryStore(const QString &workingFolder);

} // namespace morvane
