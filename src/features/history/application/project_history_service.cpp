/*
 * Turns requests about the book's past into chains of asynchronous repository calls and shapes the
 * results into history rows, edit sets or a found chapter text. Snapshot ids passed in by callers
 * are checked before the repository sees them. Comparing one chapter in editsAt is the unit of
 * work: bookEditsAt repeats it over a list through continueBookEdits, which carries its progress
 * in its arguments rather than in fields. Two comparisons running at once therefore do not mix
 * their lists.
 */
#include "features/history/application/project_history_service.h"

#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/io/safe_path.h"
#include "core/text/white_space.h"
#include "features/history/domain/manuscript_edits.h"
#include "features/history/domain/project_history_grouping.h"
#include "features/history/domain/snapshot_id.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/infrastructure/future_steps.h"

namespace morvane {
namespace {

// Throws instead of returning a flag. Callers run it inside an attemptStep body ahead of the first
// repository call, so a malformed id stops the request before anything is read.
void requireSnapshotId(const QString &snapshotId)
{
    if (!isWellFormedSnapshotId(snapshotId))
        throw ProjectHistoryException(QStringLiteral("Некорректный идентификатор снимка."));
}

QString messageOf(const std::exception &error)
{
    // The bytes of what() are taken as UTF-8, which keeps Cyrillic messages intact when they are
    // stored in that encoding.
    return QString::fromUtf8(error.what());
}

} // namespace

ProjectHistoryService::ProjectHistoryService(ProjectSession session, ProjectRepository &repository,
                                             IdSources idSources, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_repository(repository)
    , m_ids(std::move(idSources))
{
}

QFuture<QList<ProjectHistoryEntry>> ProjectHistoryService::load()
{
    return m_repository.readHistory(m_session);
}

QFuture<QList<ProjectHistoryGroup>> ProjectHistoryService::loadGroups()
{
    return deliveredTo(this, load()).andThen([](const QList<ProjectHistoryEntry> &entries) {
        return groupHistoryEntries(entries);
    });
}

QFuture<QList<ProjectHistoryGroup>> ProjectHistoryService::loadGroupOutline()
{
    return deliveredTo(this, m_repository.readHistoryOutline(m_session))
        .andThen(
            [](const QList<ProjectHistoryEntry> &entries) { return groupHistoryEntries(entries); });
}

QFuture<void> ProjectHistoryService::saveVersion(const QString &name, const QString &comment)
{
    return attemptStep([&] {
        // Trimmed before the emptiness test, so a name of spaces alone is refused too. The trimmed
        // label serves both the fixing snapshot and the version.
        const QString label = trimWhiteSpace(name).toString();
        if (label.isEmpty())
            throw ProjectHistoryException(QStringLiteral("Введите название версии."));
        const QString note = trimWhiteSpace(comment).toString();
        // A comment that is blank after trimming is stored as none, not as an empty string: name "
        // Draft 1 " with comment "  " gives the label "Draft 1" and no comment.
        const ProjectVersion version(newMicrosecondId(u"version-", m_ids), label,
                                     note.isEmpty() ? std::nullopt : std::optional(note));
        // Tagging refuses while text is outside the history, so the text is fixed first; with
        // nothing to fix the newest snapshot is tagged as it is.
        return m_repository.fixateAndCreateVersion(m_session, label, version);
    });
}

QFuture<ManuscriptEditSet> ProjectHistoryService::editsSince(const MorvaneDocument &current,
                                                            const QString &snapshotId)
{
    // The outer lambda captures by reference and so has to run before this call returns. The step
    // that waits for the read outlives the call and therefore holds its own copy of the current
    // document.
    return attemptStep([&]() -> QFuture<ManuscriptEditSet> {
        requireSnapshotId(snapshotId);
        return deliveredTo(this, m_repository.readChapterAt(m_session, snapshotId, current.id()))
            .andThen([current](const std::optional<MorvaneDocument> &older) {
                return ManuscriptEdits::between(older, current);
            });
    });
}

QFuture<std::optional<ManuscriptEditSet>>
ProjectHistoryService::editsAt(const std::optional<QString> &olderSnapshotId,
                               const QString &chapterId, const QString &snapshotId)
{
    using Result = std::optional<ManuscriptEditSet>;
    return attemptStep([&] {
        requireSnapshotId(snapshotId);
        if (olderSnapshotId)
            requireSnapshotId(*olderSnapshotId);
        return thenStep(
            m_repository.readChapterAt(m_session, snapshotId, chapterId), this,
            [=, this](const std::optional<MorvaneDocument> &newer) -> QFuture<Result> {
                // The newer text is read first because without it there is nothing to show; the
                // older snapshot is then not read at all.
                if (!newer)
                    return QtFuture::makeReadyFuture(Result());
                if (!olderSnapshotId)
                    return QtFuture::makeReadyFuture(
                        Result(ManuscriptEdits::between(std::nullopt, *newer)));
                // The older snapshot may exist and still lack the chapter. The comparison then
                // gets none for the older text, just as when no older snapshot was given.
                return deliveredTo(
                    this, m_repository.readChapterAt(m_session, *olderSnapshotId, chapterId))
                    .andThen([newer](const std::optional<MorvaneDocument> &older) {
                        return Result(ManuscriptEdits::between(older, *newer));
                    });
            });
    });
}

QFuture<QList<ChapterEdits>>
ProjectHistoryService::bookEditsAt(const std::optional<QString> &olderSnapshotId,
                                   const QStringList &chapterIds, const QString &snapshotId)
{
    return attemptStep([&] {
        // A bad snapshot fails the whole book at once rather than every chapter alike.
        requireSnapshotId(snapshotId);
        if (olderSnapshotId)
            requireSnapshotId(*olderSnapshotId);
        return continueBookEdits(olderSnapshotId, chapterIds, snapshotId, {});
    });
}

QFuture<QList<ChapterEdits>>
ProjectHistoryService::continueBookEdits(std::optional<QString> olderSnapshotId,
                                         QStringList chapterIds, QString snapshotId,
                                         QList<ChapterEdits> done)
{
    if (chapterIds.isEmpty())
        return QtFuture::makeReadyFuture(done);
    // Shortens this call's own copy of the list, so each round works on one chapter less: from a,
    // b, c the first round compares a and passes b, c on, until the empty list returns what was
    // gathered.
    const QString chapterId = chapterIds.takeFirst();
    // One chapter after another, as the author reads the book; a chapter that cannot be read is
    // reported as its own failure and the others still come.
    const QFuture<std::optional<ChapterEdits>> one
        = deliveredTo(this, editsAt(olderSnapshotId, chapterId, snapshotId))
              .andThen(
                  [](const std::optional<ManuscriptEditSet> &edits) -> std::optional<ChapterEdits> {
                      // No result means the chapter is absent from the snapshot or has no edits;
                      // it is left out of the list, unlike a chapter that failed.
                      if (!edits || edits->groups().isEmpty())
                          return std::nullopt;
                      return ChapterEdits::compared(*edits);
                  })
              .ifFailed([chapterId](const std::exception &error) {
                  // Turning the failure into an ordinary value lets the next step run and the
                  // remaining chapters follow. The id comes from the capture, since a failed read
                  // leaves no edit set to take it from.
                  return std::optional(ChapterEdits::failed(chapterId, messageOf(error)));
              });
    return thenStep(one, this, [=, this](const std::optional<ChapterEdits> &result) mutable {
        if (result)
            done.append(*result);
        return continueBookEdits(olderSnapshotId, chapterIds, snapshotId, done);
    });
}

// The id is taken by value because a coroutine's reference parameter could dangle once the body is
// suspended; it is used again after each wait.
QFuture<std::optional<ChapterAtMoment>> ProjectHistoryService::lastReadableText(QString chapterId)
{
    requireSafeFileIdentifier(chapterId);
    // The moments are known without reading a chapter; each is then read, newest first, until
    // one holds the chapter whole.
    const QFuture<QList<ProjectHistoryEntry>> listing = m_repository.readHistoryOutline(m_session);
    const QList<ProjectHistoryEntry> entries = co_await awaitOn(this, listing);
    for (const ProjectHistoryEntry &entry : entries) {
        std::optional<MorvaneDocument> chapter;
        try {
            const QFuture<std::optional<MorvaneDocument>> reading
                = m_repository.readChapterAt(m_session, entry.id(), chapterId);
            chapter = co_await awaitOn(this, reading);
        } catch (const ChapterUnreadableException &) {
            // Only an unreadable chapter is passed over; another exception ends the search and
            // reaches the caller. If the newest moment is damaged, the second lacks the chapter
            // and the third holds it, the third is returned.
            continue;
        }
        if (chapter)
            co_return ChapterAtMoment { entry, *chapter };
    }
    co_return std::nullopt;
}

QFuture<void> ProjectHistoryService::restoreChapter(const QString &chapterId,
                                                    const QString &snapshotId)
{
    return attemptStep([&] {
        requireSafeFileIdentifier(chapterId);
        requireSnapshotId(snapshotId);
        // The restorer takes the chapter id first, the repository the snapshot id first. Both are
        // QString, so the compiler would not notice a swap.
        if (m_restorer)
            return m_restorer(chapterId, snapshotId);
        // The lambda's return type is deduced, so both returns must have the same type; the
        // explicit conversion matches the restorer's QFuture<void>.
        return QFuture<void>(m_repository.restoreChapter(m_session, snapshotId, chapterId));
    });
}

} // namespace morvane
