// The book's local history as the agent sees it: snapshots with their chapter changes, a chapter
// as a snapshot had it, word-level comparisons, and rolling a page, a chapter or the whole book
// back. Ids that come from the model are checked before they reach the repository.
#pragma once

#include "core/text/utc_time.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

struct BookHistoryChapterChange
{
    QString chapterId;
    QString title;
    // "added", "modified" or "removed".
    QString kind;
    int wordsAdded = 0;
    int wordsRemoved = 0;
};

struct BookHistorySnapshot
{
    QString id;
    UtcTime occurredAt;
    QString title;
    QString description;
    int wordsAdded = 0;
    int wordsRemoved = 0;
    QList<BookHistoryChapterChange> changes;
    std::optional<QString> versionName;
};

struct BookHistoryChapterState
{
    QString chapterId;
    QString title;
    // Block texts joined with a blank line.
    QString text;
};

enum class BookHistoryDiffKind { unchanged, removed, added };

struct BookHistoryDiffSegment
{
    QString text;
    BookHistoryDiffKind kind;
};

struct BookHistoryDiff
{
    QString chapterId;
    QString title;
    QList<BookHistoryDiffSegment> segments;
    int wordsAdded = 0;
    int wordsRemoved = 0;
};

struct BookHistorySnapshotChapterDiff
{
    QString chapterId;
    QString title;
    QString kind;
    int wordsAdded = 0;
    int wordsRemoved = 0;
    QList<BookHistoryDiffSegment> segments;
    // A side of the chapter cannot be read: which chapter and why, in the author's words; then
    // nothing is compared. Empty otherwise.
    QString problem;
};

struct BookHistorySnapshotDiff
{
    QString snapshotId;
    std::optional<QString> previousSnapshotId;
    UtcTime occurredAt;
    QString title;
    QString description;
    QList<BookHistorySnapshotChapterDiff> chapters;
};

struct BookHistoryActionResult
{
    bool success = true;
    std::optional<QString> message;
    static BookHistoryActionResult failed(QString message) { return { false, std::move(message) }; }
};

class BookHistoryService
{
public:
    virtual ~BookHistoryService() = default;
    // Newest first.
    virtual QFuture<QList<BookHistorySnapshot>> listSnapshots() = 0;
    // Whether the id is the full id of a listed snapshot.
    virtual QFuture<bool> isKnownSnapshot(QString snapshotId) = 0;
    virtual QFuture<std::optional<BookHistoryChapterState>> readChapterAt(QString snapshotId, QString chapterId) = 0;
    virtual QFuture<std::optional<BookHistoryDiff>> diffWithCurrent(
        QString chapterId, QString snapshotId, std::optional<QString> pageId) = 0;
    virtual QFuture<std::optional<BookHistorySnapshotDiff>> diffSnapshot(
        QString snapshotId, std::optional<QString> chapterId) = 0;
    virtual QFuture<BookHistoryActionResult> restorePage(QString pageId, QString snapshotId) = 0;
    virtual QFuture<BookHistoryActionResult> restoreChapter(QString chapterId, QString snapshotId) = 0;
    virtual QFuture<BookHistoryActionResult> restoreBook(QString snapshotId) = 0;
};

} // namespace morvane
