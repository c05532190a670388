// A block's text cut into pieces of one look: at every run end and every highlight edge, each
// piece with the background, decorations, colour, weight and size its marks and the transient
// highlights over it give. The layout takes the type from it and the painter the rest.
#pragma once

#include "core/model/document_text_highlight.h"
#include "core/model/morvane_block.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <optional>

namespace morvane {

class StyledPiece
{
public:
    int start = 0;
    int end = 0;
    std::optional<QColor> background;
    std::optional<QColor> textColour;
    bool underline = false;
    bool strikethrough = false;
    // A spelling finding covers the piece: its decorations are wavy and red.
    bool misspelled = false;
    bool bold = false;
    bool italic = false;
    // Superscript and subscript: a small absolute size, on the line's baseline.
    bool small = false;

    bool operator==(const StyledPiece &) const = default;
};

class StyledBlockSpan
{
public:
    static inline const QColor kEditAnchorBackground = QColor::fromRgba(0x338B6FC9);
    static inline const QColor kNoteAnchorBackground = QColor::fromRgba(0x3DEFB960);
    static inline const QColor kCharacterBackground = QColor::fromRgba(0x2E58A6E7);
    static inline const QColor kSpellingColour = QColor(0xD9, 0x4B, 0x45);
    static constexpr double kSpellingThickness = 1.4;
    static constexpr double kSmallPixelSize = 13.0;

    // The pieces in order; none for an empty block.
    static QList<StyledPiece> pieces(
        const MorvaneBlock &block, const QList<DocumentTextHighlight> &highlights);
    static StyledPiece pieceFor(const MorvaneBlock &block,
        const QList<DocumentTextHighlight> &highlights, int start, int end);

    // The marks of the text at `offset`; at the boundary of two runs the later run's. The last
    // run's marks at the very end; none beyond the text or without runs.
    static QStringList marksAtOffset(const QList<MorvaneTextRun> &runs, int offset);
};

} // namespace morvane
