/*
 * Turns a title, an author and a chosen path into a new book on disk and an open session. The
 * steps form a chain of futures: the working folder is filled, the history is initialised over it,
 * and the result is sealed into the chosen file, each step needing the one before it. Choosing no
 * file ends the chain early with an empty result. A failure while filling, committing or sealing
 * goes through discardFolder, which removes the folder and then passes the same failure on.
 */
#include "features/project/infrastructure/local_project_creation_coordinator.h"

#include "core/base/delivered_to.h"
#include "core/model/builtin_chapters.h"
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "core/text/ids.h"
#include "core/text/utc_time.h"
#include "features/history/application/git_service.h"
#include "features/history/infrastructure/history_tracking_policy.h"
#include "features/project/domain/project_creation_exception.h"
#include "features/project/domain/project_file_name.h"
#include "features/project/infrastructure/future_steps.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"


namespace morvane {
namespace {

// One reading of the clock serves both dates, so a new book has createdAt equal to modifiedAt. The
// page and appearance are the defaults that createBlankProject also gives the session, so the two
// agree without the manifest being read back.
Json manifestFor(const QString &suffix, const CreateProjectRequest &request,
                 const MorvaneDocument &chapter, const QString &createdWith)
{
    const std::string now = json::toStd(UtcTime::now().toIsoString());
    Json manifest = Json::object();
    manifest["format"] = "morvane-project";
    manifest["schemaVersion"] = 1;
    manifest["projectId"] = json::toStd(suffix);
    manifest["title"] = json::toStd(request.title());
    manifest["author"] = json::toStd(request.author());
    manifest["createdAt"] = now;
    manifest["modifiedAt"] = now;
    manifest["entryDocumentId"] = json::toStd(chapter.id());
    manifest["page"] = PageSetup().toJson();
    manifest["appearance"] = DocumentAppearance().toJson();
    Json versionControl = Json::object();
    versionControl["provider"] = "git";
    versionControl["engine"] = "morvane-libgit2";
    versionControl["nativeEngine"] = "libgit2";
    versionControl["repositoryPath"] = ".git";
    versionControl["initialBranch"] = "main";
    versionControl["createdWith"] = json::toStd(createdWith);
    manifest["versionControl"] = versionControl;
    return manifest;
}

// Everything here is written before the repository is initialised, so that the creation commit
// finds the files and the ignore rules in place.
void writeProjectFiles(const ProjectWorkspace &workspace, const Json &manifest,
                       const MorvaneDocument &chapter)
{
    workspace.writeJson(QStringLiteral("manifest.json"), manifest);
    workspace.writeOrder({chapter.id()});
    workspace.writeChapter(chapter);
    Json migrations = Json::object();
    migrations["containerVersion"] = 1;
    migrations["schemaVersion"] = 1;
    migrations["applied"] = Json::array();
    workspace.writeJson(QStringLiteral("meta/migrations.json"), migrations);
    // The history engine's own ignore rules, which it keeps current later.
    history::updateTrackingPolicy(workspace.root());
}

// Removes the folder of a creation that failed, once nothing writes into it any more, and ends
// with the failure.
QFuture<std::optional<ProjectSession>> discardFolder(QObject *context, const QString &folder,
                                                     std::exception_ptr error)
{
    return deliveredTo(context, ProjectWriteQueue::of(folder).whenIdle())
        .andThen([folder, error] {
            ProjectWorkspace::removeFolder(folder);
            std::rethrow_exception(error);
            // Never reached: it gives the lambda the return type that the future needs.
            return std::optional<ProjectSession>();
        });
}

} // namespace

LocalProjectCreationCoordinator::LocalProjectCreationCoordinator(
    std::unique_ptr<ProjectSaveLocationService> locations, std::unique_ptr<GitService> history,
    std::unique_ptr<MrvProjectStore> store, std::unique_ptr<PrototypeProjectKeyProvider> keys,
    QObject *parent)
    : QObject(parent)
    , m_locations(std::move(locations))
    , m_history(std::move(history))
    , m_store(std::move(store))
    , m_keys(std::move(keys))
{
}

// Defined here because the header only declares the member types, and unique_ptr needs them
// complete to delete them.
LocalProjectCreationCoordinator::~LocalProjectCreationCoordinator() = default;

QFuture<std::optional<ProjectSession>>
LocalProjectCreationCoordinator::createBlankProject(const CreateProjectRequest &request,
                                                    std::function<void()> begin)
{
    using Result = std::optional<ProjectSession>;
    return attemptStep([&]() -> QFuture<Result> {
        // A title of "  Роман " becomes "Роман", and one made of spaces alone is refused before a
        // place is asked for.
        const CreateProjectRequest trimmed(request.title().trimmed(), request.author().trimmed());
        if (trimmed.title().isEmpty())
            throw ProjectCreationException(QStringLiteral("Введите название проекта."));
        const std::optional<QString> file = m_locations->choose(
            safeProjectFileName(trimmed.title()) + QString::fromUtf16(kProjectFileExtension));
        // Not choosing a file is no error. Nothing has been created yet and `begin` has not been
        // called.
        if (!file)
            return QtFuture::makeReadyFuture(Result());
        if (begin)
            begin();

        // The version and the key are fetched before the folder is made: if either call throws,
        // there is no folder to remove.
        const QString createdWith = m_history->version();
        const ProjectKey key = m_keys->projectKey();
        // One suffix serves as the project id and also goes into the making of the folder and the
        // blank chapter.
        const QString suffix = newIdSuffix();
        const QString folder = ProjectWorkspace::createNewProjectFolder(suffix);
        const MorvaneDocument chapter = blankChapter(suffix);
        const ProjectWorkspace workspace(folder);

        QFuture<void> sealed = attemptStep([&] {
            // The file is taken before anything is written into the folder.
            ProjectFileLocks::take(*file, folder);
            writeProjectFiles(workspace, manifestFor(suffix, trimmed, chapter, createdWith),
                              chapter);
            return thenStep(m_history->initializeRepository(folder, trimmed.title()), this,
                            [=, this] {
                                // The bundle is made only now: taken before the repository step
                                // ended, it would lack what that step wrote.
                                return m_store->saveToUserSelectedFile(workspace.toBundle(),
                                                                       *file, key);
                            });
        });
        const ProjectSession session(suffix, trimmed.title(), trimmed.author(), *file, folder,
                                     chapter, PageSetup(), DocumentAppearance(), std::nullopt,
                                     std::nullopt);
        // The continuation takes the future, not its value, so that it runs after a failure too.
        // The future has ended by then, and waitForFinished only rethrows what it holds.
        return thenStep(sealed, this, [this, session](QFuture<void> done) {
                   try {
                       done.waitForFinished();
                       return QtFuture::makeReadyFuture(Result(session));
                   } catch (...) {
                       return discardFolder(this, session.workspacePath(),
                                            std::current_exception());
                   }
               });
    });
}

} // namespace morvane
