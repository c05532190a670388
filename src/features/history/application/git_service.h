// The history engine of a project's working folder: a standard git repository under ".git" that
// holds every version of the manuscript and the book settings. Every operation takes the
// absolute path of the working folder first and completes asynchronously; failures arrive as
// GitEngineException (libgit2's own failures carry "libgit2: " and its text).
#pragma once

#include "core/model/morvane_document.h"
#include "features/history/domain/git_snapshot.h"
#include "features/project/domain/project_version.h"
#include "features/project/domain/working_change.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane {

class GitService
{
public:
    virtual ~GitService() = default;

    // "libgit2 " followed by libgit2's major, minor and revision numbers.
    virtual QString version() const = 0;

    // Creates the repository with the branch "main" and the creation commit "Create project: " +
    // title, tagged "1".
    virtual QFuture<void> initializeRepository(const QString &folder, const QString &title) = 0;

    // True when a history file differs from the last snapshot.
    virtual QFuture<bool> hasChanges(const QString &folder) = 0;

    // Records a snapshot; false when nothing differed (no commit is made then).
    virtual QFuture<bool> commitSnapshot(const QString &folder, const QString &message) = 0;
    // The same, running `beforeCommit` first (in the worker) when there is anything to commit:
    // it writes files of the folder and answers their paths, which join the snapshot.
    virtual QFuture<bool> commitChanges(const QString &folder, const QString &message,
                                        std::function<QStringList()> beforeCommit) = 0;

    // Records a snapshot of `paths` (relative, "/" separators) alone: every other file stays as
    // in the last snapshot and keeps its uncommitted change. False when those paths did not
    // differ (no commit is made then).
    virtual QFuture<bool> commitPaths(const QString &folder, const QString &message,
                                      const QStringList &paths) = 0;

    // Every history file that differs from the last snapshot, down to the blocks of a chapter.
    virtual QFuture<QList<WorkingChange>> workingChanges(const QString &folder) = 0;

    // The chapter as it was in a snapshot, or none when the snapshot had no such chapter. Fails
    // with ChapterUnreadableException, in the author's words and naming no file, when the stored
    // chapter cannot be read.
    virtual QFuture<std::optional<MorvaneDocument>> readDocumentAt(const QString &folder,
                                                                   const QString &chapterId,
                                                                   const QString &snapshotId) = 0;

    // The text of a file in a snapshot, or none when the snapshot has no such file. The snapshot
    // id must be 40 hexadecimal digits naming a snapshot of this history.
    virtual QFuture<std::optional<QString>> readFileAt(const QString &folder,
                                                       const QString &snapshotId,
                                                       const QString &path) = 0;

    // The bytes of a file in a snapshot exactly as the snapshot holds them, or none when it has
    // no such file; the snapshot id as for readFileAt.
    virtual QFuture<std::optional<QByteArray>> readBytesAt(
        const QString &folder, const QString &snapshotId, const QString &path)
        = 0;

    // Every snapshot, newest first.
    virtual QFuture<QList<GitSnapshot>> listSnapshots(const QString &folder) = 0;
    // The same list as far as it is known without reading chapters: snapshots not measured
    // before come without word counts and chapter changes (`measured` false). Quick however long
    // the history; listSnapshots gives the rest.
    virtual QFuture<QList<GitSnapshot>> listSnapshotOutline(const QString &folder)
    {
        return listSnapshots(folder);
    }

    // Tags the last snapshot with a named version: annotated (label, comment and scope as JSON)
    // when the version has a label, else lightweight. A name git does not accept fails at once
    // with "Некорректное имя версии: " + name; an existing version is never replaced.
    virtual QFuture<void> createVersion(const QString &folder, const ProjectVersion &version) = 0;

    // Gathers the history's loose objects into one pack once they weigh enough to be worth it,
    // beside the folder's other operations (the pack is built where no packing of the project
    // file looks), and answers putting the pack in place and removing what it makes redundant:
    // plain work for any worker, to be run when nothing reads ".git" file by file (the folder's
    // write order). An empty function when nothing was gathered, or a gathering of the folder is
    // already under way.
    virtual QFuture<std::function<void()>> gatherObjects(const QString &folder) = 0;
};

} // namespace morvane
