#include "features/workspace/application/book_page_plans.h"

#include "features/editor/domain/plan_document_pages.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <memory>

namespace morvane {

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

} // namespace morvane
