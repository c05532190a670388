/*
 * Lets the agent look into a book's past and roll parts of it back. Requests name a snapshot,
 * whose id is looked up in the repository's history before a chapter is read from it. Comparisons
 * reduce both documents to plain text and hand them to LiteraryDiff, older text first. Most
 * methods are coroutines, and they ask session() for the book anew at each use, since it may be
 * closed during a wait. The restore methods turn exceptions into failed results, while the reading
 * ones let them through to the caller.
 */
#include "features/ai/infrastructure/book_session_history_service.h"

#include "core/base/future_coroutine.h"
#include "core/io/safe_path.h"
#include "features/ai/domain/book_structure.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/history/domain/literary_diff.h"
#include "features/history/domain/project_history.h"
#include "features/history/domain/snapshot_id.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/workspace_messages.h"

#include <QSet>

namespace morvane {
namespace {

// A type of its own lets diffSnapshot catch an unreadable chapter and carry on with the rest,
// while other failures still end the whole comparison.
MORVANE_DECLARE_EXCEPTION(UnreadableChapterInHistory, MorvaneException)

QString kindName(ProjectHistoryDocumentChangeKind kind)
{
    switch (kind) {
    case ProjectHistoryDocumentChangeKind::added:
        return QStringLiteral("added");
    case ProjectHistoryDocumentChangeKind::removed:
        return QStringLiteral("removed");
    case ProjectHistoryDocumentChangeKind::modified:
        break;
    }
    return QStringLiteral("modified");
}

BookHistorySnapshot snapshotOf(const ProjectHistoryEntry &entry)
{
    // The word counts are the ones recorded in the history entry; no texts are read or compared
    // for a listing.
    BookHistorySnapshot snapshot { entry.id(), entry.occurredAt(), entry.title(), entry.description(),
        entry.wordsAdded(), entry.wordsRemoved(), {}, entry.version() };
    for (const ProjectHistoryDocumentChange &change : entry.documentChanges())
        snapshot.changes.append(BookHistoryChapterChange { change.documentId(), change.title(),
            kindName(change.kind()), change.wordsAdded(), change.wordsRemoved() });
    return snapshot;
}

// Block texts joined with a blank line; only the listed blocks when a page is given.
QString plainText(const MorvaneDocument &document, const std::optional<QSet<QString>> &only = std::nullopt)
{
    QStringList texts;
    // The result follows the document's order, not the set's. For blocks a "One", b "Two" and c
    // "Three", the set {c, a} gives "One", a blank line and "Three". An empty set gives empty
    // text, whereas no set means the whole document.
    for (const MorvaneBlock &block : document.blocks()) {
        if (!only || only->contains(block.id()))
            texts.append(block.text());
    }
    return texts.join(QStringLiteral("\n\n"));
}

QList<BookHistoryDiffSegment> segmentsOf(const ProjectHistoryComparison &comparison)
{
    QList<BookHistoryDiffSegment> segments;
    for (const LiteraryDiffPart &part : comparison.parts()) {
        // Whatever is neither added nor removed counts as unchanged.
        const BookHistoryDiffKind kind = part.kind() == LiteraryDiffKind::added ? BookHistoryDiffKind::added
            : part.kind() == LiteraryDiffKind::removed                          ? BookHistoryDiffKind::removed
                                                                                 : BookHistoryDiffKind::unchanged;
        segments.append(BookHistoryDiffSegment { part.text(), kind });
    }
    return segments;
}

bool isListed(const QList<BookHistorySnapshot> &snapshots, const QString &id)
{
    // Ids are compared whole, so a shortened one does not match.
    return std::any_of(snapshots.begin(), snapshots.end(), [&](const BookHistorySnapshot &s) { return s.id == id; });
}

} // namespace

BookSessionHistoryService::BookSessionHistoryService(BookSession &session, ProjectRepository &repository,
    std::shared_ptr<BookPageStructureService> pages, QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_repository(repository)
    , m_pages(std::move(pages))
{
}

BookSession &BookSessionHistoryService::session() const
{
    if (!m_session)
        throw MorvaneException(QStringLiteral("Книга закрыта."));
    return *m_session;
}

QFuture<QList<BookHistorySnapshot>> BookSessionHistoryService::listSnapshots()
{
    const QList<ProjectHistoryEntry> entries
        = co_await awaitOn(this, m_repository.readHistory(session().project()));
    // The repository's order is kept, and diffSnapshot depends on it: it takes the entry after a
    // snapshot as the one that came before it in time.
    QList<BookHistorySnapshot> snapshots;
    for (const ProjectHistoryEntry &entry : entries)
        snapshots.append(snapshotOf(entry));
    co_return snapshots;
}

// Ids are taken by value because the coroutine still needs them after a wait, when the caller's
// strings may be gone. The other coroutines here do the same.
QFuture<bool> BookSessionHistoryService::isKnownSnapshot(QString snapshotId)
{
    // A malformed id is turned down without reading the history. A well-formed one must still be
    // found in the list, which is read afresh on each call.
    if (!isWellFormedSnapshotId(snapshotId))
        co_return false;
    const QList<BookHistorySnapshot> snapshots = co_await awaitOn(this, listSnapshots());
    co_return isListed(snapshots, snapshotId);
}

QFuture<std::optional<MorvaneDocument>> BookSessionHistoryService::documentAt(QString snapshotId, QString chapterId)
{
    // Both ids are checked here because chapterAt passes them to the repository as they are. A
    // caller that goes to chapterAt directly has to check them first.
    if (!isSafeFileIdentifier(chapterId))
        co_return std::nullopt;
    const bool known = co_await awaitOn(this, isKnownSnapshot(snapshotId));
    if (!known)
        co_return std::nullopt;
    const std::optional<MorvaneDocument> document
        = co_await awaitOn(this, chapterAt(snapshotId, chapterId));
    co_return document;
}

QString BookSessionHistoryService::knownTitle(const QString &chapterId) const
{
    const BookOutline &outline = session().outline();
    const qsizetype index = outline.indexOf(chapterId);
    return index >= 0 ? outline.chapters().at(index).title() : QString();
}

QFuture<std::optional<MorvaneDocument>> BookSessionHistoryService::chapterAt(
    QString snapshotId, QString chapterId)
{
    // Carries the reason out of the handler, and the new exception is built after it. Building it
    // asks the session for the chapter's title, so if the book was closed during the read, that
    // error is raised instead.
    QString reason;
    try {
        const std::optional<MorvaneDocument> document = co_await awaitOn(
            this, m_repository.readChapterAt(session().project(), snapshotId, chapterId));
        // An empty value is passed on: it means the snapshot has no such chapter, which is
        // different from a chapter that cannot be read.
        co_return document;
    } catch (const ChapterUnreadableException &unreadable) {
        reason = unreadable.reason();
    }
    throw UnreadableChapterInHistory(chapterInSnapshotUnreadableText(knownTitle(chapterId), reason));
}

// Translates a read failure as chapterAt does, but with the wording for the present text. The id
// is not checked here; diffWithCurrent first makes sure that the outline lists it.
QFuture<MorvaneDocument> BookSessionHistoryService::currentChapter(QString chapterId)
{
    QString reason;
    try {
        const MorvaneDocument document = co_await awaitOn(
            this, m_repository.readChapter(session().project(), chapterId));
        co_return document;
    } catch (const ChapterUnreadableException &unreadable) {
        reason = unreadable.reason();
    }
    throw UnreadableChapterInHistory(chapterUnreadableText(knownTitle(chapterId), reason));
}

QFuture<std::optional<BookHistoryChapterState>> BookSessionHistoryService::readChapterAt(
    QString snapshotId, QString chapterId)
{
    const std::optional<MorvaneDocument> document = co_await awaitOn(this, documentAt(snapshotId, chapterId));
    if (!document)
        co_return std::nullopt;
    co_return BookHistoryChapterState { chapterId, document->title(), plainText(*document) };
}

std::optional<QStringList> BookSessionHistoryService::pageBlockIds(const QString &pageId) const
{
    // The pages are those of the open chapter, so a page of another chapter is not found. No value
    // means an unknown page, and an empty list means a page without blocks.
    for (const BookStructurePage &page : m_pages->pageSnapshot().pages) {
        if (page.pageId == pageId)
            return page.blockIds;
    }
    return std::nullopt;
}

QFuture<std::optional<BookHistoryDiff>> BookSessionHistoryService::diffWithCurrent(
    QString chapterId, QString snapshotId, std::optional<QString> pageId)
{
    const bool isOpen = chapterId == session().openChapterId();
    std::optional<QSet<QString>> page;
    if (pageId) {
        // A page can be resolved in the open chapter alone; for another chapter the request ends
        // with no diff, before the history is read.
        const std::optional<QStringList> blocks = isOpen ? pageBlockIds(*pageId) : std::nullopt;
        if (!blocks)
            co_return std::nullopt;
        // The same set filters both versions. If the page now has blocks b1 and b2 and the
        // snapshot knows just b1, the text of b2 shows as added. Blocks outside the set are left
        // out on both sides.
        page = QSet<QString>(blocks->begin(), blocks->end());
    }
    const std::optional<MorvaneDocument> before = co_await awaitOn(this, documentAt(snapshotId, chapterId));
    if (!before)
        co_return std::nullopt;
    MorvaneDocument current;
    // The open chapter is taken from the editor, so edits not yet saved take part in the
    // comparison. Another chapter is read from the project.
    if (isOpen && session().documentController()) {
        current = session().documentController()->document();
    } else {
        const QList<ChapterRef> &outline = session().outline().chapters();
        // The id must be one of the outline's chapters before it is used to read a file.
        if (!std::any_of(outline.begin(), outline.end(), [&](const ChapterRef &c) { return c.id() == chapterId; }))
            co_return std::nullopt;
        current = co_await awaitOn(this, currentChapter(chapterId));
    }
    // The snapshot is the older side: words written since then count as added, and words that have
    // gone count as removed.
    const ProjectHistoryComparison comparison
        = LiteraryDiff::compare(plainText(*before, page), current.title(), plainText(current, page));
    co_return BookHistoryDiff { chapterId, comparison.title(), segmentsOf(comparison), comparison.wordsAdded(),
        comparison.wordsRemoved() };
}

QFuture<std::optional<BookHistorySnapshotDiff>> BookSessionHistoryService::diffSnapshot(
    QString snapshotId, std::optional<QString> chapterId)
{
    if (!isWellFormedSnapshotId(snapshotId))
        co_return std::nullopt;
    const QList<BookHistorySnapshot> snapshots = co_await awaitOn(this, listSnapshots());
    qsizetype index = -1;
    for (qsizetype i = 0; i < snapshots.size(); ++i) {
        if (snapshots[i].id == snapshotId)
            index = i;
    }
    if (index < 0)
        co_return std::nullopt;
    const BookHistorySnapshot &snapshot = snapshots[index];
    // With three snapshots, index 0 is compared with index 1, while index 2 has no successor and
    // gets none. The oldest snapshot is thus compared with empty text, and its words all count as
    // added.
    const std::optional<QString> previous
        = index + 1 < snapshots.size() ? std::optional<QString>(snapshots[index + 1].id) : std::nullopt;
    BookHistorySnapshotDiff diff { snapshotId, previous, snapshot.occurredAt, snapshot.title, snapshot.description, {} };
    for (const BookHistoryChapterChange &change : snapshot.changes) {
        // If the snapshot did not change the requested chapter, the result is a diff with no
        // chapters rather than no diff.
        if (chapterId && change.chapterId != *chapterId)
            continue;
        std::optional<MorvaneDocument> after;
        std::optional<MorvaneDocument> before;
        QString problem;
        try {
            // An id that is not safe is never read. Both versions stay empty, and the entry keeps
            // its recorded title and kind.
            if (isSafeFileIdentifier(change.chapterId)) {
                // chapterAt is called directly, without documentAt's search of the history,
                // because both snapshot ids come from the list read above.
                after = co_await awaitOn(this, chapterAt(snapshotId, change.chapterId));
                if (previous)
                    before = co_await awaitOn(this, chapterAt(*previous, change.chapterId));
            }
        } catch (const UnreadableChapterInHistory &unreadable) {
            problem = unreadable.message();
        }
        // The other chapters are compared all the same.
        if (!problem.isEmpty()) {
            // With no texts to compare, the entry falls back on the word counts recorded in the
            // history and carries the problem in place of segments.
            diff.chapters.append(BookHistorySnapshotChapterDiff { change.chapterId, change.title,
                change.kind, change.wordsAdded, change.wordsRemoved, {}, problem });
            continue;
        }
        // A removed chapter has no later version, so its title comes from the earlier one. The
        // recorded title serves when neither was found.
        const QString title = after ? after->title() : before ? before->title() : change.title;
        // A missing version counts as empty text: an added chapter comes out as wholly added, a
        // removed one as wholly removed.
        const ProjectHistoryComparison comparison = LiteraryDiff::compare(
            before ? plainText(*before) : QString(), title, after ? plainText(*after) : QString());
        diff.chapters.append(BookHistorySnapshotChapterDiff { change.chapterId, title, change.kind,
            comparison.wordsAdded(), comparison.wordsRemoved(), segmentsOf(comparison), QString() });
    }
    co_return diff;
}

QFuture<void> BookSessionHistoryService::saveOpenChapter()
{
    // Without an autosave there is nothing to wait for and the method succeeds. A failed save
    // throws, which stops restorePage before it changes the page.
    if (session().autosave()) {
        const bool saved = co_await awaitOn(this, session().autosave()->saveNow());
        if (!saved)
            throw MorvaneException(
                session().lastError().value_or(QStringLiteral("Не удалось сохранить главу.")));
    }
}

QFuture<BookHistoryActionResult> BookSessionHistoryService::restorePage(QString pageId, QString snapshotId)
{
    try {
        // The block ids are copied before the first wait, so the page restored is the one the
        // request meant even if the page layout changes meanwhile.
        const std::optional<QStringList> blocks = pageBlockIds(pageId);
        if (!blocks)
            co_return BookHistoryActionResult::failed(
                QStringLiteral("Страница с id «") + pageId + QStringLiteral("» не найдена в открытой главе."));
        // The old version is looked up before anything is written, so a request that cannot be met
        // leaves no extra snapshot behind.
        const std::optional<MorvaneDocument> version
            = co_await awaitOn(this, documentAt(snapshotId, session().openChapterId()));
        if (!version)
            co_return BookHistoryActionResult::failed(QStringLiteral("В выбранном снимке открытой главы ещё не было."));
        // The text as it stands goes into the history first, so the rollback can be undone.
        co_await awaitOn(this, saveOpenChapter());
        // Has to follow the save: the snapshot is made from the project, and text still in the
        // editor would be missing from it.
        co_await awaitOn(this,
            m_repository.fixateChanges(session().project(),
                QStringLiteral("Страховка: перед восстановлением страницы из снимка")));
        // Just the page's blocks are handed over for replacement, together with the whole old
        // chapter as their source.
        const bool restored = co_await awaitOn(this,
            session().restoreSceneFromVersion(
                QSet<QString>(blocks->begin(), blocks->end()), *version));
        if (!restored)
            co_return BookHistoryActionResult::failed(session().lastError().value_or(
                QStringLiteral("В этой версии выбранной страницы ещё не было.")));
        co_return BookHistoryActionResult {};
    } catch (const std::exception &error) {
        // The message is decoded as UTF-8, which keeps Russian text readable for the agent.
        co_return BookHistoryActionResult::failed(QString::fromUtf8(error.what()));
    }
}

QFuture<BookHistoryActionResult> BookSessionHistoryService::restoreChapter(QString chapterId, QString snapshotId)
{
    try {
        // An id that could be no file of the book is told as any other the book lacks.
        if (!isSafeFileIdentifier(chapterId))
            co_return BookHistoryActionResult::failed(workspace_messages::unknownChapter());
        // The snapshot is verified before the session starts its operation, so a wrong id gets
        // advice on where to find a valid one and the book is not touched.
        const bool known = co_await awaitOn(this, isKnownSnapshot(snapshotId));
        if (!known)
            co_return BookHistoryActionResult::failed(
                QStringLiteral("Снимок не найден. Получите актуальный snapshotId через list_history."));
        // One operation of the book: the open chapter's text is saved into the safety snapshot
        // and the editor takes the restored text before it accepts edits again, so nothing the
        // author types meanwhile is dropped by a reload or written over the restored chapter.
        const bool restored
            = co_await awaitOn(this, session().restoreChapter(chapterId, snapshotId));
        if (!restored) {
            co_return BookHistoryActionResult::failed(
                session().lastError().value_or(QStringLiteral("Главу не удалось восстановить.")));
        }
        // Runs after the restore, so the outline is loaded from the book as it now stands. The
        // open chapter does not take this step.
        if (chapterId != session().openChapterId())
            co_await awaitOn(this, session().loadOutline());
        co_return BookHistoryActionResult {};
    } catch (const std::exception &error) {
        co_return BookHistoryActionResult::failed(QString::fromUtf8(error.what()));
    }
}

// Works like restoreChapter without a chapter id: it checks the snapshot, leaves the restore to
// the session and prefers the session's last error to the general message.
QFuture<BookHistoryActionResult> BookSessionHistoryService::restoreBook(QString snapshotId)
{
    try {
        const bool known = co_await awaitOn(this, isKnownSnapshot(snapshotId));
        if (!known)
            co_return BookHistoryActionResult::failed(
                QStringLiteral("Снимок не найден. Получите актуальный snapshotId через list_history."));
        // One operation of the book, as a chapter's restore is: a reload that found the book
        // busy would leave the old text open, to be saved over the restored one.
        const bool restored = co_await awaitOn(this, session().restoreBook(snapshotId));
        if (!restored)
            co_return BookHistoryActionResult::failed(
                session().lastError().value_or(QStringLiteral("Книгу не удалось восстановить.")));
        co_return BookHistoryActionResult {};
    } catch (const std::exception &error) {
        co_return BookHistoryActionResult::failed(QString::fromUtf8(error.what()));
    }
}

} // namespace morvane
