#include "features/history/infrastructure/git_history_operations.h"

#include "core/base/log.h"
#include "core/io/safe_path.h"
#include "core/model/project_json.h"
#include "features/history/infrastructure/git_workspace_repository.h"
#include "features/history/infrastructure/history_tracking_policy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace morvane::history {
namespace {

const QString kFallbackTitle = QStringLiteral("Книга");

QString manifestTitle(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return kFallbackTitle;
    const std::optional<Json> manifest = json::parse(file.readAll());
    if (!manifest || !manifest->is_object())
        return kFallbackTitle;
    const auto title = manifest->find("title");
    if (title == manifest->end() || !title->is_string())
        return kFallbackTitle;
    return json::toQString(title->get<std::string>());
}

// Stages `paths` exactly as they are (no pattern matching): new and changed files are added,
// deleted ones leave the index. Without a list, everything the ignore file lets through.
libgit2::Tree stageAndWriteTree(const GitWorkspaceRepository &repository,
                                const std::optional<QStringList> &paths)
{
    auto index = libgit2::make<libgit2::Index>(git_repository_index, repository.get());
    if (!paths) {
        libgit2::check(git_index_add_all(index.get(), nullptr, GIT_INDEX_ADD_DEFAULT, nullptr,
                                         nullptr));
    } else if (!paths->isEmpty()) {
        const libgit2::PathArray pathArray(*paths);
        libgit2::check(git_index_add_all(index.get(), pathArray.get(),
                                         GIT_INDEX_ADD_DISABLE_PATHSPEC_MATCH, nullptr, nullptr));
    }
    libgit2::check(git_index_write(index.get()));
    git_oid treeId;
    libgit2::check(git_index_write_tree(&treeId, index.get()));
    return libgit2::make<libgit2::Tree>(git_tree_lookup, repository.get(), &treeId);
}

git_oid commitTree(const GitWorkspaceRepository &repository, const git_tree *tree,
                   const git_commit *parent, const QString &message)
{
    auto signature = repository.signature();
    const QByteArray messageBytes = message.toUtf8();
    const git_commit *parents[] = { parent };
    git_oid commitId;
    libgit2::check(git_commit_create(&commitId, repository.get(), "HEAD", signature.get(),
                                     signature.get(), "UTF-8", messageBytes.constData(), tree,
                                     parent ? 1 : 0, parent ? parents : nullptr));
    return commitId;
}

// Commits `tree` with `message` (a newline is appended when missing); false when it equals the
// last snapshot's, and nothing is committed.
bool commitTreeIfChanged(const GitWorkspaceRepository &repository, const libgit2::Tree &tree,
                         const QString &message)
{
    const auto head = repository.headCommit();
    if (head && git_oid_equal(git_commit_tree_id(head.get()), git_tree_id(tree.get())))
        return false;
    const QString stored = message.endsWith(u'\n') ? message : message + u'\n';
    const git_oid commitId = commitTree(repository, tree.get(), head.get(), stored);
    qCInfo(lcHistory).noquote() << "Снимок истории записан: " << libgit2::oidToString(commitId);
    return true;
}

// Stages `paths`, then commits the index as commitTreeIfChanged does.
bool commitStaged(const GitWorkspaceRepository &repository, const QStringList &paths,
                  const QString &message)
{
    return commitTreeIfChanged(repository, stageAndWriteTree(repository, paths), message);
}

// The history files that differ from the index or the last snapshot, and those git does not
// track yet. The status refreshes the index's file times: a folder unpacked from the project
// file has new times on every file, and without it each later status would read every file.
QStringList changedPaths(const GitWorkspaceRepository &repository, bool refreshIndex)
{
    QStringList paths = repository.statusPaths(refreshIndex);
    const QSet<QString> listed(paths.begin(), paths.end());
    const QSet<QString> indexed = repository.indexPaths();
    for (const QString &path : editableSourcePaths(repository.folder())) {
        if (!listed.contains(path) && !indexed.contains(path))
            paths.append(path);
    }
    return paths;
}

// Stages exactly `paths` (files of the folder, or gone from it): only they are read and hashed,
// where adding through a path list would compare the whole folder with the index again.
libgit2::Tree stageExactly(const GitWorkspaceRepository &repository, const QStringList &paths)
{
    auto index = libgit2::make<libgit2::Index>(git_repository_index, repository.get());
    const QDir root(repository.folder());
    for (const QString &path : paths) {
        const QByteArray name = path.toUtf8();
        const QFileInfo file(root.filePath(path));
        if (file.isFile() && !file.isSymLink())
            libgit2::check(git_index_add_bypath(index.get(), name.constData()));
        else if (git_index_get_bypath(index.get(), name.constData(), 0))
            libgit2::check(git_index_remove_bypath(index.get(), name.constData()));
    }
    libgit2::check(git_index_write(index.get()));
    git_oid treeId;
    libgit2::check(git_index_write_tree(&treeId, index.get()));
    return libgit2::make<libgit2::Tree>(git_tree_lookup, repository.get(), &treeId);
}

} // namespace

