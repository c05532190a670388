#include "features/workspace/application/book_session.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "core/io/safe_path.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/editor_set.h"
#include "features/workspace/domain/blank_chapter.h"
#include "features/workspace/domain/page_transfer.h"
#include "features/workspace/domain/workspace_messages.h"

#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace morvane {
namespace {

// A chapter of the book that cannot be read, said in the author's words with its title: the
// operation that met it reports that, and one that may take another chapter tries the next.
MORVANE_DECLARE_EXCEPTION(UnreadableChapterOfBook, MorvaneException)

BookOutline withChapter(const BookOutline &outline, const ChapterRef &chapter)
{
    QList<ChapterRef> chapters = outline.chapters();
    chapters.append(chapter);
    return BookOutline(chapters);
}

BookOutline withoutChapter(const BookOutline &outline, const QString &chapterId)
{
    QList<ChapterRef> chapters = outline.chapters();
    chapters.removeIf([&](const ChapterRef &ref) { return ref.id() == chapterId; });
    return BookOutline(chapters);
}

// The open chapter with the page's blocks as the version had them.
MorvaneDocument withVersionBlocks(
    const MorvaneDocument &current, const QHash<QString, MorvaneBlock> &fromVersion)
{
    QList<MorvaneBlock> blocks = current.blocks();
    for (MorvaneBlock &block : blocks)
        block = fromVersion.value(block.id(), block);
    return current.withBlocks(blocks);
}

} // namespace

