// The project's repository as the workspace hands it to its services: every call goes through
// unchanged, and the chapter texts that reach the disk other than from the open chapter's editor
// (a restore, a page moved to another chapter, a chapter written while it is not open) are
// announced, so that whatever keeps its own copy of the book's text (the whole-book find, the
// statistics) takes the new text without reading the book again. It also keeps the last text it
// read or saw written of each chapter: a whole-book reading after the first (the search, the
// cast's mentions) then shares the decoded chapters in memory instead of decoding the book again
// into copies of its own, and readings that ask for a chapter while it is being read share that
// one read. Every write that may add to the book's history (a fixation, a version, the safety
// snapshot before a deletion, a restore or a take-back) is announced once it has ended, whoever
// asked for it. A whole book rewritten (a restore, a take-back) is announced by the book session
// once it has opened it (BookSession::bookReopened), not here: the outline is not read yet when
// the rewrite ends.
#pragma once

#include "features/project/application/project_repository.h"

#include <QHash>
#include <QObject>

#include <functional>

namespace morvane {

class ChapterWriteWatch : public QObject, public ProjectRepository
{
    Q_OBJECT

public:
    // `repository` must outlive the watch.
    explicit ChapterWriteWatch(ProjectRepository &repository, QObject *parent = nullptr);

    QFuture<MorvaneDocument> readChapter(
        const ProjectSession &session, const QString &chapterId) override;
    QFuture<MorvaneDocument> readChapterInBackground(
        const ProjectSession &session, const QString &chapterId) override;
    // A chapter this watch knows is handed decoded; the others as their files lie.
    QFuture<ChapterFile> readChapterFileInBackground(
        const ProjectSession &session, const QString &chapterId) override;
    // The same as work to run: a chapter this watch knows is handed as it is, the others as the
    // project's repository reads them. What a reading decodes it hands back (keepDecodedChapter).
    std::function<MorvaneDocument()> chapterReader(
        const ProjectSession &session, const QString &chapterId) override;
    std::function<ChapterFile()> chapterFileReader(
        const ProjectSession &session, const QString &chapterId) override;
    void keepDecodedChapter(const MorvaneDocument &chapter) override;
    QFuture<void> save(const ProjectSession &session, const MorvaneDocument &chapter) override;
    QFuture<BookOutline> readOutline(const ProjectSession &session) override;
    QFuture<BookOutline> addChapter(const ProjectSession &session, const MorvaneDocument &chapter,
        const std::optional<MorvaneDocument> &currentDocument,
        const std::optional<BookOutline> &currentOutline,
        std::shared_ptr<WorkProgress> progress) override;
    QFuture<BookOutline> deleteChapter(const ProjectSession &session, const QString &chapterId,
        const std::optional<MorvaneDocument> &currentDocument,
        const std::optional<BookOutline> &currentOutline) override;
    QFuture<BookOutline> reorderChapters(
        const ProjectSession &session, const QStringList &order) override;
    QFuture<void> saveChapterTransfer(const ProjectSession &session, const MorvaneDocument &source,
        const MorvaneDocument &target) override;
    QFuture<void> saveSettings(const ProjectSession &session, const QString &title,
        const QString &author, const PageSetup &pageSetup, const DocumentAppearance &appearance,
        const ProjectCoverChange &coverChange) override;
    QFuture<std::optional<MorvaneDocument>> readChapterAt(const ProjectSession &session,
        const QString &snapshotId, const QString &chapterId) override;
    QFuture<MorvaneDocument> restoreChapter(const ProjectSession &session,
        const QString &snapshotId, const QString &chapterId) override;
    QFuture<BookOutline> restoreBook(
        const ProjectSession &session, const QString &snapshotId) override;
    QFuture<BookOutline> takeBackKeptText(
        const ProjectSession &session, const QString &keptFolder) override;
    bool projectFileMayLag(const ProjectSession &session) const override;
    QFuture<QList<ProjectHistoryEntry>> readHistory(const ProjectSession &session) override;
    QFuture<QList<ProjectHistoryEntry>> readHistoryOutline(const ProjectSession &session) override;
    QFuture<void> fixateAndCreateVersion(const ProjectSession &session, const QString &message,
                                         const ProjectVersion &version) override;
    QFuture<QList<WorkingChange>> readWorkingChanges(const ProjectSession &session) override;
    QFuture<bool> fixateChanges(const ProjectSession &session, const QString &message) override;
    QFuture<void> createVersion(
        const ProjectSession &session, const ProjectVersion &version) override;

signals:
    // A chapter's text as it is being written; the open chapter's own saves are among them, and
    // its editor is newer than any of them.
    void chapterSaved(const MorvaneDocument &chapter);
    // A chapter's text that replaced whatever was there before: the chapter was added, received
    // a page, gave one away, or was restored (announced once the restore is done).
    void chapterReplaced(const MorvaneDocument &chapter);
    // A write that may have added to the history has ended, well or not (a failed one may still
    // have taken its safety snapshot): the history is to be read again.
    void historyChanged();

private:
    // Around a write that may replace every chapter: nothing read before it is handed out after.
    QFuture<BookOutline> rewritingBook(const std::function<QFuture<BookOutline>()> &rewrite);
    template <typename T> QFuture<T> addingToHistory(QFuture<T> write);
    // A chapter's text as it now stands on disk (or is being written there).
    void remember(const MorvaneDocument &chapter);
    void forget(const QString &chapterId);

    // The writes of a chapter and of the book when something of it was read: what was read is
    // its text still when neither changed since.
    struct WritesSeen
    {
        quint64 book = 0;
        quint64 chapter = 0;
        bool operator==(const WritesSeen &) const = default;
    };
    WritesSeen writesOf(const QString &chapterId) const;
    static constexpr WritesSeen kNeverMatched { ~quint64(0), ~quint64(0) };
    // A chapter's file goes to a reading, which may bring it back decoded (keepDecodedChapter).
    void handingOutFile(const QString &chapterId);

    ProjectRepository &m_real;
    QHash<QString, MorvaneDocument> m_known;
    // Reads under way, shared with whoever asks for the same chapter before they end.
    struct Reading
    {
        QFuture<MorvaneDocument> future;
        WritesSeen since;
        quint64 serial = 0;
    };
    QHash<QString, Reading> m_reading;
    quint64 m_readings = 0;
    // Chapter files handed out undecoded, for the decoded chapter to be kept when it comes back.
    QHash<QString, WritesSeen> m_filesRead;
    // Counts the writes of each chapter and of the whole book: a read that finishes after a
    // write it started before is not remembered.
    QHash<QString, quint64> m_writes;
    quint64 m_bookWrites = 0;
};

} // namespace morvane
