// The repository of one working folder, opened inside a worker for one operation and closed with
// it. The ".git" folder comes out of a project file, which is outside input: it must be a plain
// folder of this working folder, and the working folder is always set as its work tree, so that
// no setting inside it can point the engine at other files.
#pragma once

#include "features/history/infrastructure/libgit2_handles.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane::history {

// The identity of every commit and annotated tag.
inline constexpr char kSignatureName[] = "Morvane";
inline constexpr char kSignatureEmail[] = "morvane@localhost";

class GitWorkspaceRepository
{
public:
    // Opens the repository under `folder`/.git; throws GitEngineException when it cannot.
    static GitWorkspaceRepository open(const QString &folder);

    // Creates ".git" in `folder` with the branch "main" and the description.
    static GitWorkspaceRepository create(const QString &folder, const QString &description);

    static bool exists(const QString &folder);

    git_repository *get() const { return m_repository.get(); }
    const QString &folder() const { return m_folder; }

    // Tracked files whose working or staged state differs from HEAD (deleted ones included), in
    // status order; untracked and ignored files are never reported. With `refreshIndex` the
    // index keeps the file times it has checked, so that the next status does not read every
    // file again (written when anything was refreshed).
    QStringList statusPaths(bool refreshIndex = false) const;

    // Every path of the index.
    QSet<QString> indexPaths() const;

    // HEAD's commit, or none while the branch has no commit yet.
    libgit2::Commit headCommit() const;

    // The signature "Morvane" with the current time.
    libgit2::Signature signature() const;

    // Parses a snapshot id from outside: exactly 40 hexadecimal digits, else GitEngineException.
    static git_oid parseSnapshotId(const QString &snapshotId);

    // The commit of a snapshot id; GitEngineException when there is none.
    libgit2::Commit commitOf(const QString &snapshotId) const;

    // The bytes of the file at `path` in `tree`, or none when absent or not a file.
    std::optional<QByteArray> fileBytes(const git_tree *tree, const QString &path) const;

    // The bytes of a blob by its id, or none when it cannot be read.
    std::optional<QByteArray> blobBytes(const git_oid &id) const;

private:
    GitWorkspaceRepository(libgit2::Repository repository, QString folder);

    libgit2::Repository m_repository;
    QString m_folder;
};

} // namespace morvane::history
