// Lists the snapshots of a working folder's history, newest first, with the chapters each one
// changed, its word delta and its named version. Snapshots in the history cache are taken as
// they are; only new commits are measured, and the cache is rewritten when anything changed.
//
// The listing comes in two steps, so that a long history can be shown before its new commits
// are measured: the outline reads the commits alone (and the cache), the measuring reads the
// chapters of the commits the cache did not have. Git objects never change once written, so the
// measuring of given commits may run beside any other work on the folder.
#pragma once

#include "features/history/domain/git_snapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

class QThreadPool;

namespace morvane::history {

// Every snapshot, newest first: those in the cache complete, the others with their moment,
// message and version only (not `measured`).
QList<GitSnapshot> readHistoryOutline(const QString &folder);

// The threads that count a history's words: fewer than the machine has, so that the shared pool
// stays free for the folder's other git operations and the book's own workers, and each lowered
// below every other thread once it has counted.
QThreadPool &historyCountingPool();
// Counting and packing go on while the author writes, for seconds on a long history: further
// below the window than a book's opening, which the author waits for.
inline constexpr int kHistoryBelowWindow = 10;

// The word counts and chapter changes of the given snapshots, in the order given (the walk's
// order spares the most decoding); their version fields are left empty. Meant for a thread of
// historyCountingPool, which it lowers; a snapshot that changed many chapters has them decoded
// side by side on a pool of their own.
QList<GitSnapshot> measureSnapshots(const QString &folder, const QStringList &ids);

// Lets go of the chapter versions kept counted for the next commits of the book open (a few
// dozen chapters' words, megabytes in a long book): the book has closed.
void forgetCountedVersions();

// How many chapter versions the program has decoded to count their words since it started.
qsizetype chapterVersionsDecoded();

// The most chapter versions one measuring has held decoded at once since the program started: a
// snapshot that wrote a whole long book is decoded a window of its chapters at a time.
qsizetype mostChapterVersionsDecodedAtOnce();

// The outline with its unmeasured snapshots replaced by their measurement (version fields kept);
// the cache is written when anything was measured.
QList<GitSnapshot> completeHistory(const QString &folder, QList<GitSnapshot> outline,
                                   const QList<GitSnapshot> &measured);

// The whole listing at once.
QList<GitSnapshot> readHistory(const QString &folder);

} // namespace morvane::history
