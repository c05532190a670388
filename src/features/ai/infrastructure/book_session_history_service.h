// The agent's history service over the book session and the project repository: snapshots and
// old chapters read through the repository, texts compared word by word, rollbacks through the
// repository and the session. A snapshot id must be the full id of a listed snapshot and a
// chapter id a safe identifier before either reaches git or a path; a page or chapter rollback
// first keeps the text as it stands in a safety snapshot.
#pragma once

#include "features/ai/domain/book_history.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace morvane {

class BookPageStructureService;
class BookSession;
class MorvaneDocument;
class ProjectRepository;

class BookSessionHistoryService : public QObject, public BookHistoryService
{
    Q_OBJECT

public:
    // `repository` must outlive the service.
    BookSessionHistoryService(BookSession &session, ProjectRepository &repository,
        std::shared_ptr<BookPageStructureService> pages, QObject *parent = nullptr);

    QFuture<QList<BookHistorySnapshot>> listSnapshots() override;
    QFuture<bool> isKnownSnapshot(QString snapshotId) override;
    QFuture<std::optional<BookHistoryChapterState>> readChapterAt(QString snapshotId, QString chapterId) override;
    QFuture<std::optional<BookHistoryDiff>> diffWithCurrent(
        QString chapterId, QString snapshotId, std::optional<QString> pageId) override;
    QFuture<std::optional<BookHistorySnapshotDiff>> diffSnapshot(
        QString snapshotId, std::optional<QString> chapterId) override;
    QFuture<BookHistoryActionResult> restorePage(QString pageId, QString snapshotId) override;
    QFuture<BookHistoryActionResult> restoreChapter(QString chapterId, QString snapshotId) override;
    QFuture<BookHistoryActionResult> restoreBook(QString snapshotId) override;

private:
    // The book the service works in; it may be closed at any of the service's waits, and then
    // whatever asks for it fails with a word for the agent instead of reaching a book gone.
    BookSession &session() const;
    // The chapter as the snapshot has it; none for an unknown snapshot or an unsafe id.
    QFuture<std::optional<MorvaneDocument>> documentAt(QString snapshotId, QString chapterId);
    // Reads of a chapter, in a snapshot or as it stands now, whose failure to read tells the
    // agent which chapter by its title and why in the author's words: never its file, id or the
    // snapshot's hash, which the agent would pass on to the author.
    QFuture<std::optional<MorvaneDocument>> chapterAt(QString snapshotId, QString chapterId);
    QFuture<MorvaneDocument> currentChapter(QString chapterId);
    // The chapter's title in the book, or empty when the book does not know it.
    QString knownTitle(const QString &chapterId) const;
    std::optional<QStringList> pageBlockIds(const QString &pageId) const;
    QFuture<void> saveOpenChapter();

    QPointer<BookSession> m_session;
    ProjectRepository &m_repository;
    std::shared_ptr<BookPageStructureService> m_pages;
};

} // namespace morvane
