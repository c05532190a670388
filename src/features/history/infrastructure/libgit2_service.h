// The history engine over libgit2. It keeps no state of its own: the repository in the working
// folder is the state. Operations on one folder run one at a time, each in its own worker after
// the folder's history-restore gate, and a folder without ".git" gains a repository at its first
// operation.
#pragma once

#include "features/history/application/git_service.h"

#include <functional>

namespace morvane {

class LibGit2Service : public GitService
{
public:
    // The future to wait for before touching a folder's repository: the history restore of a
    // freshly opened project (WorkspaceHistoryRestore::whenReady unless a test says otherwise).
    using BeforeOperation = std::function<QFuture<void>(const QString &folder)>;

    LibGit2Service();
    explicit LibGit2Service(BeforeOperation beforeOperation);

    QString version() const override;
    QFuture<void> initializeRepository(const QString &folder, const QString &title) override;
    QFuture<bool> hasChanges(const QString &folder) override;
    QFuture<bool> commitSnapshot(const QString &folder, const QString &message) override;
    QFuture<bool> commitChanges(const QString &folder, const QString &message,
                                std::function<QStringList()> beforeCommit) override;
    QFuture<bool> commitPaths(const QString &folder, const QString &message,
                              const QStringList &paths) override;
    QFuture<QList<WorkingChange>> workingChanges(const QString &folder) override;
    QFuture<std::optional<MorvaneDocument>> readDocumentAt(const QString &folder,
                                                           const QString &chapterId,
                                                           const QString &snapshotId) override;
    QFuture<std::optional<QString>> readFileAt(const QString &folder, const QString &snapshotId,
                                               const QString &path) override;
    QFuture<std::optional<QByteArray>> readBytesAt(
        const QString &folder, const QString &snapshotId, const QString &path) override;
    QFuture<QList<GitSnapshot>> listSnapshots(const QString &folder) override;
    QFuture<QList<GitSnapshot>> listSnapshotOutline(const QString &folder) override;
    QFuture<void> createVersion(const QString &folder, const ProjectVersion &version) override;
    QFuture<std::function<void()>> gatherObjects(const QString &folder) override;

private:
    // What an operation on `folder` waits for before it starts.
    QFuture<void> gateOf(const QString &folder) const;
    template<typename Result>
    QFuture<Result> run(const QString &folder, const char *workerName,
                        std::function<Result()> work);

    BeforeOperation m_beforeOperation;
};

} // namespace morvane
