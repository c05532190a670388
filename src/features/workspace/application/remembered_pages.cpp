/*
 * Splits a chapter's blocks into pages, by stored page sizes when the key of document, look and
 * geometry finds some, else by planDocumentPages, whose sizes are then stored. Only counts are
 * kept; pagesOfSizes cuts the document's own blocks by them.
 */
#include "features/workspace/application/remembered_pages.h"

#include "features/editor/domain/page_measure_key.h"
#include "features/editor/domain/plan_document_pages.h"

namespace morvane {

QList<int> pageSizesOf(const QList<QList<MorvaneBlock>> &pages)
{
    QList<int> sizes;
    sizes.reserve(pages.size());
    for (const QList<MorvaneBlock> &page : pages)
        sizes.append(int(page.size()));
    return sizes;
}

std::optional<QList<QList<MorvaneBlock>>> pagesOfSizes(
    const MorvaneDocument &document, const QList<int> &sizes)
{
    const QList<MorvaneBlock> &blocks = document.blocks();
    qint64 total = 0;
    for (const int size : sizes) {
        if (size < 0)
            return std::nullopt;
        total += size;
    }
    // With 5 blocks, sizes {2, 0, 3} give blocks 0 to 1, an empty page and blocks 2 to 4; {2, 2}
    // adds up to 4 and is refused.
    if (sizes.isEmpty() || total != blocks.size())
        return std::nullopt;
    QList<QList<MorvaneBlock>> pages;
    pages.reserve(sizes.size());
    qsizetype next = 0;
    for (const int size : sizes) {
        pages.append(blocks.mid(next, size));
        next += size;
    }
    return pages;
}

RememberedPages rememberedPages(const MorvaneDocument &document,
    const DocumentAppearance &appearance, const PageGeometry &geometry,
    const std::optional<PageMeasureCache> &cache)
{
    if (!cache)
        return { planDocumentPages(document, appearance, geometry), true };
    const QByteArray key = pageMeasureKey(document, appearance, geometry);
    if (const std::optional<QList<int>> sizes = cache->find(key)) {
        // Sizes that do not fit fall through to measuring, which stores new ones under the same
        // key.
        if (std::optional<QList<QList<MorvaneBlock>>> pages = pagesOfSizes(document, *sizes))
            return { std::move(*pages), false };
    }
    RememberedPages result { planDocumentPages(document, appearance, geometry), true };
    cache->store(key, pageSizesOf(result.pages));
    return result;
}

} // namespace morvane