void initializeRepository(const QString &folder, const QString &title)
{
    if (!QDir().mkpath(folder))
        throw GitEngineException(
            QStringLiteral("Не удалось создать папку проекта: %1").arg(QDir::toNativeSeparators(folder)));
    // Without the ignore file the first commit would take covers, portraits and the panel state.
    updateTrackingPolicy(folder);
    const auto repository =
        GitWorkspaceRepository::create(folder, QStringLiteral("Morvane project: ") + title);
    const auto tree = stageAndWriteTree(repository, std::nullopt);
    const git_oid commitId = commitTree(repository, tree.get(), nullptr,
                                        QStringLiteral("Create project: ") + title + u'\n');
    auto commit = libgit2::make<libgit2::Object>(git_object_lookup, repository.get(), &commitId,
                                                 GIT_OBJECT_COMMIT);
    git_oid tagId;
    libgit2::check(git_tag_create_lightweight(&tagId, repository.get(), "1", commit.get(), 0));
    qCInfo(lcHistory).noquote() << "История проекта создана: " << libgit2::oidToString(commitId);
}

void ensureRepository(const QString &folder)
{
    if (GitWorkspaceRepository::exists(folder))
        return;
    // A late operation on a folder that was already removed must not bring it back.
    if (!QFileInfo(folder).isDir())
        throw GitEngineException(QStringLiteral("Папка проекта не найдена: %1")
                                         .arg(QDir::toNativeSeparators(folder)));
    initializeRepository(folder, manifestTitle(folder));
}

bool hasChanges(const QString &folder)
{
    updateTrackingPolicy(folder);
    return !changedPaths(GitWorkspaceRepository::open(folder), false).isEmpty();
}

bool commitSnapshot(const QString &folder, const QString &message)
{
    return commitChanges(folder, message, {});
}

bool commitChanges(const QString &folder, const QString &message,
                   const std::function<QStringList()> &beforeCommit)
{
    updateTrackingPolicy(folder);
    const auto repository = GitWorkspaceRepository::open(folder);
    QStringList paths = changedPaths(repository, true);
    if (paths.isEmpty())
        return false;
    if (beforeCommit) {
        for (const QString &path : beforeCommit()) {
            if (!paths.contains(path))
                paths.append(path);
        }
    }
    return commitTreeIfChanged(repository, stageExactly(repository, paths), message);
}

bool commitPaths(const QString &folder, const QString &message, const QStringList &paths)
{
    updateTrackingPolicy(folder);
    const auto repository = GitWorkspaceRepository::open(folder);
    // The index starts from the last snapshot, so that nothing staged before slips in.
    if (const auto head = repository.headCommit()) {
        auto index = libgit2::make<libgit2::Index>(git_repository_index, repository.get());
        auto tree = libgit2::make<libgit2::Tree>(git_commit_tree, head.get());
        libgit2::check(git_index_read_tree(index.get(), tree.get()));
    }
    return commitStaged(repository, paths, message);
}

std::optional<QByteArray> readFileAt(const QString &folder, const QString &snapshotId,
                                     const QString &path)
{
    GitWorkspaceRepository::parseSnapshotId(snapshotId);
    if (!isSafeRelativePath(path))
        return std::nullopt;
    std::optional<GitWorkspaceRepository> repository;
    try {
        repository.emplace(GitWorkspaceRepository::open(folder));
    } catch (const GitEngineException &) {
        return std::nullopt;
    }
    const auto commit = repository->commitOf(snapshotId);
    try {
        auto tree = libgit2::make<libgit2::Tree>(git_commit_tree, commit.get());
        return repository->fileBytes(tree.get(), path);
    } catch (const GitEngineException &) {
        return std::nullopt;
    }
}

bool isValidTagName(const QString &name)
{
    libgit2::ensureInitialized();
    const QByteArray reference = (QStringLiteral("refs/tags/") + name).toUtf8();
    int valid = 0;
    return !name.isEmpty() && git_reference_name_is_valid(&valid, reference.constData()) == 0
           && valid;
}

void createTag(const QString &folder, const QString &name,
               const std::optional<QByteArray> &message)
{
    const auto repository = GitWorkspaceRepository::open(folder);
    git_oid headId;
    libgit2::check(git_reference_name_to_id(&headId, repository.get(), "HEAD"));
    auto target = libgit2::make<libgit2::Object>(git_object_lookup, repository.get(), &headId,
                                                 GIT_OBJECT_COMMIT);
    const QByteArray nameBytes = name.toUtf8();
    git_oid tagId;
    if (message) {
        auto tagger = repository.signature();
        libgit2::check(git_tag_create(&tagId, repository.get(), nameBytes.constData(),
                                      target.get(), tagger.get(), message->constData(), 0));
    } else {
        libgit2::check(git_tag_create_lightweight(&tagId, repository.get(), nameBytes.constData(),
                                                  target.get(), 0));
    }
}

} // namespace morvane::history
