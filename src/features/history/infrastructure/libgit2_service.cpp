#include "features/history/infrastructure/libgit2_service.h"

#include "core/model/project_json.h"
#include "core/text/after_colon.h"
#include "features/history/infrastructure/git_history_operations.h"
#include "features/history/infrastructure/git_operation_queue.h"
#include "features/history/infrastructure/git_workspace_repository.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/history/infrastructure/libgit2_handles.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "features/history/infrastructure/working_changes_reader.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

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
    return GitOperationQueue::shared().enqueue<Result>(folder, gateOf(folder),
                                                       QString::fromLatin1(workerName),
                                                       std::move(work));
}

QFuture<void> LibGit2Service::gateOf(const QString &folder) const
{
    return m_beforeOperation ? m_beforeOperation(folder) : QtFuture::makeReadyFuture();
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
        history::GatheringTurn::waitIfFarBehind(folder);
        return history::commitSnapshot(folder, message);
    });
}

QFuture<bool> LibGit2Service::commitChanges(const QString &folder, const QString &message,
                                            std::function<QStringList()> beforeCommit)
{
    return run<bool>(folder, "morvane-git-commit", [folder, message, beforeCommit] {
        history::ensureRepository(folder);
        history::GatheringTurn::waitIfFarBehind(folder);
        return history::commitChanges(folder, message, beforeCommit);
    });
}

QFuture<bool> LibGit2Service::commitPaths(const QString &folder, const QString &message,
                                          const QStringList &paths)
{
    return run<bool>(folder, "morvane-git-commit", [folder, message, paths] {
        history::ensureRepository(folder);
        history::GatheringTurn::waitIfFarBehind(folder);
        return history::commitPaths(folder, message, paths);
    });
}

QFuture<QList<WorkingChange>> LibGit2Service::workingChanges(const QString &folder)
{
    return run<QList<WorkingChange>>(folder, "morvane-git-working-changes", [folder] {
        history::ensureRepository(folder);
        return history::readWorkingChanges(folder);
    });
}

