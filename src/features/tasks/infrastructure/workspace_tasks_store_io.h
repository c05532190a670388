// The file of the book's tasks, "content/tasks.json" in the working folder:
// {"schemaVersion": 1, "tasks": [...]}. Its version is not looked at; entries it cannot read are
// skipped. A file that cannot be read at all is set aside by the shared project file store, which
// also does the loading and the ordered, atomic writes.
#pragma once

#include "features/project/application/project_file_store.h"
#include "features/tasks/domain/book_task.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace morvane {

using BookTasksFile = ProjectFile<QList<BookTask>>;

class WorkspaceTasksStore
{
public:
    static constexpr const char *kRelativePath = "content/tasks.json";

    explicit WorkspaceTasksStore(QString workingFolder);

    const QString &workingFolder() const { return m_workingFolder; }
    const QString &filePath() const { return m_filePath; }
    // The store of this folder's file, not yet loaded.
    std::unique_ptr<BookTasksFile> open() const;

    static QByteArray encode(const QList<BookTask> &tasks);
    // Throws ProjectFileUnreadable for text that is not a JSON object with a "tasks" list.
    static QList<BookTask> decode(const QByteArray &text);

private:
    QString m_workingFolder;
    QString m_filePath;
};

// None for an empty path (no project open).
std::optional<WorkspaceTasksStore> createWorkspaceTasksStore(const QString &workingFolder);

} // namespace morvane
