// A reading of every chapter of the open book, as the page measurement, the statistics and the
// characters' mentions need it. The chapters are read side by side, as many at a time as the
// low-priority pool has threads (background.h): a book waits for its slowest chapters, not for the
// sum of them, the pool is never flooded, and the window thread is served before the readers. The
// work that follows a chapter (its planning, its counting) runs as a task of its own on that pool
// as soon as the chapter is read, so that it is never done for one chapter after the other.
//
// The window thread (`context`'s) starts each read and each chapter's work when the read before
// has ended, and gathers the outcomes: no worker waits for another or goes on from another's
// future, and every outcome is heard through the program's one waiting path (delivered_to.h).
#pragma once

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/domain/chapter_ref.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/application/book_session.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace morvane {

// The open chapter as a whole-book reading took it from its editor: that editor, and its revision
// then. The reading holds that text, not what was typed into it while the rest was read.
struct OpenChapterTaken
{
    QPointer<DocumentEditorController> editor;
    qint64 revision = -1;
};

// The outcome of every chapter of a whole-book reading, in outline order as it was when the
// reading started: each future has finished, with the chapter's result or its failure.
template <typename Out> struct ChapterOutcomes
{
    QList<ChapterRef> chapters;
    QList<QFuture<Out>> outcomes;
    // No editor when the open chapter was not among those read.
    OpenChapterTaken open;
};

namespace detail {

template <typename T, typename Out>
class WholeBookReading : public std::enable_shared_from_this<WholeBookReading<T, Out>>
{
public:
    // Starts the read of one chapter that is not the open one.
    using Read = std::function<QFuture<T>(const ProjectSession &project, const QString &chapterId)>;
    // The open chapter as its editor holds it.
    using Live = std::function<T(const MorvaneDocument &document)>;
    // The work that follows a chapter read, on a worker; none when the chapter read is the
    // outcome.
    using Follow = std::function<Out(const T &read)>;

    WholeBookReading(BookSession &session, QObject *context, Read read, Live live, Follow follow)
        : m_session(&session)
        , m_context(context)
        , m_read(std::move(read))
        , m_live(std::move(live))
        , m_follow(std::move(follow))
        // Taken once at the start: an outline that changes meanwhile is for the next reading.
        , m_chapters(session.outline().chapters())
        , m_done(context)
        , m_limit(std::max(1, lowPriorityPool()->maxThreadCount()))
    {
        m_outcomes.resize(m_chapters.size());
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
        // A chapter known already ends at once and asks for the next read from inside this loop.
        if (m_pumping)
            return;
        m_pumping = true;
        while (m_inFlight < m_limit && m_next < m_chapters.size() && !m_givenUp) {
            const qsizetype index = m_next++;
            if (!m_session || !m_context || m_session->isDisposed()) {
                giveUp();
                break;
            }
            BookSession &book = *m_session;
            const ChapterRef &chapter = m_chapters.at(index);
            QFuture<T> started;
            if (chapter.id() == book.openChapterId() && book.documentController()) {
                MorvaneEditorController *editor = book.documentController();
                m_open = { editor, editor->documentRevision() };
                started = QtFuture::makeReadyFuture(m_live(editor->document()));
            } else {
                try {
                    started = m_read(book.project(), chapter.id());
                } catch (...) {
                    started = QtFuture::makeExceptionalFuture<T>(std::current_exception());
                }
            }
            ++m_inFlight;
            deliveredTo(m_context.data(), started)
                .andFinally([self = this->shared_from_this(), index](const QFuture<T> &read) {
                    self->readEnded(index, read);
                });
        }
        m_pumping = false;
    }

    void readEnded(qsizetype index, const QFuture<T> &read)
    {
        --m_inFlight;
        if (!m_session || m_session->isDisposed())
            giveUp();
        if (m_givenUp)
            return;
        if constexpr (std::is_same_v<T, Out>) {
            if (!m_follow) {
                m_outcomes[index] = read;
                chapterEnded();
                pump();
                return;
            }
        }
        if (const std::exception_ptr failure = detail::failureOf(read)) {
            m_outcomes[index] = QtFuture::makeExceptionalFuture<Out>(failure);
            chapterEnded();
        } else if (read.resultCount() == 0) {
            giveUp();
        } else {
            const QFuture<Out> work = runLowPriorityWorker(QStringLiteral("morvane-chapter-plan"),
                [follow = m_follow, chapter = read.result()] { return follow(chapter); });
            m_outcomes[index] = work;
            deliveredTo(m_context.data(), work).andFinally(
                [self = this->shared_from_this()] { self->chapterEnded(); });
        }
        pump();
    }

    void chapterEnded()
    {
        if (++m_ended == m_chapters.size() && !m_givenUp)
            finishWhole();
    }

    void finishWhole()
    {
        if (!m_session || m_session->isDisposed())
            return giveUp();
        m_done.succeed(ChapterOutcomes<Out> { m_chapters, std::exchange(m_outcomes, {}), m_open });
    }

    // The session went: the reading ends without an outcome, and what is under way is let go.
    void giveUp()
    {
        if (m_givenUp)
            return;
        m_givenUp = true;
        m_next = m_chapters.size();
        m_outcomes.clear();
        m_done.cancel();
    }

    QPointer<BookSession> m_session;
    QPointer<QObject> m_context;
    Read m_read;
    Live m_live;
    Follow m_follow;
    QList<ChapterRef> m_chapters;
    QList<QFuture<Out>> m_outcomes;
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

// Reads every chapter of `session`'s outline with `read` (the open chapter through `live`, from its
// editor), hands each one read to `follow` on a low-priority worker, and delivers every chapter's
// outcome on `context`'s thread once all have ended. A chapter that cannot be read has its failure
// as its outcome, and the others go on. Cancelled, with nothing delivered, when the session or the
// context is gone before the end.
template <typename T, typename Out>
Delivered<ChapterOutcomes<Out>> readWholeBook(BookSession &session, QObject *context,
    typename detail::WholeBookReading<T, Out>::Read read,
    typename detail::WholeBookReading<T, Out>::Live live,
    typename detail::WholeBookReading<T, Out>::Follow follow)
{
    auto reading = std::make_shared<detail::WholeBookReading<T, Out>>(
        session, context, std::move(read), std::move(live), std::move(follow));
    return reading->start();
}

} // namespace morvane
