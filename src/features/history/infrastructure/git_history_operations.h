// The synchronous bodies of the engine's writing and single-file operations. Each opens the
// repository of the working folder, does its whole job and releases every libgit2 object before
// it returns; they run inside the engine's workers, one at a time per folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane::history {

// Creates the repository with the branch "main", commits every history file with the message
// "Create project: " + title and tags that commit "1". The ignore file is written first.
void initializeRepository(const QString &folder, const QString &title);

// Creates the repository when the folder has none, titled after the manifest ("Книга" when the
// manifest has no text title).
void ensureRepository(const QString &folder);

// True when a history file differs from the last snapshot (a new history file included).
bool hasChanges(const QString &folder);

// Commits every history change with `message` (a newline is appended when missing); false when
// the result would equal the last snapshot, in which case nothing is written.
bool commitSnapshot(const QString &folder, const QString &message);
// The same, running `beforeCommit` first when there is anything to commit: it writes files of
// the folder and answers their paths, which join the snapshot.
bool commitChanges(const QString &folder, const QString &message,
                   const std::function<QStringList()> &beforeCommit);

// Commits `paths` alone, as they are in the folder; every other file stays as in the last
// snapshot, its change left uncommitted. False when those paths did not differ.
bool commitPaths(const QString &folder, const QString &message, const QStringList &paths);

// The bytes of `path` in the snapshot; none when the snapshot has no such file. Throws
// GitEngineException for an id that is not 40 hexadecimal digits or names no snapshot.
std::optional<QByteArray> readFileAt(const QString &folder, const QString &snapshotId,
                                     const QString &path);

// Tags HEAD's commit: annotated with `message` when given, else lightweight. An existing tag is
// never replaced.
void createTag(const QString &folder, const QString &name,
               const std::optional<QByteArray> &message);

// Whether `name` is accepted by git as a tag name.
bool isValidTagName(const QString &name);

} // namespace morvane::history
