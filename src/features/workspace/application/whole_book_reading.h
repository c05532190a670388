// A reading of every chapter of the open book, as the page measurement, the statistics and the
// characters' mentions need it. The chapters are read side by side, as many at a time as the
// low-priority pool has threads (background.h) or fewer where the caller says so: a book waits for
// its slowest chapters, not for the sum of them, the pool is never flooded, and the window thread
// is served before the readers.
//
// Each chapter is one task on that pool: it reads the chapter and does the work that follows (its
// planning, its counting) in one go, so that a chapter never waits for a turn of the window thread
// between the two. The window thread (`context`'s) only starts the tasks, as many as may run, and
// gathers their outcomes through the program's one waiting path (delivered_to.h): no worker waits
// for another or goes on from another's future. The open chapter is taken from its editor as it
// stands when its turn comes.
//
// Only a repository that cannot hand its reading over as work (ProjectRepository::chapterReader
// and chapterFileReader) has its chapters read apart: the window thread then starts the follow-up
// once the read has arrived.
#pragma once

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/freed_on_worker.h"
#include "core/base/morvane_exception.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/chapter_file.h"
#include "features/project/domain/chapter_ref.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/workspace_messages.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvane {

// The open chapter as a whole-book reading took it from its editor: that editor, and its revision
// then. The reading holds that text, not what was typed into it while the rest was read.
struct OpenChapterTaken
{
    QPointer<DocumentEditorController> editor;
    qint64 revision = -1;
};

// What one chapter's reading came to: its result, or its failure (a chapter whose reading was
// cancelled fails with the author's words for it).
template <typename Out> struct ChapterOutcome
{
    std::optional<Out> result;
    std::exception_ptr failure;
};

// The outcome of every chapter of a whole-book reading, in outline order as it was when the
// reading started. A chapter found unreadable is marked so in the session's outline as soon as its
// reading ends. The outcomes are held nowhere else, and the last of their holders, wherever it
// lets go, has them freed on a worker: on a long novel they are a whole book's reads, and freeing
// them took the window tens of milliseconds. What a gatherer keeps of them it copies.
template <typename Out> struct ChapterOutcomes
{
    QList<ChapterRef> chapters;
    FreedOnWorker<std::vector<ChapterOutcome<Out>>> outcomes;
    // No editor when the open chapter was not among those read.
    OpenChapterTaken open;
};

namespace detail {

// `T` is what a chapter is read as: its file (ChapterFile), which may stay undecoded, or its text
// (MorvaneDocument).
template <typename T, typename Out>
class WholeBookReading : public std::enable_shared_from_this<WholeBookReading<T, Out>>
{
    static_assert(std::is_same_v<T, ChapterFile> || std::is_same_v<T, MorvaneDocument>);

public:
    // The work that follows a chapter read, in the same task; none when the chapter read is the
    // outcome.
    using Follow = std::function<Out(const T &read)>;

    WholeBookReading(BookSession &session, ProjectRepository &repository, QObject *context,
        Follow follow, int mostAtOnce)
        : m_session(&session)
        , m_repository(repository)
        , m_context(context)
        , m_follow(std::move(follow))
        // Taken once at the start: an outline that changes meanwhile is for the next reading.
        , m_chapters(session.outline().chapters())
        , m_done(context)
        , m_limit(std::max(1, std::min(mostAtOnce, lowPriorityPool()->maxThreadCount())))
    {
        m_tasks.resize(m_chapters.size());
        m_results.resize(size_t(m_chapters.size()));
    }

    // Not finished (its context went first): what was read goes as the outcomes would have.
    ~WholeBookReading()
    {
        if (!m_results.empty())
            letGoOnWorker(std::move(m_results));
    }

    Delivered<ChapterOutcomes<Out>> start()
    {
        const Delivered<ChapterOutcomes<Out>> done = m_done.delivered();
        if (m_chapters.isEmpty())
            finishWhole();
        else
            pump();
        return done;
    }

private:
    void pump()
    {
        // A chapter known already ends at once and asks for the next one from inside this loop.
        if (m_pumping)
            return;
        m_pumping = true;
        const auto pumped = qScopeGuard([this] { m_pumping = false; });
        while (m_inFlight < m_limit && m_next < m_chapters.size() && !m_givenUp) {
            if (!m_session || !m_context || m_session->isDisposed())
                return giveUp();
            const qsizetype index = m_next++;
            QFuture<Out> task;
            try {
                task = startChapter(*m_session, m_chapters.at(index));
            } catch (...) {
                task = QtFuture::makeExceptionalFuture<Out>(std::current_exception());
            }
            ++m_inFlight;
            m_tasks[index] = task;
            // Only its end is delivered: the result stays in the task until the reading takes it.
            deliveredTo(m_context.data(), QFuture<void>(task))
                .andFinally(
                    [self = this->shared_from_this(), index] { self->chapterEnded(index); });
        }
    }

    // The chapter's read and its follow-up, as one task where the repository allows it.
    QFuture<Out> startChapter(BookSession &book, const ChapterRef &chapter)
    {
        if (chapter.id() == book.openChapterId() && book.documentController()) {
            MorvaneEditorController *editor = book.documentController();
            m_open = { editor, editor->documentRevision() };
            return followOnWorker(readAs(ChapterFile::ofDocument(editor->document())));
        }
        if (std::function<T()> reader = readerOf(book.project(), chapter.id())) {
            return runLowPriorityWorker(QStringLiteral("morvane-chapter-read"),
                [reader = std::move(reader), follow = m_follow] {
                    stopIfClosing();
                    return followed(follow, reader());
                });
        }
        return deliveredTo(m_context.data(), readApart(book.project(), chapter.id()))
            .andThen([self = this->shared_from_this()](
                         const T &read) { return self->followOnWorker(read); })
            .future();
    }