BookSession::BookSession(
    ProjectSession project, ProjectRepository &repository, Options options, QObject *parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_repository(repository)
    , m_options(std::move(options))
    , m_outline({ ChapterRef(m_project.entryDocument().id(), m_project.entryDocument().title()) })
    , m_openChapterId(m_project.entryDocument().id())
{
    attach(m_project.entryDocument());
}

BookSession::~BookSession()
{
    dispose();
}

MorvaneEditorController *BookSession::documentController() const
{
    return m_set ? &m_set->controller() : nullptr;
}

ProjectAutosave *BookSession::autosave() const
{
    return m_set ? &m_set->autosave() : nullptr;
}

RichEditorSession *BookSession::editor() const
{
    return m_set ? &m_set->richSession() : nullptr;
}

// ---- Operations ---------------------------------------------------------------------------------

template <typename Result>
QFuture<BookSession::Outcome<Result>> BookSession::operation(
    IfBusy ifBusy, std::function<QFuture<Result>()> steps, LastError onSuccess)
{
    if (m_busy && ifBusy == IfBusy::wait && !m_disposed) {
        // Handed the book by the operation before it, busy all along: no other operation, nor a
        // second waiter woken with this one, can take it in between.
        co_await awaitOn(this, nextTurn());
        if (m_disposed)
            co_return Outcome<Result>();
    } else {
        if (m_busy || m_disposed)
            co_return Outcome<Result>();
        setBusy(true);
        // A listener told of it may have let the book go.
        if (m_disposed)
            co_return Outcome<Result>();
    }
    Outcome<Result> outcome {};
    std::optional<QString> failure;
    try {
        const QFuture<Result> running = steps();
        if constexpr (std::is_void_v<Result>) {
            co_await awaitOn(this, running);
            outcome = true;
        } else {
            outcome = co_await awaitOn(this, running);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!endOperation(failure, onSuccess))
        co_return Outcome<Result>();
    co_return outcome;
}

bool BookSession::endOperation(const std::optional<QString> &failure, LastError onSuccess)
{
    // Gone meanwhile, the session says nothing any more.
    if (m_disposed)
        return !failure;
    if (failure)
        report(*failure);
    else if (onSuccess == LastError::cleared)
        m_lastError.reset();
    // Whether the book goes to a waiting operation or goes idle is settled before listeners hear
    // of it: one of them may start an operation as the book goes idle, which then holds the book,
    // and whatever queues behind that one is its own to hand on. What this operation let go of
    // is settled likewise, so that what the new one lets go of waits for its end.
    std::vector<std::shared_ptr<EditorSet>> released = std::exchange(m_releasedAtEnd, {});
    const bool handingOn = !m_turns.empty();
    // Listeners hear what this operation did, and any of them may let the book go then: its
    // dispose has woken every waiting operation, and there is nothing left to hand over.
    const QPointer<BookSession> self(this);
    if (handingOn)
        notify();
    else
        setBusy(false);
    if (!self || m_disposed)
        return !failure;
    if (handingOn) {
        // The next waiting operation takes the book as this one left it, busy all along, once
        // whoever awaited this one has heard its outcome: started at once, it could refuse or
        // succeed before that and leave its own word in `lastError` in place of this one's.
        const std::shared_ptr<QPromise<void>> next = m_turns.front();
        m_turns.pop_front();
        QTimer::singleShot(0, this, [next] { next->finish(); });
    }
    for (std::shared_ptr<EditorSet> &set : released)
        releaseAfterListeners(std::move(set));
    return !failure;
}

void BookSession::stopIfDisposed() const
{
    if (m_disposed)
        throw MorvaneException(QString());
}

QFuture<void> BookSession::untilIdle()
{
    while (m_busy && !m_disposed)
        co_await awaitOn(this, whenIdle());
}

// ---- Switching chapters -----------------------------------------------------------------------

QFuture<void> BookSession::openChapter(QString chapterId)
{
    if (m_disposed)
        return QtFuture::makeReadyFuture();
    if (m_requestedChapterId ? chapterId == *m_requestedChapterId : chapterId == m_openChapterId)
        return QtFuture::makeReadyFuture();
    // The id may come from the agent: nothing outside the outline is ever read.
    if (chapterId != m_openChapterId
        && (!isSafeFileIdentifier(chapterId) || !m_outline.contains(chapterId))) {
        report(workspace_messages::unknownChapter());
        return QtFuture::makeReadyFuture();
    }
    if (chapterId == m_openChapterId)
        m_requestedChapterId.reset();
    else
        m_requestedChapterId = chapterId;
    notify();
    return QFuture<void>(openRequestedChapter());
}

QFuture<bool> BookSession::openRequestedChapter()
{
    if (m_disposed || m_busy || !m_requestedChapterId || *m_requestedChapterId == m_openChapterId)
        return QtFuture::makeReadyFuture(false);
    const QString chapterId = *m_requestedChapterId;
    // The chapter that opens clears an older error itself, not one said while it was read.
    return operation<void>(
        IfBusy::refuse, [this, chapterId] { return switchTo(chapterId); }, LastError::kept);
}

QFuture<void> BookSession::switchTo(QString chapterId)
{
    // Served whether it opened or not: the request goes before the next operation may run. A
    // session destroyed during the read drops this coroutine after it is gone: nothing is served.
    const auto served = qScopeGuard([self = QPointer<BookSession>(this), chapterId] {
        if (self && self->m_requestedChapterId == chapterId)
            self->m_requestedChapterId.reset();
    });
    const std::shared_ptr<EditorSet> retired = m_set;
    const QFuture<bool> flush = retired->autosave().saveNow();
    m_leavingSaves.insert(m_openChapterId, flush);
    const quint64 reportsBefore = m_reports;
    const MorvaneDocument chapter = co_await awaitOn(this, readSettledChapter(chapterId));
    if (m_disposed)
        co_return;
    const QFuture<void> flushed = flushOf(retired, flush);
    detach();
    m_openChapterId = chapterId;
    attach(chapter, deliveredTo(this, flushed));
    retire(retired, flushed);
    // The chapter that opened clears an older error, not one said while it was read (the failed
    // save of the chapter left).
    if (m_reports == reportsBefore)
        m_lastError.reset();
}

QFuture<MorvaneDocument> BookSession::readSettledChapter(QString chapterId)
{
    // Read before the save of the words just typed lands, the chapter would come back without
    // them, and its next save would write that over them.
    co_await awaitOn(this, leavingSaveOf(chapterId));
    std::exception_ptr failure;
    try {
        const MorvaneDocument chapter
            = co_await awaitOn(this, m_repository.readChapter(m_project, chapterId));
        // Mended meanwhile (restored from the history): it is listed as it now reads.
        if (!m_disposed && m_outline.isUnreadable(chapterId))
            m_outline = m_outline.marked(chapterId, QString(), chapter.title());
        co_return chapter;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QString> reason = unreadableReasonOf(failure);
    if (!reason)
        std::rethrow_exception(failure);
    const qsizetype index = m_outline.indexOf(chapterId);
    const QString title = index >= 0 ? m_outline.chapters().at(index).title() : QString();
    noteUnreadableChapter(chapterId, *reason);
    throw UnreadableChapterOfBook(chapterUnreadableText(title, *reason));
}

BookOutline BookSession::withUnreadableKnown(BookOutline stored) const
{
    for (const ChapterRef &known : m_outline.chapters()) {
        if (known.isUnreadable() && !stored.isUnreadable(known.id()))
            stored = stored.marked(known.id(), known.unreadableReason());
    }
    return stored;
}

void BookSession::noteUnreadableChapter(const QString &chapterId, const QString &reason)
{
    if (m_disposed || reason.isEmpty() || !m_outline.contains(chapterId))
        return;
    const ChapterRef &listed = m_outline.chapters().at(m_outline.indexOf(chapterId));
    if (listed.unreadableReason() == reason)
        return;
    m_outline = m_outline.marked(chapterId, reason);
    notify();
}

QFuture<MorvaneDocument> BookSession::firstReadable(QStringList chapterIds)
{
    std::optional<QString> unreadable;
    for (const QString &chapterId : chapterIds) {
        try {
            const MorvaneDocument chapter = co_await awaitOn(this, readSettledChapter(chapterId));
            co_return chapter;
        } catch (const UnreadableChapterOfBook &failure) {
            unreadable = failure.message();
        }
        stopIfDisposed();
    }
    throw MorvaneException(chapterIds.size() == 1 && unreadable
            ? *unreadable
            : workspace_messages::noChapterReadable());
}

QFuture<void> BookSession::leavingSaveOf(QString chapterId)
{
    m_leavingSaves.removeIf([](const auto &save) { return save.value().isFinished(); });
    std::optional<QFuture<bool>> leaving;
    if (m_leavingSaves.contains(chapterId))
        leaving = deliveredTo(this, m_leavingSaves.value(chapterId));
    if (!leaving)
        co_return;
    // A failed save was reported already.
    try {
        co_await awaitOn(this, *leaving);
    } catch (...) { }
}

QFuture<void> BookSession::flushOf(std::shared_ptr<EditorSet> retired, QFuture<bool> flush)
{
    const bool saved = co_await awaitOn(this, flush);
    if (!saved)
        throw MorvaneException(retired->autosave().lastError().value_or(QString()));
}

QFuture<void> BookSession::retire(std::shared_ptr<EditorSet> retired, QFuture<void> flushed)
{
    try {
        co_await awaitOn(this, flushed);
    } catch (...) {
        report(errorText(std::current_exception()));
    }
    releaseLater(std::move(retired));
}

QFuture<void> BookSession::loadOutline()
{
    if (m_disposed)
        co_return;
    try {
        const BookOutline outline = co_await awaitOn(this, m_repository.readOutline(m_project));
        if (!m_disposed && !outline.chapters().isEmpty()) {
            m_outline = withUnreadableKnown(outline);
            notify();
        }
    } catch (...) {
        report(errorText(std::current_exception()));
    }
}

// ---- Structure ----------------------------------------------------------------------------------

QFuture<std::optional<QString>> BookSession::createChapter(std::optional<QString> title)
{
    return operation<QString>(
        IfBusy::wait, [this, title] { return addNewChapter(title); }, LastError::kept);
}

QFuture<QString> BookSession::addNewChapter(std::optional<QString> title)
{
    const std::shared_ptr<EditorSet> kept = m_set;
    const MorvaneDocument keptDocument = kept->controller().document();
    const BookOutline keptOutline = m_outline;
    const QString keptOpenId = m_openChapterId;
    const MorvaneDocument chapter
        = blankChapter(int(keptOutline.chapters().size()) + 1, title, m_options.ids);

    // Open at once; written behind the author's back.
    const QFuture<BookOutline> persisted
        = addChapterAfterSaves(kept, chapter, keptDocument, keptOutline);
    m_outline = withChapter(keptOutline, ChapterRef(chapter.id(), chapter.title()));
    detach();
    m_requestedChapterId.reset();
    m_openChapterId = chapter.id();
    attach(chapter, deliveredTo(this, QFuture<void>(persisted)));
    m_lastError.reset();
    notify();

    try {
        const BookOutline stored = co_await awaitOn(this, persisted);
        if (!m_disposed)
            m_outline = withUnreadableKnown(stored);
    } catch (...) {
        if (!m_disposed) {
            // Nothing half made stays behind: the book and the open chapter are as they were.
            const std::shared_ptr<EditorSet> created = detach();
            m_outline = keptOutline;
            m_openChapterId = keptOpenId;
            reattach(kept);
            releaseLater(created);
        }
        throw;
    }
    releaseLater(kept);
    co_return chapter.id();
}

QFuture<BookOutline> BookSession::addChapterAfterSaves(std::shared_ptr<EditorSet> kept,
    MorvaneDocument chapter, MorvaneDocument current, BookOutline outline)
{
    co_await awaitOn(this, kept->autosave().waitForInFlightSave());
    const BookOutline stored
        = co_await awaitOn(this, m_repository.addChapter(m_project, chapter, current, outline));
    co_return stored;
}

QFuture<bool> BookSession::renameChapter(QString chapterId, QString title)
{
    title = title.trimmed();
    if (m_disposed)
        return QtFuture::makeReadyFuture(false);
    if (title.isEmpty()) {
        report(workspace_messages::emptyChapterTitle());
        return QtFuture::makeReadyFuture(false);
    }
    // Answered at once while the book is free; a rename that waits is checked again at its turn.
    if (!m_busy) {
        const qsizetype index = m_outline.indexOf(chapterId);
        if (index < 0) {
            report(workspace_messages::unknownChapter());
            return QtFuture::makeReadyFuture(false);
        }
        if (m_outline.chapters().at(index).title() == title)
            return QtFuture::makeReadyFuture(true);
    }
    return operation<void>(IfBusy::wait, [this, chapterId, title]() -> QFuture<void> {
        const qsizetype index = m_outline.indexOf(chapterId);
        if (index < 0)
            throw MorvaneException(workspace_messages::unknownChapter());
        if (m_outline.chapters().at(index).title() == title)
            return QtFuture::makeReadyFuture();
        return retitle(chapterId, title);
    });
}

QFuture<void> BookSession::retitle(QString chapterId, QString title)
{
    const bool open = chapterId == m_openChapterId;
    MorvaneDocument chapter;
    if (open) {
        co_await awaitOn(this, m_set->autosave().saveNow());
        chapter = m_set->controller().document();
    } else {
        chapter = co_await awaitOn(this, readSettledChapter(chapterId));
    }
    const MorvaneDocument renamed = chapter.withTitle(title);
    co_await awaitOn(this, m_repository.save(m_project, renamed));
    stopIfDisposed();
    m_outline = m_outline.renamed(chapterId, title);
    if (open) {
        releaseLater(detach());
        attach(renamed);
    }
}

std::optional<std::pair<qsizetype, qsizetype>> BookSession::placesOfMove(
    const QString &chapterId, int targetIndex) const
{
    const qsizetype from = m_outline.indexOf(chapterId);
    if (from < 0)
        return std::nullopt;
    return std::pair(from, std::clamp<qsizetype>(targetIndex, 0, m_outline.chapters().size() - 1));
}

QFuture<bool> BookSession::moveChapter(QString chapterId, int targetIndex)
{
    if (m_disposed)
        return QtFuture::makeReadyFuture(false);
    // Answered at once while the book is free; a move that waits is placed in the outline as the
    // operations before it left it.
    if (!m_busy) {
        const auto places = placesOfMove(chapterId, targetIndex);
        if (!places) {
            report(workspace_messages::unknownChapter());
            return QtFuture::makeReadyFuture(false);
        }
        if (places->first == places->second)
            return QtFuture::makeReadyFuture(true);
    }
    return operation<void>(IfBusy::wait, [this, chapterId, targetIndex]() -> QFuture<void> {
        const auto places = placesOfMove(chapterId, targetIndex);
        if (!places)
            throw MorvaneException(workspace_messages::unknownChapter());
        if (places->first == places->second)
            return QtFuture::makeReadyFuture();
        return reorder(places->first, places->second);
    });
}

QFuture<void> BookSession::reorder(qsizetype from, qsizetype to)
{
    const BookOutline kept = m_outline;
    QList<ChapterRef> chapters = kept.chapters();
    chapters.move(from, to);
    m_outline = BookOutline(chapters);
    notify();
    QStringList order;
    for (const ChapterRef &ref : chapters)
        order.append(ref.id());
    try {
        const BookOutline stored
            = co_await awaitOn(this, m_repository.reorderChapters(m_project, order));
        m_outline = withUnreadableKnown(stored);
    } catch (...) {
        if (!m_disposed)
            m_outline = kept;
        throw;
    }
}

std::optional<QString> BookSession::refusalToDelete(const QString &chapterId) const
{
    if (!m_outline.contains(chapterId))
        return workspace_messages::unknownChapter();
    if (m_outline.chapters().size() <= 1)
        return workspace_messages::onlyChapterOfBook();
    return std::nullopt;
}

QFuture<bool> BookSession::deleteChapter(QString chapterId)
{
    if (m_disposed)
        return QtFuture::makeReadyFuture(false);
    // Answered at once while the book is free; a deletion that waits is checked again at its
    // turn, against the book as the operations before it left it.
    if (!m_busy) {
        if (const std::optional<QString> refusal = refusalToDelete(chapterId)) {
            report(*refusal);
            return QtFuture::makeReadyFuture(false);
        }
    }
    return operation<void>(
        IfBusy::wait,
        [this, chapterId]() -> QFuture<void> {
            if (const std::optional<QString> refusal = refusalToDelete(chapterId))
                throw MorvaneException(*refusal);
            // The chapter after it takes its place, else the one before; one that cannot be read
            // is passed over for the next in that order.
            const qsizetype count = m_outline.chapters().size();
            const qsizetype index = m_outline.indexOf(chapterId);
            QStringList neighbours;
            for (qsizetype i = index + 1; i < count; ++i)
                neighbours.append(m_outline.chapters().at(i).id());
            for (qsizetype i = index - 1; i >= 0; --i)
                neighbours.append(m_outline.chapters().at(i).id());
            return remove(chapterId, neighbours);
        },
        LastError::kept);
}

QFuture<void> BookSession::remove(QString chapterId, QStringList neighbours)
{
    const bool deletingOpen = chapterId == m_openChapterId;
    const std::shared_ptr<EditorSet> kept = m_set;
    const BookOutline keptOutline = m_outline;
    // The chapter's text goes into the safety snapshot; a timed save of it could otherwise land
    // after the file is gone and write the deleted chapter back.
    if (deletingOpen)
        kept->autosave().pauseTimer();
    bool switched = false;
    try {
        std::optional<MorvaneDocument> neighbour;
        if (deletingOpen) {
            const MorvaneDocument readable = co_await awaitOn(this, firstReadable(neighbours));
            neighbour = readable;
        }
        stopIfDisposed();
        // The open chapter's live text goes along even when it is the one deleted, so that the
        // safety snapshot taken first holds what the author saw.
        const QFuture<BookOutline> persisted
            = deleteChapterAfterSaves(kept, chapterId, kept->controller().document(), keptOutline);
        m_outline = withUnreadableKnown(withoutChapter(keptOutline, chapterId));
        if (deletingOpen) {
            detach();
            m_requestedChapterId.reset();
            m_openChapterId = neighbour->id();
            attach(*neighbour, deliveredTo(this, QFuture<void>(persisted)));
            switched = true;
        } else {
            kept->autosave().trackPendingPersistence(deliveredTo(this, QFuture<void>(persisted)));
        }
        m_lastError.reset();
        notify();
        const BookOutline stored = co_await awaitOn(this, persisted);
        if (!m_disposed)
            m_outline = withUnreadableKnown(stored);
    } catch (...) {
        // The chapter stays in the book, and the author stays in it when it was open.
        if (!m_disposed) {
            m_outline = keptOutline;
            if (switched) {
                const std::shared_ptr<EditorSet> neighbourSet = detach();
                m_openChapterId = chapterId;
                reattach(kept);
                releaseLater(neighbourSet);
            }
        }
        if (deletingOpen)
            kept->autosave().resumeTimer();
        throw;
    }
    if (switched)
        releaseLater(kept);
}

QFuture<BookOutline> BookSession::deleteChapterAfterSaves(std::shared_ptr<EditorSet> kept,
    QString chapterId, MorvaneDocument current, BookOutline outline)
{
    co_await awaitOn(this, kept->autosave().waitForInFlightSave());
    const BookOutline stored = co_await awaitOn(
        this, m_repository.deleteChapter(m_project, chapterId, current, outline));
    co_return stored;
}

QFuture<bool> BookSession::importChapter(
    MorvaneDocument chapter, std::shared_ptr<WorkProgress> progress)
{
    // The repository tells of the chapter's characters twice: written to its file, and in the
    // book's file.
    if (progress)
        progress->sized(2 * chapter.characterCount());
    return operation<void>(
        IfBusy::wait, [this, chapter, progress] { return addImported(chapter, progress); });
}

QFuture<void> BookSession::addImported(
    MorvaneDocument chapter, std::shared_ptr<WorkProgress> progress)
{
    co_await awaitOn(this, saveOpenChapterFirst());
    // The outline held here gains the chapter: reading it back would parse every chapter of the
    // book on the window's thread.
    const BookOutline stored = co_await awaitOn(this,
        m_repository.addChapter(m_project, chapter, std::nullopt, m_outline, std::move(progress)));
    stopIfDisposed();
    m_outline = withUnreadableKnown(stored);
    releaseLater(detach());
    m_requestedChapterId.reset();
    m_openChapterId = chapter.id();
    attach(chapter);
}

// ---- Pages --------------------------------------------------------------------------------------

QList<MorvaneBlock> BookSession::openBlocks(const QStringList &blockIds) const
{
    QList<MorvaneBlock> blocks;
    if (!m_set)
        return blocks;
    const QSet<QString> wanted(blockIds.begin(), blockIds.end());
    for (const MorvaneBlock &block : m_set->controller().blocks()) {
        if (wanted.contains(block.id()))
            blocks.append(block);
    }
    return blocks;
}

void BookSession::requirePageAsAsked(const QString &chapterId, const QStringList &pageBlockIds,
    const QList<MorvaneBlock> &page) const
{
    if (chapterId != m_openChapterId || openBlocks(pageBlockIds) != page)
        throw MorvaneException(workspace_messages::pageChangedMeanwhile());
}

QFuture<std::optional<PageTransferResult>> BookSession::movePageToChapter(
    QStringList pageBlockIds, QString targetChapterId)
{
    using Moved = std::optional<PageTransferResult>;
    if (m_disposed)
        return QtFuture::makeReadyFuture(Moved());
    if (targetChapterId == m_openChapterId) {
        report(workspace_messages::pageAlreadyInChapter());
        return QtFuture::makeReadyFuture(Moved());
    }
    if (!m_outline.contains(targetChapterId)) {
        report(workspace_messages::unknownChapter());
        return QtFuture::makeReadyFuture(Moved());
    }
    // The page the author chose: one that waits moves only if the operations before it left
    // that page as it was.
    const QString from = m_openChapterId;
    const QList<MorvaneBlock> page = openBlocks(pageBlockIds);
    return operation<PageTransferResult>(
        IfBusy::wait, [this, pageBlockIds, targetChapterId, from, page] {
            requirePageAsAsked(from, pageBlockIds, page);
            if (targetChapterId == m_openChapterId || !m_outline.contains(targetChapterId))
                throw MorvaneException(workspace_messages::unknownChapter());
            return transferPage(pageBlockIds, targetChapterId);
        });
}

QFuture<PageTransferResult> BookSession::transferPage(
    QStringList pageBlockIds, QString targetChapterId)
{
    co_await awaitOn(this, saveOpenChapterFirst());
    const MorvaneDocument target = co_await awaitOn(this, readSettledChapter(targetChapterId));
    const PageTransfer transfer
        = transferPageToChapter(m_set->controller().document(), pageBlockIds, target);
    co_await awaitOn(
        this, m_repository.saveChapterTransfer(m_project, transfer.source(), transfer.target()));
    stopIfDisposed();
    releaseLater(detach());
    m_rewrittenLeftChapter = transfer.source();
    m_requestedChapterId.reset();
    m_openChapterId = targetChapterId;
    attach(transfer.target());
    co_return PageTransferResult(targetChapterId, transfer.firstMovedBlockId());
}

QFuture<bool> BookSession::restoreSceneFromVersion(
    QSet<QString> pageBlockIds, MorvaneDocument version)
{
    if (pageBlockIds.isEmpty() || m_disposed)
        return QtFuture::makeReadyFuture(false);
    const QStringList ids(pageBlockIds.begin(), pageBlockIds.end());
    const QString from = m_openChapterId;
    const QList<MorvaneBlock> page = openBlocks(ids);
    return operation<void>(IfBusy::wait, [this, pageBlockIds, version, ids, from, page] {
        requirePageAsAsked(from, ids, page);
        return restoreScene(pageBlockIds, version);
    });
}

QFuture<void> BookSession::restoreScene(QSet<QString> pageBlockIds, MorvaneDocument version)
{
    co_await awaitOn(this, saveOpenChapterFirst());
    QHash<QString, MorvaneBlock> fromVersion;
    for (const MorvaneBlock &block : version.blocks()) {
        if (pageBlockIds.contains(block.id()))
            fromVersion.insert(block.id(), block);
    }
    if (fromVersion.isEmpty())
        throw MorvaneException(workspace_messages::pageNotInVersion());
    const MorvaneDocument restored = withVersionBlocks(m_set->controller().document(), fromVersion);
    co_await awaitOn(this, m_repository.save(m_project, restored));
    stopIfDisposed();
    releaseLater(detach());
    attach(restored);
}

QFuture<void> BookSession::saveOpenChapterFirst()
{
    const bool saved = co_await awaitOn(this, m_set->autosave().saveNow());
    // Gone meanwhile, the session reports nothing any more; the operation only stops.
    stopIfDisposed();
    if (!saved)
        throw MorvaneException(m_set->autosave().lastError().value_or(QString()));
}

// ---- Reloading ----------------------------------------------------------------------------------

QFuture<void> BookSession::reloadOpenChapter()
{
    return QFuture<void>(operation<void>(
        IfBusy::wait, [this] { return readOpenChapter(); }, LastError::kept));
}

QFuture<void> BookSession::readOpenChapter()
{
    const MorvaneDocument chapter = co_await awaitOn(this, readSettledChapter(m_openChapterId));
    if (m_disposed)
        co_return;
    releaseLater(detach());
    attach(chapter);
    m_lastError.reset();
}

QFuture<bool> BookSession::restoreChapter(QString chapterId, QString snapshotId)
{
    return operation<void>(IfBusy::wait, [this, chapterId, snapshotId]() -> QFuture<void> {
        // Only a chapter the book holds at this turn is written back: one deleted while this
        // waited would come back as a file that no outline shows, yet the project file carries.
        if (!m_outline.contains(chapterId))
            throw MorvaneException(workspace_messages::unknownChapter());
        return restoreStoredChapter(chapterId, snapshotId);
    });
}

QFuture<void> BookSession::restoreStoredChapter(QString chapterId, QString snapshotId)
{
    if (chapterId == m_openChapterId) {
        co_await awaitOn(this, saveOpenChapterFirst());
    } else {
        const QFuture<void> left = leavingSaveOf(chapterId);
        co_await awaitOn(this, left);
    }
    const MorvaneDocument restored
        = co_await awaitOn(this, m_repository.restoreChapter(m_project, snapshotId, chapterId));
    if (m_disposed)
        co_return;
    // The file now holds the title the version had; a rename made since is undone there, and the
    // structure must show what the book holds.
    if (m_outline.contains(chapterId))
        m_outline = m_outline.marked(chapterId, QString(), restored.title());
    // The open editor still holds the text from before; it goes, unsaved, with its set.
    if (chapterId == m_openChapterId) {
        releaseLater(detach());
        attach(restored);
    }
}

QFuture<bool> BookSession::restoreBook(QString snapshotId)
{
    return operation<void>(IfBusy::wait, [this, snapshotId] {
        return rewriteStoredBook(
            [this, snapshotId] { return m_repository.restoreBook(m_project, snapshotId); },
            workspace_messages::noChaptersInSnapshot());
    });
}

QFuture<bool> BookSession::takeBackKeptText(QString keptFolder)
{
    return operation<void>(IfBusy::wait, [this, keptFolder] {
        return rewriteStoredBook(
            [this, keptFolder] { return m_repository.takeBackKeptText(m_project, keptFolder); },
            workspace_messages::noChaptersKept());
    });
}

QFuture<void> BookSession::rewriteStoredBook(
    std::function<QFuture<BookOutline>()> rewrite, QString noChapters)
{
    co_await awaitOn(this, saveOpenChapterFirst());
    // A chapter left a moment ago may still be on its way to the disk.
    for (const QString &chapterId : m_leavingSaves.keys())
        co_await awaitOn(this, leavingSaveOf(chapterId));
    const BookOutline outline = co_await awaitOn(this, rewrite());
    if (outline.chapters().isEmpty())
        throw MorvaneException(noChapters);
    co_await awaitOn(this, openBookAsStored(outline));
}

QFuture<void> BookSession::openBookAsStored(BookOutline outline)
{
    // The open chapter when it stayed, else the first one; one that cannot be read is passed
    // over for the next, and listed as such.
    QStringList candidates;
    if (outline.contains(m_openChapterId))
        candidates.append(m_openChapterId);
    for (const ChapterRef &chapter : outline.chapters()) {
        if (!candidates.contains(chapter.id()))
            candidates.append(chapter.id());
    }
    std::optional<MorvaneDocument> chapter;
    for (const QString &candidate : std::as_const(candidates)) {
        if (outline.isUnreadable(candidate))
            continue;
        std::exception_ptr failure;
        try {
            const MorvaneDocument read
                = co_await awaitOn(this, m_repository.readChapter(m_project, candidate));
            chapter = read;
        } catch (...) {
            failure = std::current_exception();
        }
        if (chapter)
            break;
        const std::optional<QString> reason = unreadableReasonOf(failure);
        if (!reason)
            std::rethrow_exception(failure);
        outline = outline.marked(candidate, *reason);
    }
    // The outline's scan reads each chapter only as far as its title: a chapter found damaged
    // past it before is read whole again, and stays marked unless the rewrite mended it.
    const BookOutline known = m_outline;
    for (const ChapterRef &before : known.chapters()) {
        const QString &id = before.id();
        if (m_disposed || !before.isUnreadable() || !outline.contains(id)
            || outline.isUnreadable(id) || (chapter && chapter->id() == id)) {
            continue;
        }
        std::exception_ptr failure;
        try {
            co_await awaitOn(this, m_repository.readChapter(m_project, id));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            outline = outline.marked(
                id, unreadableReasonOf(failure).value_or(before.unreadableReason()));
    }
    // The book is rewritten on disk; with the session gone there is nothing to reopen.
    if (m_disposed)
        co_return;
    if (!chapter)
        throw MorvaneException(workspace_messages::noChapterReadable());
    // The open editor still holds the text from before; it goes, unsaved, with its set.
    m_outline = outline;
    releaseLater(detach());
    m_requestedChapterId.reset();
    m_openChapterId = chapter->id();
    attach(*chapter);
    // Told only now: whoever reads the whole book on hearing it reads the restored outline.
    emit bookReopened();
}

QFuture<void> BookSession::reloadFromDisk()
{
    return QFuture<void>(operation<void>(
        IfBusy::wait, [this] { return readBook(); }, LastError::kept));
}

QFuture<void> BookSession::readBook()
{
    const BookOutline outline = co_await awaitOn(this, m_repository.readOutline(m_project));
    if (m_disposed || outline.chapters().isEmpty())
        co_return;
    co_await awaitOn(this, openBookAsStored(outline));
    if (!m_disposed)
        m_lastError.reset();
}

// ---- Closing ------------------------------------------------------------------------------------

QFuture<bool> BookSession::saveBeforeClosing()
{
    if (m_disposed)
        co_return true;
    // A chapter asked for now would only be left again at once.
    m_requestedChapterId.reset();
    co_await awaitOn(this, untilIdle());
    if (m_disposed)
        co_return true;
    // Written again only when something may be missing from the project file: closing a book
    // with nothing to save writes nothing, so a full disk cannot keep one more working folder.
    const bool mayLag = m_set->autosave().status() == SaveStatus::failed
        || m_repository.projectFileMayLag(m_project);
    const bool saved = co_await awaitOn(this, m_set->autosave().saveNow(mayLag));
    if (saved || m_disposed)
        co_return true;
    report(workspace_messages::chapterNotSaved(m_set->autosave().lastError().value_or(QString())));
    co_return false;
}

QFuture<void> BookSession::nextTurn()
{
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    m_turns.push_back(turn);
    return turn->future();
}

QFuture<void> BookSession::whenIdle()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_idleWaiters.push_back(promise);
    return promise->future();
}

void BookSession::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(m_autosaveConnection);
    m_set.reset();
    for (const auto &waiter : std::exchange(m_idleWaiters, {}))
        waiter->finish();
    for (const auto &turn : std::exchange(m_turns, {}))
        turn->finish();
}

// ---- What services read of it ------------------------------------------------------------------

std::function<MorvaneEditorController *()> openControllerOf(BookSession &session)
{
    return [book = QPointer<BookSession>(&session)]() -> MorvaneEditorController * {
        return book ? book->documentController() : nullptr;
    };
}

std::function<std::optional<QString>()> openChapterIdOf(BookSession &session)
{
    return [book = QPointer<BookSession>(&session)]() -> std::optional<QString> {
        if (!book)
            return std::nullopt;
        return book->openChapterId();
    };
}

// ---- The editor set -----------------------------------------------------------------------------

void BookSession::attach(
    const MorvaneDocument &chapter, std::optional<QFuture<void>> pendingPersistence)
{
    m_set = std::make_shared<EditorSet>(chapter, m_repository, m_project,
        std::move(pendingPersistence),
        m_options.autosaveDebounce.value_or(ProjectAutosave::kDebounce),
        m_options.autosaveClock ? m_options.autosaveClock() : nullptr);
    m_set->controller().setAcceptsEdits(!m_busy);
    m_autosaveConnection
        = connect(&m_set->autosave(), &ProjectAutosave::statusChanged, this, [this] { notify(); });
}

std::shared_ptr<EditorSet> BookSession::detach()
{
    disconnect(m_autosaveConnection);
    m_rewrittenLeftChapter.reset();
    std::shared_ptr<EditorSet> set = std::move(m_set);
    set->controller().setAcceptsEdits(false);
    return set;
}

void BookSession::reattach(std::shared_ptr<EditorSet> set)
{
    // Its autosave never stopped, so text it had not saved yet is still on its way.
    m_set = std::move(set);
    m_set->controller().setAcceptsEdits(!m_busy);
    m_autosaveConnection
        = connect(&m_set->autosave(), &ProjectAutosave::statusChanged, this, [this] { notify(); });
}

void BookSession::releaseLater(std::shared_ptr<EditorSet> set)
{
    if (m_busy && !m_disposed) {
        m_releasedAtEnd.push_back(std::move(set));
        return;
    }
    releaseAfterListeners(std::move(set));
}

void BookSession::releaseAfterListeners(std::shared_ptr<EditorSet> set)
{
    QTimer::singleShot(0, this, [set = std::move(set)] {});
}

void BookSession::setBusy(bool busy)
{
    if (m_disposed)
        return;
    m_busy = busy;
    if (m_set)
        m_set->controller().setAcceptsEdits(!busy);
    notify();
    if (busy)
        return;
    for (const auto &waiter : std::exchange(m_idleWaiters, {}))
        waiter->finish();
    if (m_requestedChapterId)
        QTimer::singleShot(0, this, [this] { openRequestedChapter(); });
}

void BookSession::report(const QString &error)
{
    if (m_disposed)
        return;
    m_lastError = error;
    ++m_reports;
    notify();
}

void BookSession::notify()
{
    if (!m_disposed)
        emit changed();
}

} // namespace morvane
