#include "features/workspace/application/book_page_plans.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/editor/domain/page_measure_key.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/project/application/project_repository.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/remembered_pages.h"

#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

namespace morvane {
namespace {

struct PlannedChapter
{
    MorvaneDocument document;
    QList<QList<MorvaneBlock>> pages;
    bool measured = false;
};

} // namespace

QFuture<BookPagePlans> planBookPages(QList<std::pair<QString, MorvaneDocument>> chapters,
                                     DocumentAppearance appearance, PageGeometry geometry)
{
    using Chapter = std::pair<QString, MorvaneDocument>;
    const auto ids = std::make_shared<QStringList>();
    ids->reserve(chapters.size());
    for (const Chapter &chapter : std::as_const(chapters))
        ids->append(chapter.first);
    // Each chapter is laid out on its own, side by side: nothing is shared between the threads
    // but the plain values they read. No worker waits for the others: a worker of the pool that
    // waited for chapters queued behind it held its thread, and two books planned at once on a
    // two-processor machine then held every thread of the pool, saves included, for good.
    return QtConcurrent::mapped(std::move(chapters),
        [appearance, geometry](const Chapter &chapter) {
            return planDocumentPages(chapter.second, appearance, geometry);
        })
        .then(QtFuture::Launch::Sync, [ids](QFuture<QList<QList<MorvaneBlock>>> planned) {
            BookPagePlans result;
            for (qsizetype i = 0; i < ids->size(); ++i) {
                const QList<QList<MorvaneBlock>> pages = planned.resultAt(int(i));
                result.counts.insert(ids->at(i), std::max(1, int(pages.size())));
                result.plans.insert(ids->at(i), pages);
            }
            return result;
        });
}

namespace {

// Runs `work` on each read as soon as it has finished, on the worker that finished it, and gives
// the futures of the results once all are set on their way. Attaching the work to every read is a
// moment per chapter: for a long book that held the window for tens of milliseconds, so a worker
// does it. A read that was ready at once (the open chapter), was handed over on the window thread
// or had finished before this worker reached it goes to a worker of its own, so that the work is
// never done for one chapter after the other. No worker ever waits for another.
template <typename In, typename Work>
auto followReads(QList<QFuture<In>> reads, QThread *home, Work work)
{
    using Out = std::invoke_result_t<Work, In>;
    const auto attach = [reads = std::move(reads), home, work] {
        QThread *attaching = QThread::currentThread();
        QList<QFuture<Out>> followed;
        followed.reserve(reads.size());
        const auto follow = [home, attaching, work](In value) {
            const QThread *here = QThread::currentThread();
            if (here != home && here != attaching)
                return QtFuture::makeReadyFuture(work(std::move(value)));
            return runLowPriorityWorker(QStringLiteral("morvane-chapter-plan"),
                [work, value = std::move(value)] { return work(value); });
        };
        for (const QFuture<In> &read : reads)
            followed.append(QFuture<In>(read).then(follow).unwrap());
        return QtFuture::whenAll(followed.begin(), followed.end());
    };
    return runLowPriorityWorker(QStringLiteral("morvane-chapter-plan"), attach).unwrap();
}

// A chapter as the reveal takes it: its page count, and its text and pages when it was decoded.
struct CountedChapter
{
    std::optional<MorvaneDocument> document;
    QList<QList<MorvaneBlock>> pages;
    int count = 1;
    bool measured = false;
};

CountedChapter countChapter(const ChapterFile &file, bool wanted,
    const DocumentAppearance &appearance, const PageGeometry &geometry,
    const PageMeasureCache &cache)
{
    std::optional<QByteArray> fileKey;
    std::optional<QList<int>> sizes;
    if (!file.isDecoded()) {
        fileKey = pageMeasureKeyOfFile(file.bytes(), appearance, geometry);
        sizes = cache.find(*fileKey);
        if (sizes && !wanted)
            return { std::nullopt, {}, std::max(1, int(sizes->size())), false };
    }
    CountedChapter counted;
    counted.document = file.document();
    if (sizes) {
        if (std::optional<QList<QList<MorvaneBlock>>> pages
            = pagesOfSizes(*counted.document, *sizes))
            counted.pages = std::move(*pages);
    }
    if (counted.pages.isEmpty()) {
        RememberedPages remembered
            = rememberedPages(*counted.document, appearance, geometry, cache);
        counted.pages = std::move(remembered.pages);
        counted.measured = remembered.measured;
        if (fileKey)
            counted.measured
                = cache.store(*fileKey, pageSizesOf(counted.pages)) || counted.measured;
    }
    counted.count = std::max(1, int(counted.pages.size()));
    return counted;
}

void trimLater(const std::optional<PageMeasureCache> &cache, bool grown)
{
    if (cache && grown) {
        runLowPriorityWorker(
            QStringLiteral("morvane-page-cache-trim"), [cache = *cache] { cache.trim(); });
    }
}

} // namespace

QFuture<MeasuredBook> readAndPlanBook(BookSession &session, ProjectRepository &repository,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context,
    std::optional<PageMeasureCache> cache)
{
    const QList<ChapterRead> reads = startChapterReads(session, repository, context);
    QList<QFuture<MorvaneDocument>> documents;
    documents.reserve(reads.size());
    for (const ChapterRead &read : reads)
        documents.append(read.document);
    const auto plan = [appearance, geometry, cache](MorvaneDocument document) {
        RememberedPages pages = rememberedPages(document, appearance, geometry, cache);
        return PlannedChapter { std::move(document), std::move(pages.pages), pages.measured };
    };
    QPointer<BookSession> guarded(&session);
    return deliveredTo(context, followReads(std::move(documents), context->thread(), plan))
        .then(context, [guarded, reads, cache](const QList<QFuture<PlannedChapter>> &done) {
            MeasuredBook result;
            if (!guarded || guarded->isDisposed())
                return result;
            bool measured = false;
            const bool whole = gatherChapterResults(reads, done, result.chapters.unreadable,
                [&](const ChapterRef &chapter, const PlannedChapter &plan) {
                    measured = measured || plan.measured;
                    result.pages.counts.insert(chapter.id(), std::max(1, int(plan.pages.size())));
                    result.pages.plans.insert(chapter.id(), plan.pages);
                    result.chapters.documents.append({ chapter.id(), plan.document });
                });
            if (!whole)
                return MeasuredBook();
            trimLater(cache, measured);
            return result;
        });
}

QFuture<MeasuredBook> readBookForReveal(BookSession &session, ProjectRepository &repository,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context, PageMeasureCache cache,
    QSet<QString> shownFirst)
{
    QList<ChapterFileRead> reads = startChapterFileReads(session, repository, context);
    QList<QFuture<ChapterFile>> files;
    files.reserve(reads.size());
    // The gathering keeps the chapters' names, not their files: a file's bytes go as soon as it
    // was counted, not when the whole book was.
    for (ChapterFileRead &read : reads)
        files.append(std::exchange(read.file, {}));
    const auto count = [appearance, geometry, cache, shownFirst](const ChapterFile &file) {
        return countChapter(
            file, shownFirst.contains(file.chapterId()), appearance, geometry, cache);
    };
    QPointer<BookSession> guarded(&session);
    return deliveredTo(context, followReads(std::move(files), context->thread(), count))
        .then(context,
            [guarded, reads, cache, &repository](const QList<QFuture<CountedChapter>> &done) {
                MeasuredBook result;
                if (!guarded || guarded->isDisposed())
                    return result;
                bool measured = false;
                const bool whole = gatherChapterResults(reads, done, result.chapters.unreadable,
                    [&](const ChapterRef &chapter, const CountedChapter &counted) {
                        measured = measured || counted.measured;
                        result.pages.counts.insert(chapter.id(), counted.count);
                        if (!counted.document) {
                            result.complete = false;
                            return;
                        }
                        repository.keepDecodedChapter(*counted.document);
                        result.pages.plans.insert(chapter.id(), counted.pages);
                        result.chapters.documents.append({ chapter.id(), *counted.document });
                    });
                if (!whole)
                    return MeasuredBook();
                trimLater(cache, measured);
                return result;
            });
}

} // namespace morvane
