// The open book at run time and the one entry point for chapter and page operations, whether the
// author or the agent asks: the outline, the open chapter and its editor set (editing controller,
// autosave, rich-text session). What callers rely on:
// - `busy` is the only exclusion. While an operation reads or writes the project, every other
//   operation waits its turn: they queue, and each runs in the order it asked, handed the book by
//   the one before it, however many wait; the next one starts once whoever awaited the one before
//   has heard how it ended. The book goes idle, and listeners hear so, only when no operation
//   waits: one that a listener starts then takes the book as one asked while it is free does, and
//   those asked after it wait for it. A waiting operation is checked at its turn against the book
//   as the ones before it left it: a chapter gone meanwhile, or a page the author chose that
//   changed (restored, or no longer open), is refused then, with why in `lastError`, and nothing
//   is written for it. Chapter requests are only recorded: the last one wins and is opened once
//   no operation waits any more.
// - Every refusal says why in `lastError` (Russian text), whether at once or at its turn.
// - Meanwhile the open chapter's editor refuses edits, so no keystroke is lost to an operation
//   that saves, replaces or leaves the chapter.
// - A chapter switch flushes the chapter it leaves in the background; that editor set lives until
//   the flush is done and is let go only after the next chapter is attached. A failed flush shows
//   as `lastError` and as the failed state of the new chapter's autosave.
// - A chapter whose file cannot be read keeps its place in the outline, marked with why
//   (ChapterRef::unreadableReason), and is never opened: asked for, it leaves the open chapter
//   open and says why in `lastError`; where the session picks a chapter itself (after a deletion,
//   a book read again) it passes over it for the next readable one. Only a restore that mends
//   it, or its deletion, touches its file.
// - Operations never throw: they report into `lastError` (Russian text), notify, and answer none,
//   false or nothing. After `dispose` nothing changes and nothing is announced any more.
#pragma once

#include "core/model/morvane_document.h"
#include "core/text/ids.h"
#include "core/base/alarm_clock.h"
#include "features/project/domain/book_outline.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/domain/page_transfer_result.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T> class QPromise;

