/*
 * Opens or creates a working folder's repository through libgit2 and reads status, index, commits
 * and file bytes from it. Both ways in end in open, which checks the shape of ".git" before
 * libgit2 reads it, then fixes the work tree, the identity and the store for new objects. The
 * reading methods share that one handle and give back Qt values or owning handles. A commit's tree
 * leads to file contents through fileBytes, which finds the blob's id and leaves the reading to
 * blobBytes.
 */
#include "features/history/infrastructure/git_workspace_repository.h"

#include "features/history/domain/snapshot_id.h"

#include <git2/sys/odb_backend.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace morvane::history {
namespace {

QString gitFolderOf(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".git"));
}

// Throws for a missing ".git" as well, since isDir is then false. The link test is needed beside
// it because isDir follows links and would accept one that leads to a folder.
void requirePlainGitFolder(const QString &folder)
{
    const QFileInfo info(gitFolderOf(folder));
    // A link, a "gitdir:" file or a shared common folder would lead the engine out of the
    // working folder.
    if (!info.isDir() || info.isSymLink()
        || QFileInfo::exists(QDir(info.filePath()).filePath(QStringLiteral("commondir"))))
        throw GitEngineException(
            QStringLiteral("История проекта повреждена: папка .git имеет недопустимый вид."));
}

} // namespace

// Private, so that an instance comes from open, with its settings already applied.
GitWorkspaceRepository::GitWorkspaceRepository(libgit2::Repository repository, QString folder)
    : m_repository(std::move(repository))
    , m_folder(std::move(folder))
{
}

// Tells that something named ".git" is there, not that it can be used: a plain file counts too,
// and open then refuses it.
bool GitWorkspaceRepository::exists(const QString &folder)
{
    return QFileInfo::exists(gitFolderOf(folder));
}

namespace {

// libgit2 deflates a loose object at zlib's fastest level, which leaves a chapter half again as
// large as a pack holds it: a new book's first version, and every version made since the last
// gathering, would lie so in the project file. New objects go through a loose store of the same
// folder that deflates at the best level instead (a chapter costs a millisecond more); it comes
// before libgit2's own stores, which still read what is there.
void writeLooseObjectsCompact(git_repository *repository, const QByteArray &gitFolder)
{
    constexpr int kBestCompression = 9;
    // Above libgit2's own loose (1) and packed (2) stores: a write goes to the first that writes.
    constexpr int kPriority = 3;
    git_odb *raw = nullptr;
    libgit2::check(git_repository_odb(&raw, repository));
    // git_repository_odb hands out a counted reference to the repository's own object database.
    // The handle gives back that reference, while the database, with the store added here, lives
    // on with the repository.
    const libgit2::Handle<git_odb, git_odb_free> odb(raw);
    const QByteArray objects = gitFolder + "/objects";
    git_odb_backend *loose = nullptr;
    // The zeros after the level ask for no fsync and for the default folder and file modes.
    libgit2::check(
        git_odb_backend_loose(&loose, objects.constData(), kBestCompression, 0, 0, 0));
    // Once added, the store belongs to the object database, which frees it. When adding fails it
    // is still owned here and must be freed before check throws.
    if (const int added = git_odb_add_backend(odb.get(), loose, kPriority); added < 0) {
        loose->free(loose);
        libgit2::check(added);
    }
}

} // namespace

GitWorkspaceRepository GitWorkspaceRepository::open(const QString &folder)
{
    libgit2::ensureInitialized();
    requirePlainGitFolder(folder);
    const QByteArray gitFolder = QDir::toNativeSeparators(gitFolderOf(folder)).toUtf8();
    // NO_SEARCH stops libgit2 from climbing to a repository in a parent folder, and NO_DOTGIT
    // makes it take the path as given, without trying "/.git" after it.
    auto repository = libgit2::make<libgit2::Repository>(
        git_repository_open_ext, gitFolder.constData(),
        unsigned(GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_NO_DOTGIT), nullptr);
    const QByteArray workdir = QDir::toNativeSeparators(folder).toUtf8();
    // The last argument, 0, sets the work tree for this handle alone, without writing a gitlink or
    // core.worktree to the disk.
    libgit2::check(git_repository_set_workdir(repository.get(), workdir.constData(), 0));
    // This identity goes into reflog entries; commits and tags take theirs from signature().
    libgit2::check(git_repository_set_ident(repository.get(), kSignatureName, kSignatureEmail));
    writeLooseObjectsCompact(repository.get(), gitFolder);
    return GitWorkspaceRepository(std::move(repository), folder);
}

// MKPATH creates missing parent folders. An existing repository is not refused, because NO_REINIT
// is not set, so a caller that cares asks exists first.
GitWorkspaceRepository GitWorkspaceRepository::create(const QString &folder,
                                                      const QString &description)
{
    libgit2::ensureInitialized();
    const QByteArray path = QDir::toNativeSeparators(folder).toUtf8();
    const QByteArray descriptionBytes = description.toUtf8();
    git_repository_init_options options;
    libgit2::check(git_repository_init_options_init(&options, GIT_REPOSITORY_INIT_OPTIONS_VERSION));
    options.flags = GIT_REPOSITORY_INIT_MKPATH;
    options.initial_head = "main";
    // Points into descriptionBytes, which therefore has to outlive the init call.
    options.description = descriptionBytes.constData();
    auto created = libgit2::make<libgit2::Repository>(git_repository_init_ext, path.constData(),
                                                      &options);
    // The handle made by init has none of the settings open applies, so it is closed and the
    // repository is opened anew.
    created.reset();
    return open(folder);
}

