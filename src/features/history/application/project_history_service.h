// Everything historical about the open book, for the history panel, its sheets and statistics:
// the entries and their rows, named versions, the block edits of a chapter between snapshots
// and restoring a chapter from a snapshot. It keeps no state and does no git work itself: it
// asks the project repository, so every write still ends with the project file repacked.
#pragma once

#include "core/base/morvane_exception.h"
#include "core/model/morvane_document.h"
#include "core/text/ids.h"
#include "features/history/domain/chapter_edits.h"
#include "features/history/domain/manuscript_edit_set.h"
#include "features/history/domain/project_history.h"
#include "features/project/domain/project_session.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane {

class ProjectRepository;

// A version name or a snapshot reference the author cannot use; nothing was written.
MORVANE_DECLARE_EXCEPTION(ProjectHistoryException, MorvaneException)

// A chapter's text in one moment of the history, with that moment.
struct ChapterAtMoment
{
    ProjectHistoryEntry entry;
    MorvaneDocument chapter;
};

class ProjectHistoryService : public QObject
{
    Q_OBJECT

public:
    // Restores a chapter as an operation of the open book, which keeps every editor of it from
    // writing meanwhile and hands the restored text to the open one; fails with the reason.
    using ChapterRestorer
        = std::function<QFuture<void>(const QString &chapterId, const QString &snapshotId)>;

    // `repository` must outlive the service; `idSources` pins the clock of version tags.
    ProjectHistoryService(ProjectSession session, ProjectRepository &repository,
                          IdSources idSources = {}, QObject *parent = nullptr);

    // Newest first.
    QFuture<QList<ProjectHistoryEntry>> load();
    // The rows of the history panel, newest first.
    QFuture<QList<ProjectHistoryGroup>> loadGroups();
    // The same rows as far as they are known before any chapter is read: quick for a long
    // history; rows of entries not `measured` yet lack their counts and chapters.
    QFuture<QList<ProjectHistoryGroup>> loadGroupOutline();

    // A version the author can find again under `name`: the text not yet in the history is
    // fixed first (under the version's name), then the newest snapshot is tagged with the name
    // and the comment. A blank name fails with ProjectHistoryException and writes nothing.
    QFuture<void> saveVersion(const QString &name, const QString &comment);

    // The open chapter's text against its text in the snapshot; a chapter that did not exist
    // then shows every block as added.
    QFuture<ManuscriptEditSet> editsSince(const MorvaneDocument &current, const QString &snapshotId);
    // What happened to the chapter from the older snapshot (none: from nothing) to the snapshot;
    // none when the chapter is not in the snapshot.
    QFuture<std::optional<ManuscriptEditSet>> editsAt(const std::optional<QString> &olderSnapshotId,
                                                      const QString &chapterId,
                                                      const QString &snapshotId);
    // editsAt for each chapter in turn, in the order given, keeping the chapters that have edits
    // to show and, as failures of their own, those that could not be read.
    QFuture<QList<ChapterEdits>> bookEditsAt(const std::optional<QString> &olderSnapshotId,
                                             const QStringList &chapterIds,
                                             const QString &snapshotId);

    // The newest moment of the history in which the chapter reads as a chapter, for a chapter
    // that cannot be read now; none when it never did. Moments where it is missing or damaged
    // are passed over.
    QFuture<std::optional<ChapterAtMoment>> lastReadableText(QString chapterId);

    // Writes the chapter back as it was in the snapshot, keeping its current text in a safety
    // snapshot first. Ids are checked before anything is read. Through the open book's restorer
    // when there is one; without one, reloading the open chapter is the caller's business.
    QFuture<void> restoreChapter(const QString &chapterId, const QString &snapshotId);
    void setChapterRestorer(ChapterRestorer restorer) { m_restorer = std::move(restorer); }

private:
    QFuture<QList<ChapterEdits>> continueBookEdits(std::optional<QString> olderSnapshotId,
                                                   QStringList chapterIds, QString snapshotId,
                                                   QList<ChapterEdits> done);

    ProjectSession m_session;
    ProjectRepository &m_repository;
    IdSources m_ids;
    ChapterRestorer m_restorer;
};

} // namespace morvane