QFuture<std::optional<MorvaneDocument>> LibGit2Service::readDocumentAt(const QString &folder,
                                                                       const QString &chapterId,
                                                                       const QString &snapshotId)
{
    return run<std::optional<MorvaneDocument>>(folder, "morvane-git-read-snapshot",
        [folder, chapterId, snapshotId]() -> std::optional<MorvaneDocument> {
            const QString path = ProjectWorkspace::documentPath(chapterId);
            history::ensureRepository(folder);
            const auto bytes = history::readFileAt(folder, snapshotId, path);
            if (!bytes)
                return std::nullopt;
            // Read as the working chapter is read, so the failure says why in the author's
            // words; the log learns which snapshot, never a parser's account.
            try {
                return ProjectWorkspace::decodeChapterFile(chapterId, *bytes);
            } catch (const ChapterUnreadableException &unreadable) {
                throw ChapterUnreadableException(
                    afterColon(QStringLiteral("Глава %1 в снимке %2 не читается")
                                   .arg(chapterId, snapshotId),
                        unreadable.reason()),
                    unreadable.cause(), unreadable.detail());
            }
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

QFuture<std::optional<QByteArray>> LibGit2Service::readBytesAt(
    const QString &folder, const QString &snapshotId, const QString &path)
{
    return run<std::optional<QByteArray>>(
        folder, "morvane-git-read-file", [folder, snapshotId, path] {
            history::ensureRepository(folder);
            return history::readFileAt(folder, snapshotId, path);
        });
}

QFuture<QList<GitSnapshot>> LibGit2Service::listSnapshotOutline(const QString &folder)
{
    return run<QList<GitSnapshot>>(folder, "morvane-git-history", [folder] {
        history::ensureRepository(folder);
        return history::readHistoryOutline(folder);
    });
}

namespace {

using Snapshots = QList<GitSnapshot>;

// One measuring of a folder's new snapshots, joined by every listing that asks for no more
// (the statistics' and the panel's, started moments apart), so that each is counted once.
class SharedMeasuring
{
public:
    // Takes the measures, or the failure of the measuring.
    using Next = std::function<void(const Snapshots &measured, std::exception_ptr error)>;

    explicit SharedMeasuring(const QStringList &ids)
        : m_ids(ids.cbegin(), ids.cend())
    {
    }

    bool covers(const QStringList &ids) const
    {
        return std::all_of(ids.cbegin(), ids.cend(),
                           [this](const QString &id) { return m_ids.contains(id); });
    }

    // Calls `next` once the measuring has ended: at once, on this thread, when it has; else on
    // the worker that ends it.
    void whenMeasured(Next next)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_done) {
            m_waiting.push_back(std::move(next));
            return;
        }
        lock.unlock();
        next(m_measured, m_error);
    }

    // Nothing changes the outcome after this.
    void finish(Snapshots measured, std::exception_ptr error)
    {
        QMutexLocker lock(&m_mutex);
        m_measured = std::move(measured);
        m_error = error;
        m_done = true;
        const std::vector<Next> waiting = std::exchange(m_waiting, {});
        lock.unlock();
        for (const Next &next : waiting)
            next(m_measured, m_error);
    }

private:
    const QSet<QString> m_ids;
    QMutex m_mutex;
    bool m_done = false;
    Snapshots m_measured;
    std::exception_ptr m_error;
    std::vector<Next> m_waiting;
};

// The measuring of `ids` under way on the folder, or a new one (`started` then).
std::shared_ptr<SharedMeasuring> measuringOf(const QString &folder, const QStringList &ids,
                                             bool &started)
{
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<SharedMeasuring>> underWay;
    const QString key = GitOperationQueue::queueKey(folder);
    QMutexLocker lock(&mutex);
    if (const auto existing = underWay.value(key).lock(); existing && existing->covers(ids))
        return existing;
    auto created = std::make_shared<SharedMeasuring>(ids);
    underWay.insert(key, created);
    started = true;
    return created;
}

// What the runs of one measuring found, each in its own place; the run that ends last hands it
// all on, so that no thread waits for another.
struct MeasuredRuns
{
    explicit MeasuredRuns(qsizetype runs)
        : parts(std::size_t(runs))
        , errors(std::size_t(runs))
        , left(runs)
    {
    }

    std::vector<Snapshots> parts;
    std::vector<std::exception_ptr> errors;
    std::atomic<qsizetype> left;
};

// Consecutive runs side by side, each decoding a chapter that stays the same over its snapshots
// only once.
void measureInRuns(const QString &folder, const QStringList &unmeasured,
                   const std::shared_ptr<SharedMeasuring> &measuring)
{
    constexpr qsizetype kLeastRun = 24;
    QThreadPool &pool = history::historyCountingPool();
    const qsizetype runs
        = std::clamp<qsizetype>(unmeasured.size() / kLeastRun, 1, pool.maxThreadCount());
    const auto found = std::make_shared<MeasuredRuns>(runs);
    for (qsizetype run = 0; run < runs; ++run) {
        const qsizetype from = unmeasured.size() * run / runs;
        const qsizetype to = unmeasured.size() * (run + 1) / runs;
        const QStringList ids = unmeasured.mid(from, to - from);
        runWorkerOn(&pool, QStringLiteral("morvane-git-history-count"),
                    [folder, ids, run, found, measuring] {
                        const auto slot = std::size_t(run);
                        try {
                            found->parts[slot] = history::measureSnapshots(folder, ids);
                        } catch (...) {
                            found->errors[slot] = std::current_exception();
                        }
                        // The last run to end sees every other run's place written.
                        if (found->left.fetch_sub(1, std::memory_order_acq_rel) != 1)
                            return;
                        Snapshots measured;
                        for (std::size_t part = 0; part < found->parts.size(); ++part) {
                            if (found->errors[part]) {
                                measuring->finish({}, found->errors[part]);
                                return;
                            }
                            measured.append(found->parts[part]);
                        }
                        measuring->finish(std::move(measured), nullptr);
                    });
    }
}

// Gives `listed` the outline with the measures of the commits it found: at once when each one
// is measured already; else, once they are, from a worker of its own.
void completeListing(const QString &folder, const Snapshots &outline,
                     const std::shared_ptr<QPromise<Snapshots>> &listed)
{
    QStringList unmeasured;
    for (const GitSnapshot &snapshot : outline) {
        if (!snapshot.measured())
            unmeasured.append(snapshot.id());
    }
    if (unmeasured.isEmpty()) {
        listed->addResult(outline);
        listed->finish();
        return;
    }
    bool started = false;
    const auto measuring = measuringOf(folder, unmeasured, started);
    measuring->whenMeasured(
        [folder, outline, listed](const Snapshots &snapshots, std::exception_ptr error) {
            if (error) {
                listed->setException(error);
                listed->finish();
                return;
            }
            runWorker(QStringLiteral("morvane-git-history"), [folder, outline, snapshots, listed] {
                settleFrom<Snapshots>(*listed, [&] {
                    return history::completeHistory(folder, outline, snapshots);
                });
            });
        });
    if (started)
        measureInRuns(folder, unmeasured, measuring);
}

} // namespace

// The outline takes its turn among the folder's operations; the measuring of the commits it
// found does not: those commits never change, so a save asked for meanwhile is not held up for
// as long as a long history takes to count.
QFuture<QList<GitSnapshot>> LibGit2Service::listSnapshots(const QString &folder)
{
    return GitOperationQueue::shared().enqueueStarting<Snapshots>(folder, gateOf(folder),
        QStringLiteral("morvane-git-history"),
        [folder](const std::shared_ptr<QPromise<Snapshots>> &listed) {
            history::ensureRepository(folder);
            completeListing(folder, history::readHistoryOutline(folder), listed);
        });
}

QFuture<void> LibGit2Service::createVersion(const QString &folder, const ProjectVersion &version)
{
    if (!history::isValidTagName(version.name())) {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(GitEngineException(
                QStringLiteral("Некорректное имя версии: ") + version.name())));
    }
    std::optional<QByteArray> message;
    if (!version.label().isEmpty()) {
        Json json = Json::object();
        json["morvaneVersion"] = 1;
        json["label"] = json::toStd(version.label());
        if (version.comment())
            json["comment"] = json::toStd(*version.comment());
        if (version.scope())
            json["scope"] = json::toStd(*version.scope());
        message = json::toCompactText(json);
    }
    const QString name = version.name();
    return run<void>(folder, "morvane-git-tag", [folder, name, message] {
        history::ensureRepository(folder);
        history::createTag(folder, name, message);
    });
}