QStringList GitWorkspaceRepository::statusPaths(bool refreshIndex) const
{
    git_status_options options;
    libgit2::check(git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION));
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // Without the INCLUDE_UNTRACKED and INCLUDE_IGNORED flags, such files do not enter the list.
    options.flags = refreshIndex ? GIT_STATUS_OPT_UPDATE_INDEX : 0;
    auto list = libgit2::make<libgit2::StatusList>(git_status_list_new, m_repository.get(),
                                                   &options);
    QStringList paths;
    const size_t count = git_status_list_entrycount(list.get());
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry *entry = git_status_byindex(list.get(), i);
        if (!entry || entry->status == GIT_STATUS_CURRENT)
            continue;
        // An entry carries up to two deltas. A file staged and then edited again has both, and its
        // path is taken once, from the work tree side; a change that is staged and nothing more
        // has just head_to_index.
        const git_diff_delta *delta = entry->index_to_workdir ? entry->index_to_workdir
                                                               : entry->head_to_index;
        if (!delta)
            continue;
        const char *path = delta->old_file.path ? delta->old_file.path : delta->new_file.path;
        const QString text = QString::fromUtf8(path);
        if (!paths.contains(text))
            paths.append(text);
    }
    return paths;
}

// A set, so a path in conflict, which the index holds once per stage, appears once.
QSet<QString> GitWorkspaceRepository::indexPaths() const
{
    auto index = libgit2::make<libgit2::Index>(git_repository_index, m_repository.get());
    QSet<QString> paths;
    const size_t count = git_index_entrycount(index.get());
    paths.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        if (const git_index_entry *entry = git_index_get_byindex(index.get(), i))
            paths.insert(QString::fromUtf8(entry->path));
    }
    return paths;
}

libgit2::Commit GitWorkspaceRepository::headCommit() const
{
    git_oid id;
    const int result = git_reference_name_to_id(&id, m_repository.get(), "HEAD");
    // Right after create, HEAD names "main" but that branch has no commit. This is a normal state,
    // answered with an empty handle that callers must test before use; other errors throw.
    if (result == GIT_ENOTFOUND || result == GIT_EUNBORNBRANCH)
        return {};
    libgit2::check(result);
    return libgit2::make<libgit2::Commit>(git_commit_lookup, m_repository.get(), &id);
}

libgit2::Signature GitWorkspaceRepository::signature() const
{
    return libgit2::make<libgit2::Signature>(git_signature_now, kSignatureName, kSignatureEmail);
}

git_oid GitWorkspaceRepository::parseSnapshotId(const QString &snapshotId)
{
    static_assert(kSnapshotIdLength == GIT_OID_HEXSZ);
    git_oid id;
    if (!isWellFormedSnapshotId(snapshotId) || git_oid_fromstr(&id, snapshotId.toLatin1().constData()) < 0)
        throw GitEngineException(QStringLiteral("Некорректный идентификатор снимка: «%1».")
                                     .arg(snapshotId.left(GIT_OID_HEXSZ + 8)));
    return id;
}

// A malformed id and a well-formed one without a commit both throw GitEngineException, with
// different messages.
libgit2::Commit GitWorkspaceRepository::commitOf(const QString &snapshotId) const
{
    const git_oid id = parseSnapshotId(snapshotId);
    auto commit = libgit2::makeIfFound<libgit2::Commit>(git_commit_lookup, m_repository.get(), &id);
    if (!commit)
        throw GitEngineException(
            QStringLiteral("Снимок %1 не найден в истории проекта.").arg(snapshotId));
    return commit;
}

std::optional<QByteArray> GitWorkspaceRepository::fileBytes(const git_tree *tree,
                                                            const QString &path) const
{
    const QByteArray pathBytes = path.toUtf8();
    auto entry = libgit2::makeIfFound<libgit2::TreeEntry>(git_tree_entry_bypath, tree,
                                                          pathBytes.constData());
    // A folder's entry is a tree and a submodule's is a commit, so both give none. A symbolic link
    // is stored as a blob, and its bytes are the path it points to.
    if (!entry || git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB)
        return std::nullopt;
    // The id lies inside the entry, which stays alive until blobBytes has returned.
    return blobBytes(*git_tree_entry_id(entry.get()));
}

std::optional<QByteArray> GitWorkspaceRepository::blobBytes(const git_oid &id) const
{
    git_blob *raw = nullptr;
    if (git_blob_lookup(&raw, m_repository.get(), &id) < 0)
        return std::nullopt;
    libgit2::Blob blob(raw);
    // The bytes are copied, since libgit2's buffer goes away with the blob. An empty file gives an
    // empty array, which is distinct from none.
    return QByteArray(static_cast<const char *>(git_blob_rawcontent(blob.get())),
                      qsizetype(git_blob_rawsize(blob.get())));
}

} // namespace morvane::history
