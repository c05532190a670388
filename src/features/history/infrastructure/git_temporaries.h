// The files of ".git" that are not history: libgit2 writes a loose object, a pack, the index or a
// reference under a passing name and renames it into place once it is whole, and a gathering
// builds its pack in a folder of its own until it is put in place. A process killed meanwhile
// leaves them behind; sealed into the project file they would come back with the book (a lock
// left over refuses every later commit, and git's own check calls the rest garbage).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace morvane::history {

// The folder, relative to the working folder, in which a gathering builds its pack.
QString gatheringFolder();

// Whether `relative` (a path inside the working folder, "/" as separator) is such a file, or
// the gathering's folder or a file in it. Only paths under ".git/" can be.
bool isGitTemporary(QStringView relative);

// Removes every such file from the folder's ".git", and every pack whose index never came (the
// index is put in place after its pack): what killed work left. Only while nothing else works on
// the history, as when it has just been unpacked. Answers the paths removed, relative to
// `folder`.
QStringList removeGitTemporaries(const QString &folder);

} // namespace morvane::history