    static T readAs(ChapterFile file)
    {
        if constexpr (std::is_same_v<T, ChapterFile>)
            return file;
        else
            return file.document();
    }

    std::function<T()> readerOf(const ProjectSession &project, const QString &chapterId)
    {
        if constexpr (std::is_same_v<T, ChapterFile>)
            return m_repository.chapterFileReader(project, chapterId);
        else
            return m_repository.chapterReader(project, chapterId);
    }

    QFuture<T> readApart(const ProjectSession &project, const QString &chapterId)
    {
        if constexpr (std::is_same_v<T, ChapterFile>)
            return m_repository.readChapterFileInBackground(project, chapterId);
        else
            return m_repository.readChapterInBackground(project, chapterId);
    }

    static Out followed(const Follow &follow, const T &read)
    {
        if constexpr (std::is_same_v<T, Out>) {
            if (!follow)
                return read;
        }
        return follow(read);
    }

    QFuture<Out> followOnWorker(const T &read)
    {
        if constexpr (std::is_same_v<T, Out>) {
            if (!m_follow)
                return QtFuture::makeReadyFuture(read);
        }
        return runLowPriorityWorker(
            QStringLiteral("morvane-chapter-plan"), [follow = m_follow, read] {
                stopIfClosing();
                return follow(read);
            });
    }

    // A quitting program reads no more chapters: the chapters still queued end at once.
    static void stopIfClosing()
    {
        if (workersClosing())
            throw MorvaneException(workspace_messages::chapterReadCanceled());
    }

    // The task's result is moved out of it, not copied: the reading holds the chapter's read
    // alone from here on, and no result store is left to free it wherever it goes last.
    static ChapterOutcome<Out> takeOutcome(QFuture<Out> task)
    {
        ChapterOutcome<Out> outcome;
        outcome.failure = detail::failureOf(task);
        if (!outcome.failure && task.resultCount() > 0)
            outcome.result.emplace(task.takeResult());
        else if (!outcome.failure)
            outcome.failure = std::make_exception_ptr(
                MorvaneException(workspace_messages::chapterReadCanceled()));
        return outcome;
    }

    void chapterEnded(qsizetype index)
    {
        --m_inFlight;
        // A chapter always ends with its result or a failure: the gatherers read the result.
        ChapterOutcome<Out> outcome = takeOutcome(std::exchange(m_tasks[index], {}));
        if (!m_session || m_session->isDisposed())
            giveUp();
        if (m_givenUp)
            return letGoOnWorker(std::move(outcome));
        // One found unreadable is listed as such wherever the book's chapters are shown.
        if (const std::optional<QString> reason = unreadableReasonOf(outcome.failure))
            m_session->noteUnreadableChapter(m_chapters.at(index).id(), *reason);
        m_results[size_t(index)] = std::move(outcome);
        if (++m_ended == m_chapters.size())
            finishWhole();
        else
            pump();
    }

    void finishWhole()
    {
        if (!m_session || m_session->isDisposed())
            return giveUp();
        m_done.succeed(ChapterOutcomes<Out> {
            m_chapters, FreedOnWorker(std::exchange(m_results, {})), m_open });
    }

    // The session went: the reading ends without an outcome, and what is under way is let go.
    void giveUp()
    {
        if (m_givenUp)
            return;
        m_givenUp = true;
        m_next = m_chapters.size();
        letGoOnWorker(std::exchange(m_results, {}));
        m_done.cancel();
    }

    QPointer<BookSession> m_session;
    ProjectRepository &m_repository;
    QPointer<QObject> m_context;
    Follow m_follow;
    QList<ChapterRef> m_chapters;
    // The chapters under way; each one's result is taken into m_results as it ends.
    QList<QFuture<Out>> m_tasks;
    std::vector<ChapterOutcome<Out>> m_results;
    OpenChapterTaken m_open;
    // Settled on the window thread: what the caller chained on it runs there and then, while the
    // session is as the reading found it.
    DeliveredPromise<ChapterOutcomes<Out>> m_done;
    qsizetype m_next = 0;
    qsizetype m_ended = 0;
    int m_inFlight = 0;
    int m_limit = 1;
    bool m_pumping = false;
    bool m_givenUp = false;
};

} // namespace detail

// Reads every chapter of `session`'s outline from `repository` as a `T` (the open chapter from its
// editor), hands each one read to `follow` in the same low-priority task, and delivers every
// chapter's outcome on `context`'s thread once all have ended. A chapter that cannot be read, or
// whose reading or follow-up fails or is cancelled, has its failure as its outcome, and the others
// go on. Cancelled, with nothing delivered, when the session or the context is gone before the
// end. At most `mostAtOnce` chapters are under way at a time, and never more than the pool has
// threads. `repository` must outlive the reading.
template <typename T, typename Out>
Delivered<ChapterOutcomes<Out>> readWholeBook(BookSession &session, ProjectRepository &repository,
    QObject *context, typename detail::WholeBookReading<T, Out>::Follow follow,
    int mostAtOnce = std::numeric_limits<int>::max())
{
    auto reading = std::make_shared<detail::WholeBookReading<T, Out>>(
        session, repository, context, std::move(follow), mostAtOnce);
    return reading->start();
}

} // namespace morvane
