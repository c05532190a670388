/*
 * Wraps a project repository, passing calls on to it while keeping the last known text of chapters
 * in m_known. Background reads are answered from there when they can be; otherwise they go to the
 * repository, and what they bring is kept only if the write counters have not moved since the read
 * began. Writes of chapter text raise those counters through remember, forget or rewritingBook.
 * Files handed out undecoded are noted in m_filesRead until keepDecodedChapter brings the chapter
 * back. The maps have no lock, so calls belong on the watch's own thread.
 */
#include "features/workspace/application/chapter_write_watch.h"

#include "core/base/background.h"

#include <QFutureWatcher>

namespace morvane {
namespace {

// Calls `done` on `context`'s thread with the future once it has finished well, leaving the
// future's one continuation to the caller it is handed to.
template <typename T, typename Done>
void whenSucceeded(const QFuture<T> &future, QObject *context, Done done)
{
    // The watcher is a child of `context`, so if that goes first the callback goes with it;
    // otherwise the watcher deletes itself after its one run.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        QFuture<T> finished = watcher->future();
        if (finished.isCanceled())
            return;
        // This does not block, the future being finished already; it rethrows a stored exception,
        // and then `done` is not called.
        try {
            finished.waitForFinished();
        } catch (...) {
            return;
        }
        done(finished);
    });
    // Set after connecting, since a future that has already finished could otherwise signal before
    // anyone listens.
    watcher->setFuture(future);
}

// Calls `done` on `context`'s thread once the future has finished, however it did.
template <typename T, typename Done>
void whenFinished(const QFuture<T> &future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done();
    });
    watcher->setFuture(future);
}

} // namespace

template <typename T> QFuture<T> ChapterWriteWatch::addingToHistory(QFuture<T> write)
{
    whenFinished(write, this, [this] { emit historyChanged(); });
    return write;
}

ChapterWriteWatch::ChapterWriteWatch(ProjectRepository &repository, QObject *parent)
    : QObject(parent)
    , m_real(repository)
{ }

QFuture<MorvaneDocument> ChapterWriteWatch::readChapter(
    const ProjectSession &session, const QString &chapterId)
{
    return m_real.readChapter(session, chapterId);
}

// A chapter with no write counted yet gives 0, so the pair stays equal until either number rises.
ChapterWriteWatch::WritesSeen ChapterWriteWatch::writesOf(const QString &chapterId) const
{
    return { m_bookWrites, m_writes.value(chapterId) };
}

QFuture<MorvaneDocument> ChapterWriteWatch::readChapterInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    if (const auto known = m_known.constFind(chapterId); known != m_known.constEnd())
        return QtFuture::makeReadyFuture(*known);
    // Taken before the read starts, so that a write coming during it makes the counts differ.
    const WritesSeen since = writesOf(chapterId);
    // A read begun before a write may bring the old text: one begun at {0, 3} is not shared once
    // the counts stand at {0, 4}, and a new read takes its place in m_reading.
    if (const auto reading = m_reading.constFind(chapterId);
        reading != m_reading.constEnd() && reading->since == since)
        return deliveredTo(this, reading->future);
    QFuture<MorvaneDocument> reading = m_real.readChapterInBackground(session, chapterId);
    const quint64 serial = ++m_readings;
    m_reading.insert(chapterId, { reading, since, serial });
    // The serial keeps a late read from removing its successor: if read 1 was replaced by read 2
    // after a write, read 1 ends, finds serial 2 in the entry and leaves it.
    whenFinished(reading, this, [this, chapterId, serial] {
        const auto entry = m_reading.constFind(chapterId);
        if (entry != m_reading.constEnd() && entry->serial == serial)
            m_reading.erase(entry);
    });
    // Without the comparison, an old text that arrives late would cover the newer one that
    // remember put into m_known.
    whenSucceeded(reading, this, [this, chapterId, since](const QFuture<MorvaneDocument> &read) {
        if (read.resultCount() > 0 && since == writesOf(chapterId))
            m_known.insert(chapterId, read.result());
    });
    return reading;
}

QFuture<ChapterFile> ChapterWriteWatch::readChapterFileInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    if (const auto known = m_known.constFind(chapterId); known != m_known.constEnd())
        return QtFuture::makeReadyFuture(ChapterFile::ofDocument(*known));
    handingOutFile(chapterId);
    return m_real.readChapterFileInBackground(session, chapterId);
}

