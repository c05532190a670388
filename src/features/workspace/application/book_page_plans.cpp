#include "features/workspace/application/book_page_plans.h"

#include "core/base/background.h"
#include "features/editor/domain/plan_document_pages.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace morvane {

QFuture<BookPagePlans> planBookPages(QList<std::pair<QString, MorvaneDocument>> chapters,
                                     DocumentAppearance appearance, PageGeometry geometry)
{
    return runWorker(QStringLiteral("morvane-book-pages"),
                     [chapters = std::move(chapters), appearance, geometry] {
        // Each chapter is laid out on its own: nothing is shared between the threads but the
        // plain values they read.
        const QList<QList<QList<MorvaneBlock>>> planned = QtConcurrent::blockingMapped(
            chapters, [&appearance, &geometry](const std::pair<QString, MorvaneDocument> &chapter) {
                return planDocumentPages(chapter.second, appearance, geometry);
            });
        BookPagePlans result;
        for (qsizetype i = 0; i < chapters.size(); ++i) {
            const QString &id = chapters.at(i).first;
            result.counts.insert(id, std::max(1, int(planned.at(i).size())));
            result.plans.insert(id, planned.at(i));
        }
        return result;
    });
}

} // namespace morvane
