// Draws one block of the page editor from its layout: backgrounds of anchors and highlights, the
// selection with its tail into the next block, the text, and its underlines, strike-throughs and
// red spelling waves, which are drawn here rather than by the text engine so that a wave also
// runs over struck-through text.
#pragma once

#include "core/model/document_text_highlight.h"
#include "features/editor/domain/block_layout.h"
#include "features/editor/domain/local_selection.h"

#include <QColor>
#include <QList>

#include <optional>

class QPainter;

namespace morvane {

class BlockPainter
{
public:
    static inline const QColor kSelection = QColor(0x34, 0x78, 0xF6, 102);

    struct Selection
    {
        std::optional<LocalSelection> local;
        // The selection goes on into the next block: a space-wide tail marks the line break.
        bool continues = false;
    };

    // Draws the lines [firstLine, endLine) with the block's top-left at `origin`, the first of
    // them at origin's y.
    static void paint(QPainter &painter, const BlockLayout &layout, QPointF origin,
        const QList<DocumentTextHighlight> &highlights, const Selection &selection,
        int firstLine, int endLine);

    // The width of one space in the block's type.
    static double spaceWidth(const BlockLayout &layout);

    // The height of the band the wave is drawn in.
    static constexpr double kSpellingWaveHeight = 8.2;
    // The red wave under a spelling finding from `left` to `right`, centred on `y`, copied from a
    // tile stroked once (strokeSpellingWave) for the painter's pixel ratio.
    static void paintSpellingWave(QPainter &painter, double left, double right, double y);
    // The same wave stroked as a curve, starting upwards at `left`.
    static void strokeSpellingWave(QPainter &painter, double left, double right, double y);
};

} // namespace morvane
