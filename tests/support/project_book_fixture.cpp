/*
 * Builds a real project on disk and swaps its content for the chapters a test asks for. The
 * creation coordinator first makes a blank project; its chapter file is then replaced, the order
 * and manifest are rewritten to match, and the result is fixed in the history. Reads go back to
 * the workspace folder, not to the list the test passed in. The destructor waits for background
 * work on that folder before removing it.
 */
#include "support/project_book_fixture.h"

#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/application/project_save_location_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDir>
#include <QFile>

namespace morvane::test {
namespace {

// Answers where to save with one path given beforehand, ignoring the argument, so creation runs
// with nobody to ask.
class FixedSaveLocation : public ProjectSaveLocationService
{
public:
    explicit FixedSaveLocation(QString path)
        : m_path(std::move(path))
    {
    }
    std::optional<QString> choose(const QString &) override { return m_path; }

private:
    QString m_path;
};

} // namespace

MorvaneDocument oneParagraphChapter(const QString &id, const QString &title, const QString &text)
{
    return MorvaneDocument(id, title,
                           {MorvaneBlock::plain(id + "-b1", MorvaneBlockType::paragraph, text)});
}

namespace {

// A count of 2 gives c1 and c2. A count of 0 gives an empty list, which the constructor below
// cannot take.
QList<MorvaneDocument> numberedChapters(int chapterCount)
{
    QList<MorvaneDocument> chapters;
    for (int i = 1; i <= chapterCount; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        chapters.append(oneParagraphChapter(id, "Глава " + id, "Текст " + id));
    }
    return chapters;
}

} // namespace

ProjectBookFixture::ProjectBookFixture(int chapterCount)
    : ProjectBookFixture(numberedChapters(chapterCount))
{ }

// The list must not be empty, since its first chapter becomes the entry chapter.
ProjectBookFixture::ProjectBookFixture(const QList<MorvaneDocument> &chapters)
    : m_repository(createDefaultProjectRepository())
{
    LocalProjectCreationCoordinator creator(
        std::make_unique<FixedSaveLocation>(m_folder.filePath("Книга.mrv")),
        std::make_unique<LibGit2Service>(), std::make_unique<MrvProjectStore>(),
        std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession created
        = *resultOf(creator.createBlankProject(CreateProjectRequest("Книга", "Анна")));
    ProjectWorkspace workspace(created.workspacePath());
    // Removed before the given chapters are written: a given chapter with the same id would
    // otherwise lose its file here.
    QFile::remove(
        QDir(workspace.root()).filePath(ProjectWorkspace::documentPath(created.entryDocument().id())));
    QStringList order;
    for (const MorvaneDocument &chapter : chapters) {
        workspace.writeJson(
            ProjectWorkspace::documentPath(chapter.id()), DocumentJsonCodec::encode(chapter));
        order.append(chapter.id());
    }
    workspace.writeOrder(order);
    workspace.updateManifest({ { "entryDocumentId", chapters.first().id().toStdString() } });
    // The session from creation still carries the blank entry chapter, so a new one is made with
    // the same project id and paths but the first given chapter.
    m_session = ProjectSession(created.projectId(), created.title(), created.author(),
                               created.filePath(), created.workspacePath(), chapters.first(),
                               created.pageSetup(), created.documentAppearance(), created.cover(),
                               created.coverThumbnail());
    resultOf(m_repository->fixateChanges(*m_session, "Главы"));
}

// A restore or queued write still running could touch the folder while it is being removed, so
// both are waited for first.
ProjectBookFixture::~ProjectBookFixture()
{
    resultOf(WorkspaceHistoryRestore::whenReady(m_session->workspacePath()));
    resultOf(ProjectWriteQueue::of(m_session->workspacePath()).whenIdle());
    ProjectWorkspace::removeFolder(m_session->workspacePath());
}

MorvaneDocument ProjectBookFixture::storedChapter(const QString &id) const
{
    return resultOf(m_repository->readChapter(*m_session, id));
}

QStringList ProjectBookFixture::storedOrder() const
{
    return ProjectWorkspace(m_session->workspacePath()).readOrder();
}

} // namespace morvane::test