namespace morvane {

class EditorSet;
class MorvaneEditorController;
class ProjectAutosave;
class ProjectRepository;
class RichEditorSession;
class WorkProgress;

class BookSession : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The autosave's quiet period; none for its usual one.
        std::optional<std::chrono::milliseconds> autosaveDebounce;
        // The clock and random source of new chapter ids.
        IdSources ids;
        // Makes each editor set's autosave clock; none for the steady clock.
        std::function<std::unique_ptr<AlarmClock>()> autosaveClock;
    };

    // Attaches the project's entry chapter at once; `repository` must outlive the session.
    BookSession(ProjectSession project, ProjectRepository &repository, Options options = {},
        QObject *parent = nullptr);
    ~BookSession() override;

    const ProjectSession &project() const { return m_project; }
    const BookOutline &outline() const { return m_outline; }
    const QString &openChapterId() const { return m_openChapterId; }
    // The chapter asked for that is not open yet.
    const std::optional<QString> &requestedChapterId() const { return m_requestedChapterId; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool isDisposed() const { return m_disposed; }

    // The open chapter's editor set; null after dispose. The page editor and every subsystem
    // that changes text use this controller.
    MorvaneEditorController *documentController() const;
    ProjectAutosave *autosave() const;
    // The rich-text session over the open chapter, made when first asked for.
    RichEditorSession *editor() const;
    // The chapter the last switch left, as the project holds it when the switch itself changed
    // it (a page moved from it into the chapter opened); none when it was left as its editor had
    // it. The editor set let go still holds the text from before such a change.
    const std::optional<MorvaneDocument> &rewrittenLeftChapter() const
    {
        return m_rewrittenLeftChapter;
    }

    // The operations are coroutines: arguments are taken by value, so that they outlive the
    // caller's temporaries.

    // Completes when the first attempt to open it has finished (at once while busy: the
    // request is then served when the running operation ends). Only a chapter of the outline
    // is opened; any other id is refused with `lastError`.
    QFuture<void> openChapter(QString chapterId);
    QFuture<void> loadOutline();
    // The new chapter's id, which is open by then.
    QFuture<std::optional<QString>> createChapter(std::optional<QString> title = {});
    // True when the outline holds the chapter under the trimmed title afterwards.
    QFuture<bool> renameChapter(QString chapterId, QString title);
    // The index is clamped into the outline as it is when the move runs.
    QFuture<bool> moveChapter(QString chapterId, int targetIndex);
    QFuture<bool> deleteChapter(QString chapterId);
    // Adds a chapter made elsewhere (a Word import) at the end and opens it. `progress`, when
    // given, is sized and then told how far the chapter is on its way into the book's files.
    QFuture<bool> importChapter(
        MorvaneDocument chapter, std::shared_ptr<WorkProgress> progress = {});
    // Moves the page's blocks out of the open chapter to the end of `targetChapterId`, which is
    // opened. Asked while busy, only the page as it was asked for is moved.
    QFuture<std::optional<PageTransferResult>> movePageToChapter(
        QStringList pageBlockIds, QString targetChapterId);
    // Puts the page's blocks back as `version` had them; blocks the version lacks stay. Asked
    // while busy, only into the page as it was asked for.
    QFuture<bool> restoreSceneFromVersion(QSet<QString> pageBlockIds, MorvaneDocument version);
    // After the open chapter was restored on disk; unsaved text of the editor is dropped.
    QFuture<void> reloadOpenChapter();
    // Writes the chapter back as the snapshot had it, title included (the outline takes it at
    // once), as one operation: the open chapter's text is saved first, so that the repository's
    // safety snapshot keeps it, and the editor takes the restored text before it accepts edits
    // again; no older editor can write over it. Waits for a running operation. False, with
    // `lastError`, when nothing was restored: a chapter the outline no longer holds at its turn
    // is not written back.
    QFuture<bool> restoreChapter(QString chapterId, QString snapshotId);
    // After the whole book was restored on disk.
    QFuture<void> reloadFromDisk();
    // Puts the whole book back as the snapshot had it, as one operation, as `restoreChapter`
    // does for one chapter: what the author typed is saved first, so that the repository's safety
    // snapshot keeps it; no keystroke is taken until the restored book is open; no save of a
    // chapter left earlier lands over it. Waits for a running operation. False, with
    // `lastError`, when the book was not restored or not reopened.
    QFuture<bool> restoreBook(QString snapshotId);
    // Replaces the book with the text of a working folder kept after a failed save, as one
    // operation, as `restoreBook` does: what the editor holds is saved first (the repository's
    // safety snapshot keeps it), and no keystroke is taken until the book is open again. False,
    // with `lastError`, when the text was not taken back or the book not reopened.
    QFuture<bool> takeBackKeptText(QString keptFolder);

    // Before the project closes: waits for a running operation, then saves the open chapter when
    // it changed, and even when it looks unchanged if the project file may lack something (a
    // save failed). False, with `lastError` set, when that save failed: the caller must not close
    // over it.
    QFuture<bool> saveBeforeClosing();

    // A reading of the whole book found the chapter unreadable: the outline marks it so, with
    // the author's words for why (ChapterRef::unreadableReason), and listeners hear of it.
    void noteUnreadableChapter(const QString &chapterId, const QString &reason);

    void dispose();

signals:
    // After every change of the state above, the open chapter's save status included.
    void changed();
    // The whole book was read again as the disk now holds it (restored from the history, kept
    // text taken back, reloaded): any chapter may have changed, and the outline and the open
    // chapter are already the new ones when this is heard.
    void bookReopened();

private:
    // How an operation meets another one running: it is refused at once, or it runs once the
    // other has ended.
    enum class IfBusy { refuse, wait };
    // What a successful operation does with an error said before it ended. Those that change
    // the open chapter at once clear it then, and keep what was said while they wrote.
    enum class LastError { cleared, kept };
    // An operation's answer: true, or its steps' result, when it ran and succeeded.
    template <typename Result>
    using Outcome = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

    // The one way an operation runs (the promises above): refused or waiting while another
    // runs, busy while its `steps` run, their failure (thrown) reported into `lastError`, and
    // then ended, so that the next one may run. The steps are what the operation itself does.
    template <typename Result>
    QFuture<Outcome<Result>> operation(IfBusy ifBusy, std::function<QFuture<Result>()> steps,
        LastError onSuccess = LastError::cleared);
    // Reports the failure or handles the last error as told, and lets the next operation run.
    // True when it succeeded.
    bool endOperation(const std::optional<QString> &failure, LastError onSuccess);
    // Stops an operation whose session went meanwhile; nothing is reported any more.
    void stopIfDisposed() const;
    // Once no operation runs (at once when none does).
    QFuture<void> untilIdle();
    QFuture<void> whenIdle();
    // Once the operations queued before this one have run and the book is handed to it, busy.
    QFuture<void> nextTurn();

    // What the operations check when asked and again at their turn.
    // The chapter's place and the clamped target in the outline; none for a chapter not in it.
    std::optional<std::pair<qsizetype, qsizetype>> placesOfMove(
        const QString &chapterId, int targetIndex) const;
    std::optional<QString> refusalToDelete(const QString &chapterId) const;
    // The open chapter's blocks of the page, in the chapter's order.
    QList<MorvaneBlock> openBlocks(const QStringList &blockIds) const;
    // Throws, in the author's words, unless `chapterId` is open and its page is still `page`.
    void requirePageAsAsked(const QString &chapterId, const QStringList &pageBlockIds,
        const QList<MorvaneBlock> &page) const;

    // The steps of the operations, in their order above.
    QFuture<bool> openRequestedChapter();
    QFuture<void> switchTo(QString chapterId);
    QFuture<QString> addNewChapter(std::optional<QString> title);
    QFuture<void> retitle(QString chapterId, QString title);
    QFuture<void> reorder(qsizetype from, qsizetype to);
    QFuture<void> remove(QString chapterId, QStringList neighbours);
    QFuture<void> addImported(MorvaneDocument chapter, std::shared_ptr<WorkProgress> progress);
    QFuture<PageTransferResult> transferPage(QStringList pageBlockIds, QString targetChapterId);
    QFuture<void> restoreScene(QSet<QString> pageBlockIds, MorvaneDocument version);
    QFuture<void> readOpenChapter();
    QFuture<void> restoreStoredChapter(QString chapterId, QString snapshotId);
    // Saves what the author typed, lets `rewrite` replace the whole book on disk and opens the
    // outline it answers.
    QFuture<void> rewriteStoredBook(
        std::function<QFuture<BookOutline>()> rewrite, QString noChapters);
    // Opens the book as `outline` now holds it on disk: the open chapter when it stayed, else the
    // first one, read in place of the editor's text, which goes unsaved. A chapter known to be
    // unreadable stays marked unless it now reads.
    QFuture<void> openBookAsStored(BookOutline outline);
    QFuture<void> readBook();

    QFuture<void> flushOf(std::shared_ptr<EditorSet> retired, QFuture<bool> flush);
    QFuture<void> retire(std::shared_ptr<EditorSet> retired, QFuture<void> flushed);
    // The chapter as the disk holds it once the save of its text, if the author just left it,
    // has landed. One that cannot be read is marked so in the outline, and fails with the
    // author's words for why.
    QFuture<MorvaneDocument> readSettledChapter(QString chapterId);
    // An outline as the repository answers it, with the chapters found unreadable on reading
    // still marked: its scan reads each chapter only as far as its title.
    BookOutline withUnreadableKnown(BookOutline stored) const;
    // The first of the chapters that can be read.
    QFuture<MorvaneDocument> firstReadable(QStringList chapterIds);
    // Once the save of the chapter's text, if the author just left it, has landed.
    QFuture<void> leavingSaveOf(QString chapterId);
    QFuture<BookOutline> addChapterAfterSaves(std::shared_ptr<EditorSet> kept,
        MorvaneDocument chapter, MorvaneDocument current, BookOutline outline);
    QFuture<BookOutline> deleteChapterAfterSaves(std::shared_ptr<EditorSet> kept, QString chapterId,
        MorvaneDocument current, BookOutline outline);
    // Saves the open chapter before an operation writes; throws the save's error, which the
    // operation then reports and ends with.
    QFuture<void> saveOpenChapterFirst();

    void attach(const MorvaneDocument &chapter,
        std::optional<QFuture<void>> pendingPersistence = std::nullopt);
    // Unsubscribes from the set and freezes its editor; the caller keeps or lets go of it.
    std::shared_ptr<EditorSet> detach();
    // Puts a detached set back (an operation failed after switching away from it).
    void reattach(std::shared_ptr<EditorSet> set);
    // Let go of on the next turn of the event loop, after listeners heard of the new set: one let
    // go by an operation waits for its end, which announces the set that took its place.
    void releaseLater(std::shared_ptr<EditorSet> set);
    void releaseAfterListeners(std::shared_ptr<EditorSet> set);
    void setBusy(bool busy);
    void report(const QString &error);
    void notify();

    ProjectSession m_project;
    ProjectRepository &m_repository;
    Options m_options;
    BookOutline m_outline;
    QString m_openChapterId;
    std::optional<QString> m_requestedChapterId;
    bool m_busy = false;
    std::optional<QString> m_lastError;
    // How many errors were reported so far.
    quint64 m_reports = 0;
    bool m_disposed = false;
    std::shared_ptr<EditorSet> m_set;
    std::optional<MorvaneDocument> m_rewrittenLeftChapter;
    // Saves of the chapters the author switched away from, by chapter id, until they finish.
    QHash<QString, QFuture<bool>> m_leavingSaves;
    QMetaObject::Connection m_autosaveConnection;
    std::vector<std::shared_ptr<QPromise<void>>> m_idleWaiters;
    // Operations waiting for the book, in the order they asked for it.
    std::deque<std::shared_ptr<QPromise<void>>> m_turns;
    // Sets let go of by the running operation, released once it has ended.
    std::vector<std::shared_ptr<EditorSet>> m_releasedAtEnd;
};

// The open chapter's editing controller and id, as a service of the book asks for them later:
// none once the session is gone.
std::function<MorvaneEditorController *()> openControllerOf(BookSession &session);
std::function<std::optional<QString>()> openChapterIdOf(BookSession &session);

} // namespace morvane
