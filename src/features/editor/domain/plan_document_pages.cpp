#include "features/editor/domain/plan_document_pages.h"

#include "features/editor/domain/document_block_metrics.h"
#include "features/editor/domain/page_breaks.h"

#include <QHash>

namespace morvane {

QList<QList<MorvaneBlock>> planDocumentPages(const MorvaneDocument &document,
    const DocumentAppearance &appearance, const PageGeometry &geometry)
{
    const PageGeometry canvas = geometryForCanvas(geometry, appearance);
    // Only the heights are wanted: each block's layout goes as soon as it is measured, so that a
    // chapter of a million short paragraphs does not hold a million layouts at once.
    BlockLayoutCache cache(BlockLayoutCache::kHoldAll);
    cache.setTypesetting(appearance.typography(), canvas.contentWidth());
    const QList<MorvaneBlock> &blocks = document.blocks();
    QList<BlockExtent> extents;
    extents.reserve(blocks.size());
    for (const MorvaneBlock &block : blocks) {
        extents.append(DocumentBlockMetrics::extentOf(block, cache, canvas));
        cache.forget(block.id());
    }
    const PageLayoutPlan plan = PageBreaks::plan(extents, canvas);

    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i)
        indexOf.insert(blocks.at(i).id(), i);
    QList<QList<MorvaneBlock>> pages;
    for (const QStringList &ids : plan.blockIdsByPage()) {
        QList<MorvaneBlock> page;
        page.reserve(ids.size());
        for (const QString &id : ids)
            page.append(blocks.at(indexOf.value(id)));
        pages.append(page);
    }
    if (pages.isEmpty())
        pages.append(QList<MorvaneBlock>());
    return pages;
}

} // namespace morvane
