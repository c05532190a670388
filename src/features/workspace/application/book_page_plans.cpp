#include "features/workspace/application/book_page_plans.h"

#include "core/base/background.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/remembered_pages.h"

#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <memory>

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

QFuture<MeasuredBook> readAndPlanBook(BookSession &session, ProjectRepository &repository,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context,
    std::optional<PageMeasureCache> cache)
{
    const QList<ChapterRead> reads = startChapterReads(session, repository, context);
    QThread *home = context->thread();
    // Attaching a plan to every read and gathering them is a moment per chapter: for a long book
    // that held the window for tens of milliseconds, so a worker does it. The plan follows the
    // read on the thread that finished it, with no second trip through the pool's queue; a chapter
    // that was ready at once (the open one), was handed over on the UI thread or had finished
    // before this worker reached it goes to a worker of its own, so that this one never plans
    // the chapters one after the other. No worker ever waits for another.
    const auto attachPlans = [reads, home, appearance, geometry, cache] {
        QThread *attaching = QThread::currentThread();
        QList<QFuture<PlannedChapter>> planned;
        planned.reserve(reads.size());
        for (const ChapterRead &read : reads) {
            planned.append(
                QFuture<MorvaneDocument>(read.document)
                    .then([home, attaching, appearance, geometry, cache](MorvaneDocument document) {
                        const auto plan = [appearance, geometry, cache](MorvaneDocument document) {
                            RememberedPages pages
                                = rememberedPages(document, appearance, geometry, cache);
                            return PlannedChapter { std::move(document), std::move(pages.pages),
                                pages.measured };
                        };
                        const QThread *here = QThread::currentThread();
                        if (here != home && here != attaching)
                            return QtFuture::makeReadyFuture(plan(std::move(document)));
                        return runLowPriorityWorker(QStringLiteral("morvane-chapter-plan"),
                            [plan, document = std::move(document)] { return plan(document); });
                    })
                    .unwrap());
        }
        return QtFuture::whenAll(planned.begin(), planned.end());
    };
    QPointer<BookSession> guarded(&session);
    return runLowPriorityWorker(QStringLiteral("morvane-chapter-plan"), attachPlans)
        .unwrap()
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
            if (cache && measured) {
                runLowPriorityWorker(
                    QStringLiteral("morvane-page-cache-trim"), [cache = *cache] { cache.trim(); });
            }
            return result;
        });
}

} // namespace morvane
