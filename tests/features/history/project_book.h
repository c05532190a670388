// A real project for the history service tests: created on disk as the author would, with a
// repository over its working folder and chapters with short ids, fixed in the history.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/project_session.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/project_workspace.h"
#include "support/future_wait.h"

#include <QFuture>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace morvane::test {

class ProjectBook
{
public:
    // Chapters "c1", "c2" and "c3" with one paragraph each, fixed as "Три главы".
    ProjectBook();
    ~ProjectBook();

    QString filePath() const { return m_folder.filePath(QStringLiteral("Книга.mrv")); }
    const ProjectSession &session() const { return m_session; }
    LocalProjectRepository &repository() { return *m_repository; }
    ProjectWorkspace workspace() const { return ProjectWorkspace(m_session.workspacePath()); }

    // Writes the chapter into the working folder, as autosave does, without a snapshot.
    void writeChapter(const MorvaneDocument &chapter) const;
    MorvaneDocument readChapter(const QString &id) const;
    // A snapshot of everything written since the last one; its id.
    QString fixate(const QString &message);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<LocalProjectRepository> m_repository;
    ProjectSession m_session;
};

// A chapter of plain paragraphs "<id>-1", "<id>-2", … with the given texts.
MorvaneDocument chapterOfTexts(const QString &id, const QStringList &texts);

// The future's result once its completion has come through the event loop; its failure is
// thrown.
template<typename T>
T settled(QFuture<T> future)
{
    settle(future);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

} // namespace morvane::test
