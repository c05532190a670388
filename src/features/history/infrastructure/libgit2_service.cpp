#include "features/history/infrastructure/libgit2_service.h"

#include "features/history/infrastructure/git_history_operations.h"
#include "features/history/infrastructure/git_operation_queue.h"
#include "features/history/infrastructure/libgit2_handles.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "features/project/infrastructure/workspace_history_restore.h"

namespace morvane {

LibGit2Service::LibGit2Service()
    : m_beforeOperation(&WorkspaceHistoryRestore::whenReady)
{
}

LibGit2Service::LibGit2Service(BeforeOperation beforeOperation)
    : m_beforeOperation(std::move(beforeOperation))
{
}

template<typename Result>
QFuture<Result> LibGit2Service::run(const QString &folder, const char *workerName,
                                    std::function<Result()> work)
{
    QFuture<void> gate = m_beforeOperation ? m_beforeOperation(folder)
                                           : QtFuture::makeReadyFuture();
    return GitOperationQueue::shared().enqueue<Result>(folder, gate,
                                                       QString::fromLatin1(workerName),
                                                       std::move(work));
}

QString LibGit2Service::version() const
{
    libgit2::ensureInitialized();
    int major = 0;
    int minor = 0;
    int revision = 0;
    git_libgit2_version(&major, &minor, &revision);
    return QStringLiteral("libgit2 %1.%2.%3").arg(major).arg(minor).arg(revision);
}

QFuture<void> LibGit2Service::initializeRepository(const QString &folder, const QString &title)
{
    return run<void>(folder, "morvane-git-init",
                     [folder, title] { history::initializeRepository(folder, title); });
}

QFuture<bool> LibGit2Service::hasChanges(const QString &folder)
{
    return run<bool>(folder, "morvane-git-status", [folder] {
        history::ensureRepository(folder);
        return history::hasChanges(folder);
    });
}

QFuture<bool> LibGit2Service::commitSnapshot(const QString &folder, const QString &message)
{
    return run<bool>(folder, "morvane-git-commit", [folder, message] {
        history::ensureRepository(folder);
        return history::commitSnapshot(folder, message);
    });
}

QFuture<std::optional<QString>> LibGit2Service::readFileAt(const QString &folder,
                                                           const QString &snapshotId,
                                                           const QString &path)
{
    return run<std::optional<QString>>(
            folder, "morvane-git-read-file",
            [folder, snapshotId, path]() -> std::optional<QString> {
                history::ensureRepository(folder);
                const auto bytes = history::readFileAt(folder, snapshotId, path);
                if (!bytes)
                    return std::nullopt;
                return QString::fromUtf8(*bytes);
            });
}

QFuture<QList<GitSnapshot>> LibGit2Service::listSnapshots(const QString &folder)
{
    return run<QList<GitSnapshot>>(folder, "morvane-git-history", [folder] {
        history::ensureRepository(folder);
        return history::readHistory(folder);
    });
}

} // namespace morvane
