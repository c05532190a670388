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
#include <cmath>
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
    const QFuture<QList<QList<MorvaneBlock>>> planned = QtConcurrent::mapped(
        workerPool(), std::move(chapters), [appearance, geometry](const Chapter &chapter) {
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

// A chapter as the reveal takes it: its page count, and its text and pages when it was decoded, or
// else what the store said of its file's pages.
struct CountedChapter
{
    std::optional<MorvaneDocument> document;
    std::optional<FilePagesFound> found;
    QList<QList<MorvaneBlock>> pages;
    int count = 1;
    bool measured = false;
    // Neither measured nor remembered: its count is estimated from its file's size until the book
    // is measured after the reveal.
    bool estimated = false;
    // The size of its file; none when the chapter came decoded.
    qsizetype bytes = 0;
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
        // A chapter not on screen as the book appears costs the reveal no decoding and no
        // measuring: its count is remembered, or estimated until the book is measured after it.
        if (!wanted) {
            CountedChapter counted;
            counted.bytes = file.bytes().size();
            counted.estimated = !sizes;
            counted.count = sizes ? std::max(1, int(sizes->size())) : 1;
            counted.found = FilePagesFound { *fileKey, sizes };
            return counted;
        }
    }
    CountedChapter counted;
    counted.bytes = file.isDecoded() ? 0 : file.bytes().size();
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

// The pages of a chapter counted by estimate: its file's size at the pages per byte of the
// chapters whose pages are known; one page when none is.
int estimatedCount(qsizetype bytes, qint64 knownBytes, qint64 knownPages)
{
    if (knownBytes <= 0 || knownPages <= 0)
        return 1;
    return std::max(1, int(std::llround(double(bytes) * double(knownPages) / double(knownBytes))));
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
    std::optional<PageMeasureCache> cache, int mostAtOnce, QHash<QString, FilePagesFound> found)
{
    const auto plan = [appearance, geometry, cache, found](const ChapterFile &file) {
        const MorvaneDocument document = file.document();
        std::optional<QByteArray> fileKey;
        // The same file in the same look as the reveal counted (the key says both): the store
        // said its word of it then, and is not asked again.
        bool foundBefore = false;
        if (cache && !file.isDecoded()) {
            fileKey = pageMeasureKeyOfFile(file.bytes(), appearance, geometry);
            const auto before = found.constFind(file.chapterId());
            foundBefore = before != found.constEnd() && before->key == *fileKey;
            if (foundBefore && before->sizes) {
                if (std::optional<QList<QList<MorvaneBlock>>> pages
                    = pagesOfSizes(document, *before->sizes))
                    return PlannedChapter { document, std::move(*pages), false };
            }
        }
        RememberedPages pages = rememberedPages(document, appearance, geometry, cache);
        bool measured = pages.measured;
        // Its file's pages kept too: the next opening counts the chapter without decoding it.
        if (fileKey && (pages.measured || foundBefore || !cache->find(*fileKey)))
            measured = cache->store(*fileKey, pageSizesOf(pages.pages)) || measured;
        return PlannedChapter { document, std::move(pages.pages), measured };
    };
    return readWholeBook<ChapterFile, PlannedChapter>(
        session, repository, context, plan, mostAtOnce)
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
            QList<std::pair<QString, qsizetype>> estimated;
            qint64 knownBytes = 0;
            qint64 knownPages = 0;
            gatherChapterResults(done, result.chapters.unreadable,
                [&](const ChapterRef &chapter, const CountedChapter &counted) {
                    measured = measured || counted.measured;
                    result.pages.counts.insert(chapter.id(), counted.count);
                    if (counted.estimated)
                        estimated.append({ chapter.id(), counted.bytes });
                    else if (counted.bytes > 0) {
                        knownBytes += counted.bytes;
                        knownPages += counted.count;
                    }
                    if (!counted.document) {
                        result.complete = false;
                        if (counted.found)
                            result.filePages.insert(chapter.id(), *counted.found);
                        return;
                    }
                    repository.keepDecodedChapter(*counted.document);
                    result.pages.plans.insert(chapter.id(), counted.pages);
                    result.chapters.documents.append({ chapter.id(), *counted.document });
                });
            for (const auto &[id, bytes] : std::as_const(estimated)) {
                result.pages.counts.insert(id, estimatedCount(bytes, knownBytes, knownPages));
                result.estimated.insert(id);
            }
            trimLater(cache, measured);
            return result;
        });
}

} // namespace morvane
