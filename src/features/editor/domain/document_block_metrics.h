// Block heights for page planning. A laid-out rich-text document gives the top and height of each
// of its blocks; the page editor gives one layout per block. Either way a block's height reaches
// down to the next block, so that the heights add up to the column.
#pragma once

#include "core/model/page_geometry.h"
#include "features/editor/domain/block_extent.h"
#include "features/editor/domain/block_layout_cache.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace morvane {

class DocumentBlockMetrics
{
public:
    // One block of a laid-out document: its id, and its top and height when it was laid out.
    struct NodeBox
    {
        QString id;
        std::optional<double> top;
        double height = 0;
    };

    // A block's height is the distance to the next laid-out block, less the spacer pagination put
    // before that block; the last block, or one followed by a block not laid out, keeps its own
    // height. Blocks not laid out are left out.
    static QList<BlockExtent> measure(const QList<NodeBox> &nodes,
        const QHash<QString, double> &spacerBefore, const QSet<QString> &pageBreakIds);

    // The page editor's extents of `blocks` for `geometry` (already adapted to the canvas),
    // through the cache, which must be set to the typography and the geometry's content width.
    static QList<BlockExtent> measure(
        const QList<MorvaneBlock> &blocks, BlockLayoutCache &cache, const PageGeometry &geometry);
    // The same for one block.
    static BlockExtent extentOf(
        const MorvaneBlock &block, BlockLayoutCache &cache, const PageGeometry &geometry);
};

} // namespace morvane