// The pack is built beside the folder's other operations, on the history's own lowered threads,
// so that neither a save nor a version the author waits for is held up by it; only putting it in
// place and removing what it makes redundant take a turn (the caller's).
QFuture<std::function<void()>> LibGit2Service::gatherObjects(const QString &folder)
{
    using Removal = std::function<void()>;
    using HeldTurn = std::shared_ptr<std::shared_ptr<history::GatheringTurn>>;
    // Let go of explicitly once its work is done: the closures that hold it may outlive that.
    const HeldTurn held
        = std::make_shared<std::shared_ptr<history::GatheringTurn>>(history::GatheringTurn::take(folder));
    if (!*held)
        return QtFuture::makeReadyFuture(Removal());
    return GitOperationQueue::runBeside<Removal>(gateOf(folder), &history::historyCountingPool(),
        QStringLiteral("morvane-git-gather"), [folder, held]() -> Removal {
            auto release = qScopeGuard([held] { held->reset(); });
            lowerCurrentThread(history::kHistoryBelowWindow);
            const std::shared_ptr<history::GatheringTurn> turn = *held;
            if (!turn || !history::GitWorkspaceRepository::exists(folder))
                return {};
            const std::optional<history::GatheredObjects> gathered
                = history::gatherObjects(folder, false, {}, turn.get());
            if (!gathered)
                return {};
            // The turn stays taken until the removal has run.
            release.dismiss();
            return [gathered = *gathered, held] {
                const auto released = qScopeGuard([held] { held->reset(); });
                history::installGathered(gathered);
            };
        });
}

} // namespace morvane
