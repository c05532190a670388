// How a block of the open chapter is set: its typeface, size, weight, colour, leading and tracking
// from the book's typography, the space below it and its alignment. The page editor's layout,
// painting and page planning all take their type from here, so they lay a block out alike.
#pragma once

#include "core/model/document_text_alignment.h"
#include "core/model/manuscript_typography.h"
#include "core/model/morvane_block.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace morvane {

class BlockTextStyle
{
public:
    QString family;
    double pixelSize = 0;
    int weight = 500;
    bool italic = false;
    QColor colour;
    // A multiple of the font size.
    double lineHeight = 1;
    double letterSpacing = 0;
    // Only space below a block; the next block follows it directly.
    double bottomPadding = 0;

    double lineHeightPixels() const { return pixelSize * lineHeight; }
    QFont font() const;

    bool operator==(const BlockTextStyle &) const = default;

    static BlockTextStyle forBlock(MorvaneBlockType type, const ManuscriptTypography &typography);
};

// "center", "right" or "justify" in the block's "textAlign"; left for anything else.
DocumentTextAlignment blockAlignment(const MorvaneBlock &block);

} // namespace morvane
