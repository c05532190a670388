#include "features/workspace/application/chapter_documents.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_repository.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>

namespace morvane {

namespace {

// The reads of one whole-book reading. Every chapter's future exists from the start, so that
// what follows a chapter (its planning) can be attached at once and run on the thread that
// finished the read; the reads themselves are started only as workers come free. They run on the
// low-priority pool, not the shared one, whose threads the window's own painting needs (the
// raster engine splits large fills over it and waits for them); a queue of a thousand chapters
// there would also hold a second whole-book reading (the search's, the cast's) behind all of it.
template <typename T> struct WindowedReading : std::enable_shared_from_this<WindowedReading<T>>
{
    // Starts the read of one chapter that is not the open one.
    using Read = std::function<QFuture<T>(const ProjectSession &project, const QString &chapterId)>;
    // The open chapter as its editor holds it.
    using Live = std::function<T(const MorvaneDocument &document)>;

    QPointer<BookSession> session;
    Read read;
    Live live;
    QPointer<QObject> context;
    QList<ChapterRef> chapters;
    QList<std::shared_ptr<QPromise<T>>> promises;
    qsizetype next = 0;
    int inFlight = 0;
    int limit = 1;

    void pump()
    {
        while (inFlight < limit && next < chapters.size()) {
            const qsizetype index = next++;
            QPromise<T> &promise = *promises.at(index);
            if (!session || !context || session->isDisposed()) {
                giveUp(index);
                return;
            }
            BookSession &book = *session;
            const ChapterRef &chapter = chapters.at(index);
            if (chapter.id() == book.openChapterId() && book.documentController()) {
                promise.addResult(live(book.documentController()->document()));
                promise.finish();
                promises[index].reset();
                continue;
            }
            QFuture<T> started;
            try {
                started = read(book.project(), chapter.id());
            } catch (...) {
                started = QtFuture::makeExceptionalFuture<T>(std::current_exception());
            }
            // A chapter known already (read before, or just written) is passed on at once.
            if (started.isFinished()) {
                pass(started, promise);
                promises[index].reset();
                continue;
            }
            ++inFlight;
            deliveredTo(context.data(),
                started.then(QtFuture::Launch::Sync,
                    [chapterPromise = promises.at(index)](
                        QFuture<T> done) { pass(done, *chapterPromise); }))
                .then(context.data(), [self = this->shared_from_this(), index] {
                    // What was read stays with those who asked for it, not with the reading.
                    self->promises[index].reset();
                    --self->inFlight;
                    self->pump();
                });
        }
    }

    // Hands a finished read on, on the thread that finished it.
    static void pass(QFuture<T> &done, QPromise<T> &promise)
    {
        try {
            done.waitForFinished(); // rethrows the read's failure
            if (done.resultCount() > 0)
                promise.addResult(done.result());
            else
                promise.future().cancel();
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }

    void giveUp(qsizetype from)
    {
        for (qsizetype index = from; index < promises.size(); ++index) {
            if (!promises.at(index))
                continue;
            promises.at(index)->future().cancel();
            promises.at(index)->finish();
        }
        next = promises.size();
    }
};

template <typename T>
QList<std::pair<ChapterRef, QFuture<T>>> startReads(BookSession &session, QObject *context,
    typename WindowedReading<T>::Read read, typename WindowedReading<T>::Live live)
{
    auto reading = std::make_shared<WindowedReading<T>>();
    reading->session = &session;
    reading->read = std::move(read);
    reading->live = std::move(live);
    reading->context = context;
    // Taken once at the start: an outline that changes meanwhile is for the next reading.
    reading->chapters = session.outline().chapters();
    reading->limit = std::max(1, lowPriorityPool()->maxThreadCount());
    QList<std::pair<ChapterRef, QFuture<T>>> reads;
    reads.reserve(reading->chapters.size());
    for (const ChapterRef &chapter : std::as_const(reading->chapters)) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        reads.append({ chapter, promise->future() });
        reading->promises.append(std::move(promise));
    }
    reading->pump();
    return reads;
}

} // namespace

QList<ChapterRead> startChapterReads(
    BookSession &session, ProjectRepository &repository, QObject *context)
{
    QList<ChapterRead> reads;
    for (auto &[chapter, document] : startReads<MorvaneDocument>(
             session, context,
             [&repository](const ProjectSession &project, const QString &chapterId) {
                 return repository.readChapterInBackground(project, chapterId);
             },
             [](const MorvaneDocument &document) { return document; }))
        reads.append({ chapter, document });
    return reads;
}

QList<ChapterFileRead> startChapterFileReads(
    BookSession &session, ProjectRepository &repository, QObject *context)
{
    QList<ChapterFileRead> reads;
    for (auto &[chapter, file] : startReads<ChapterFile>(
             session, context,
             [&repository](const ProjectSession &project, const QString &chapterId) {
                 return repository.readChapterFileInBackground(project, chapterId);
             },
             [](const MorvaneDocument &document) { return ChapterFile::ofDocument(document); }))
        reads.append({ chapter, file });
    return reads;
}

QFuture<ChapterDocuments> loadChapterDocuments(
    BookSession &session, ProjectRepository &repository, QObject *context)
{
    const QList<ChapterRead> reads = startChapterReads(session, repository, context);
    QList<QFuture<MorvaneDocument>> futures;
    futures.reserve(reads.size());
    for (const ChapterRead &read : reads)
        futures.append(read.document);
    QPointer<BookSession> guarded(&session);
    return deliveredTo(context, QtFuture::whenAll(futures.begin(), futures.end()))
        .then(context, [guarded, reads](const QList<QFuture<MorvaneDocument>> &done) {
            ChapterDocuments result;
            if (!guarded || guarded->isDisposed())
                return result;
            const bool whole = gatherChapterResults(reads, done, result.unreadable,
                [&](const ChapterRef &chapter, const MorvaneDocument &document) {
                    result.documents.append({ chapter.id(), document });
                });
            return whole ? result : ChapterDocuments();
        });
}

} // namespace morvane