std::function<MorvaneDocument()> ChapterWriteWatch::chapterReader(
    const ProjectSession &session, const QString &chapterId)
{
    // The returned work holds its own copy of the document and not the watch, so running it does
    // not touch m_known.
    if (const auto known = m_known.constFind(chapterId); known != m_known.constEnd())
        return [document = *known] { return document; };
    std::function<MorvaneDocument()> reader = m_real.chapterReader(session, chapterId);
    // An empty reader will bring nothing back, so no entry is made for it.
    if (reader)
        handingOutFile(chapterId);
    return reader;
}

std::function<ChapterFile()> ChapterWriteWatch::chapterFileReader(
    const ProjectSession &session, const QString &chapterId)
{
    if (const auto known = m_known.constFind(chapterId); known != m_known.constEnd())
        return [file = ChapterFile::ofDocument(*known)] { return file; };
    std::function<ChapterFile()> reader = m_real.chapterFileReader(session, chapterId);
    if (reader)
        handingOutFile(chapterId);
    return reader;
}

void ChapterWriteWatch::handingOutFile(const QString &chapterId)
{
    // Two readings of one chapter with a write between them: neither brings back what is on disk
    // for sure, so neither is kept.
    const WritesSeen now = writesOf(chapterId);
    // A second hand-out at the same counts leaves the entry as it is. Handed out at {0, 2} and
    // again at {0, 3}, the chapter gets kNeverMatched, whose numbers are the largest a counter can
    // hold.
    const auto earlier = m_filesRead.constFind(chapterId);
    if (earlier == m_filesRead.constEnd())
        m_filesRead.insert(chapterId, now);
    else if (*earlier != now)
        m_filesRead.insert(chapterId, kNeverMatched);
}

// A chapter whose file was not handed out here is ignored, since nothing shows that its text
// matches the disk.
void ChapterWriteWatch::keepDecodedChapter(const MorvaneDocument &chapter)
{
    const auto read = m_filesRead.constFind(chapter.id());
    if (read == m_filesRead.constEnd())
        return;
    if (*read == writesOf(chapter.id()) && !m_known.contains(chapter.id()))
        m_known.insert(chapter.id(), chapter);
    // The entry serves for one return, whether the chapter was kept or not; the next hand-out
    // records fresh counts.
    m_filesRead.erase(read);
}

// The text is remembered once the write is under way and before the signal, so a listener that
// reads the chapter in the background gets this text.
QFuture<void> ChapterWriteWatch::save(const ProjectSession &session, const MorvaneDocument &chapter)
{
    QFuture<void> saving = m_real.save(session, chapter);
    remember(chapter);
    emit chapterSaved(chapter);
    return saving;
}

// The raised counter also turns away reads still under way, which may hold the text from before.
void ChapterWriteWatch::remember(const MorvaneDocument &chapter)
{
    ++m_writes[chapter.id()];
    m_known.insert(chapter.id(), chapter);
}

void ChapterWriteWatch::forget(const QString &chapterId)
{
    ++m_writes[chapterId];
    m_known.remove(chapterId);
}

QFuture<BookOutline> ChapterWriteWatch::readOutline(const ProjectSession &session)
{
    return m_real.readOutline(session);
}

QFuture<BookOutline> ChapterWriteWatch::addChapter(const ProjectSession &session,
    const MorvaneDocument &chapter, const std::optional<MorvaneDocument> &currentDocument,
    const std::optional<BookOutline> &currentOutline, std::shared_ptr<WorkProgress> progress)
{
    QFuture<BookOutline> adding = m_real.addChapter(
        session, chapter, currentDocument, currentOutline, std::move(progress));
    if (currentDocument) {
        remember(*currentDocument);
        emit chapterSaved(*currentDocument);
    }
    remember(chapter);
    emit chapterReplaced(chapter);
    return adding;
}

QFuture<BookOutline> ChapterWriteWatch::deleteChapter(const ProjectSession &session,
    const QString &chapterId, const std::optional<MorvaneDocument> &currentDocument,
    const std::optional<BookOutline> &currentOutline)
{
    // The uncommitted text goes into a safety snapshot before the chapter does.
    QFuture<BookOutline> deleting = addingToHistory(
        m_real.deleteChapter(session, chapterId, currentDocument, currentOutline));
    // Raising the counter as well as removing the text stops a read under way from putting the
    // deleted chapter back into m_known.
    forget(chapterId);
    if (currentDocument) {
        remember(*currentDocument);
        emit chapterSaved(*currentDocument);
    }
    return deleting;
}

QFuture<BookOutline> ChapterWriteWatch::reorderChapters(
    const ProjectSession &session, const QStringList &order)
{
    return m_real.reorderChapters(session, order);
}

