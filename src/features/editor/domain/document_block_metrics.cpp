/*
 * Turns blocks into extents for page planning, either from the tops of boxes already laid out or
 * from one cached layout per block. Both ways keep the order of the input and hold no state of
 * their own.
 */
#include "features/editor/domain/document_block_metrics.h"

#include "core/model/morvane_block_keys.h"

#include <algorithm>

namespace morvane {

QList<BlockExtent> DocumentBlockMetrics::measure(const QList<NodeBox> &nodes,
    const QHash<QString, double> &spacerBefore, const QSet<QString> &pageBreakIds)
{
    QList<BlockExtent> extents;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const NodeBox &node = nodes.at(i);
        if (!node.top)
            continue;
        double height = node.height;
        // Tops of 100 and 180 with a spacer of 30 before the second give a height of 50; an id
        // without a spacer counts as 0.
        if (i + 1 < nodes.size() && nodes.at(i + 1).top) {
            const NodeBox &next = nodes.at(i + 1);
            height = *next.top - spacerBefore.value(next.id) - *node.top;
        }
        // A spacer larger than the distance between the tops would make the height negative, so it
        // stops at 0.
        extents.append(BlockExtent(node.id, std::max(0.0, height), pageBreakIds.contains(node.id)));
    }
    return extents;
}

QList<BlockExtent> DocumentBlockMetrics::measure(
    const QList<MorvaneBlock> &blocks, BlockLayoutCache &cache, const PageGeometry &geometry)
{
    QList<BlockExtent> extents;
    extents.reserve(blocks.size());
    for (const MorvaneBlock &block : blocks)
        extents.append(extentOf(block, cache, geometry));
    return extents;
}

BlockExtent DocumentBlockMetrics::extentOf(
    const MorvaneBlock &block, BlockLayoutCache &cache, const PageGeometry &geometry)
{
    const double pitch = geometry.height() + geometry.pageGap();
    const double height = cache.linesOf(block).plannedHeight(geometry.contentHeight(), pitch);
    return BlockExtent(block.id(), height, MorvaneBlockKeys::startsPage(block));
}

} // namespace morvane
