#include "features/workspace/application/book_page_plans.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/editor/domain/page_measure_key.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/project/application/project_repository.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/remembered_pages.h"
#include "features/workspace/application/whole_book_reading.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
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
    DocumentAppearance appearance, PageGeometry geometry, QObject *context)
{
    using Chapter = std::pair<QString, MorvaneDocument>;
    QStringList ids;
    ids.reserve(chapters.size());
    for (const Chapter &chapter : std::as_const(chapters))
        ids.append(chapter.first);
    // Each chapter is laid out on its own, side by side: nothing is shared between the threads
    // but the plain values they read. No worker waits for the others: a worker of the pool that
    // waited for chapters queued behind it held its thread, and two books planned at once on a
    // two-processor machine then held every thread of the pool, saves included, for good.
    const QFuture<QList<QList<MorvaneBlock>>> planned = QtConcurrent::mapped(workerPool(), std::move(chapters),
        [appearance, geometry](const Chapter &chapter) {
            return planDocumentPages(chapter.second, appearance, geometry);
        });
    return deliveredTo(context, planned)
        .andThen([ids](const QFuture<QList<QList<MorvaneBlock>>> &done) {
            BookPagePlans result;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                const QList<QList<MorvaneBlock>> pages = done.resultAt(int(i));
                result.counts.insert(ids.at(i), std::max(1, int(pages.size())));
                result.plans.insert(ids.at(i), pages);
            }
            return result;
        });
}

namespace {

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
    const auto plan = [appearance, geometry, cache](const MorvaneDocument &document) {
        RememberedPages pages = rememberedPages(document, appearance, geometry, cache);
        return PlannedChapter { document, std::move(pages.pages), pages.measured };
    };
    return readWholeBook<MorvaneDocument, PlannedChapter>(session, repository, context, plan)
        .andThen([cache, &repository](const ChapterOutcomes<PlannedChapter> &done) {
            MeasuredBook result;
            result.chapters.open = done.open;
            bool measured = false;
            gatherChapterResults(done, result.chapters.unreadable,
                [&](const ChapterRef &chapter, const PlannedChapter &plan) {
                    measured = measured || plan.measured;
                    repository.keepDecodedChapter(plan.document);
                    result.pages.counts.insert(chapter.id(), std::max(1, int(plan.pages.size())));
                    result.pages.plans.insert(chapter.id(), plan.pages);
                    result.chapters.documents.append({ chapter.id(), plan.document });
                });
            trimLater(cache, measured);
            return result;
        });
}

QFuture<MeasuredBook> readBookForReveal(BookSession &session, ProjectRepository &repository,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context, PageMeasureCache cache,
    QSet<QString> shownFirst)
{
    const auto count = [appearance, geometry, cache, shownFirst](const ChapterFile &file) {
        return countChapter(
            file, shownFirst.contains(file.chapterId()), appearance, geometry, cache);
    };
    // The gathering keeps the chapters' counts, not their files: a file's bytes go as soon as it
    // was counted, not when the whole book was.
    return readWholeBook<ChapterFile, CountedChapter>(session, repository, context, count)
        .andThen([cache, &repository](const ChapterOutcomes<CountedChapter> &done) {
            MeasuredBook result;
            result.chapters.open = done.open;
            bool measured = false;
            gatherChapterResults(done, result.chapters.unreadable,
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
            trimLater(cache, measured);
            return result;
        });
}

} // namespace morvane