QFuture<void> ChapterWriteWatch::saveChapterTransfer(
    const ProjectSession &session, const MorvaneDocument &source, const MorvaneDocument &target)
{
    QFuture<void> saving = m_real.saveChapterTransfer(session, source, target);
    // Both chapters are remembered before either is announced, so a listener to the first signal
    // that reads the other one does not get its text from before the move.
    remember(source);
    remember(target);
    emit chapterReplaced(source);
    emit chapterReplaced(target);
    return saving;
}

QFuture<void> ChapterWriteWatch::saveSettings(const ProjectSession &session, const QString &title,
    const QString &author, const PageSetup &pageSetup, const DocumentAppearance &appearance,
    const ProjectCoverChange &coverChange)
{
    return m_real.saveSettings(session, title, author, pageSetup, appearance, coverChange);
}

// This is the text of a snapshot, not of the book as it stands, so it is neither answered from
// m_known nor kept there.
QFuture<std::optional<MorvaneDocument>> ChapterWriteWatch::readChapterAt(
    const ProjectSession &session, const QString &snapshotId, const QString &chapterId)
{
    return m_real.readChapterAt(session, snapshotId, chapterId);
}

QFuture<MorvaneDocument> ChapterWriteWatch::restoreChapter(
    const ProjectSession &session, const QString &snapshotId, const QString &chapterId)
{
    QFuture<MorvaneDocument> restoring
        = addingToHistory(m_real.restoreChapter(session, snapshotId, chapterId));
    // Until the restore is done the chapter's file may be either text: it is read from disk.
    forget(chapterId);
    // Forgetting again raises the counter, so a read begun during the restore, say at count 5,
    // finds 6 and is not kept.
    whenFinished(restoring, this, [this, chapterId] { forget(chapterId); });
    // A restore that failed or was cancelled announces no new text, though historyChanged still
    // goes out for it.
    whenSucceeded(restoring, this, [this](const QFuture<MorvaneDocument> &restored) {
        if (restored.resultCount() > 0)
            emit chapterReplaced(restored.result());
    });
    return restoring;
}

QFuture<BookOutline> ChapterWriteWatch::restoreBook(
    const ProjectSession &session, const QString &snapshotId)
{
    return rewritingBook([&] { return m_real.restoreBook(session, snapshotId); });
}

QFuture<BookOutline> ChapterWriteWatch::takeBackKeptText(
    const ProjectSession &session, const QString &keptFolder)
{
    return rewritingBook([&] { return m_real.takeBackKeptText(session, keptFolder); });
}

QFuture<BookOutline> ChapterWriteWatch::rewritingBook(
    const std::function<QFuture<BookOutline>()> &rewrite)
{
    // One step of m_bookWrites outdates the reads of all chapters at once: counts seen as {0, 2}
    // no longer match {1, 2}, without touching m_writes.
    const auto forgetAll = [this] {
        ++m_bookWrites;
        m_known.clear();
    };
    // Done before the rewrite is started, so that texts from before it are not handed out while it
    // runs.
    forgetAll();
    QFuture<BookOutline> rewriting = addingToHistory(rewrite());
    // Even a rewrite that fails may have written some chapters: the book is read from disk again.
    whenFinished(rewriting, this, forgetAll);
    return rewriting;
}

bool ChapterWriteWatch::projectFileMayLag(const ProjectSession &session) const
{
    return m_real.projectFileMayLag(session);
}

QFuture<QList<ProjectHistoryEntry>> ChapterWriteWatch::readHistory(const ProjectSession &session)
{
    return m_real.readHistory(session);
}

QFuture<QList<ProjectHistoryEntry>>
ChapterWriteWatch::readHistoryOutline(const ProjectSession &session)
{
    return m_real.readHistoryOutline(session);
}

QFuture<QList<WorkingChange>> ChapterWriteWatch::readWorkingChanges(const ProjectSession &session)
{
    return m_real.readWorkingChanges(session);
}

// The signal follows the end of the write whatever the bool says, so listeners may read the
// history again and find it the same.
QFuture<bool> ChapterWriteWatch::fixateChanges(
    const ProjectSession &session, const QString &message)
{
    return addingToHistory(m_real.fixateChanges(session, message));
}

// The fixation and the version are one write here, so they are announced by a single
// historyChanged.
QFuture<void> ChapterWriteWatch::fixateAndCreateVersion(const ProjectSession &session,
                                                        const QString &message,
                                                        const ProjectVersion &version)
{
    return addingToHistory(m_real.fixateAndCreateVersion(session, message, version));
}

QFuture<void> ChapterWriteWatch::createVersion(
    const ProjectSession &session, const ProjectVersion &version)
{
    return addingToHistory(m_real.createVersion(session, version));
}

} // namespace morvane
