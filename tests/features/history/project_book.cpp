/*
 * Builds a throwaway project by running the real creation coordinator, then replaces its blank
 * entry document with three known chapters and records them as a first snapshot. Chapters go
 * straight to the workspace folder as JSON, while snapshots and history go through the repository.
 * Asynchronous steps are waited for with settled(), so each call finishes its work before the next
 * starts.
 */
#include "project_book.h"

#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "support/answered_save_location.h"

#include <QDir>
#include <QFile>

namespace morvane::test {
namespace {

ProjectSession createProject(const QString &file)
{
    // The coordinator is a local, so createProject must wait for the future before returning;
    // otherwise creation could outlive it.
    LocalProjectCreationCoordinator creator(std::make_unique<AnsweredSaveLocation>(file),
                                            std::make_unique<LibGit2Service>(),
                                            std::make_unique<MrvProjectStore>(),
                                            std::make_unique<PrototypeProjectKeyProvider>());
    return *settled(creator.createBlankProject(CreateProjectRequest("Книга", "Анна")));
}

} // namespace

MorvaneDocument chapterOfTexts(const QString &id, const QStringList &texts)
{
    QList<MorvaneBlock> blocks;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Ids count from 1: id "c1" with two texts gives "c1-1" and "c1-2". An empty list gives a
        // chapter without blocks.
        blocks.append(MorvaneBlock::plain(QStringLiteral("%1-%2").arg(id).arg(i + 1),
                                          MorvaneBlockType::paragraph, texts.at(i)));
    }
    return MorvaneDocument(id, QStringLiteral("Глава ") + id, blocks);
}

// Relies on m_folder being declared first: filePath() needs the temporary directory while
// m_session is being initialised.
ProjectBook::ProjectBook()
    : m_repository(createDefaultProjectRepository())
    , m_session(createProject(filePath()))
{
    const ProjectWorkspace folder = workspace();
    QFile::remove(QDir(folder.root())
                      .filePath(ProjectWorkspace::documentPath(m_session.entryDocument().id())));
    for (const QString id : { "c1", "c2", "c3" })
        writeChapter(chapterOfTexts(id, { "Текст " + id }));
    folder.writeOrder({ "c1", "c2", "c3" });
    // The created entry document was deleted above, so the manifest has to point at a chapter that
    // exists.
    folder.updateManifest({ { "entryDocumentId", "c1" } });
    fixate(QStringLiteral("Три главы"));
}

ProjectBook::~ProjectBook()
{
    // Pending restores and queued writes must finish before the folder they work in is removed.
    settled(WorkspaceHistoryRestore::whenReady(m_session.workspacePath()));
    settled(ProjectWriteQueue::of(m_session.workspacePath()).whenIdle());
    ProjectWorkspace::removeFolder(m_session.workspacePath());
}

void ProjectBook::writeChapter(const MorvaneDocument &chapter) const
{
    workspace().writeJson(ProjectWorkspace::documentPath(chapter.id()),
                          DocumentJsonCodec::encode(chapter));
}

MorvaneDocument ProjectBook::readChapter(const QString &id) const
{
    // The chapter must exist in the working folder, since the result is dereferenced directly.
    return *workspace().readDocument(id);
}

QString ProjectBook::fixate(const QString &message)
{
    // History is read only after the snapshot completes, so its first entry can be taken as the
    // new one.
    settled(m_repository->fixateChanges(m_session, message));
    return settled(m_repository->readHistory(m_session)).constFirst().id();
}

} // namespace morvane::test
