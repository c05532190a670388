#include "features/editor/presentation/block_painter.h"

#include "features/editor/domain/styled_block_span.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace morvane {

namespace {

// A gentle wave: 1.2 px up and down every 2 px, as thin as the line itself.
constexpr double kHalfPeriod = 2.0;
constexpr double kAmplitude = 1.2;
constexpr double kStripHeight = BlockPainter::kSpellingWaveHeight;
static_assert(kStripHeight == 4 * kAmplitude + StyledBlockSpan::kSpellingThickness + 2);

struct WaveTile
{
    QPixmap pixels;
    double width = 0;
};

// The logical width of a tile for the pixel ratio: whole waves, and whole device pixels, so that
// tiles laid end to end go on as one wave; the first such width from 32 px, else a strip wider
// than any line (its seams are then past any word).
double tileWidth(qreal pixelRatio)
{
    for (double width = 32; width <= 256; width += 2 * kHalfPeriod) {
        const double pixels = width * pixelRatio;
        if (std::abs(pixels - std::round(pixels)) < 1e-6)
            return width;
    }
    return 1024;
}

// The wave is stroked once, into a short tile, for each pixel ratio; every finding then takes its
// length of tiles, so that a repaint (a keystroke, a blink of the caret) copies pixels instead of
// stroking a curve for every misspelt word on the page. Short, so that the first findings shown
// do not wait for a wave as wide as the longest line to be stroked: a strip of 1,024 px held the
// turn that showed them. The wave is stroked a wave beyond either edge, so that no end of it
// shows at a seam.
const WaveTile &waveTile(qreal pixelRatio)
{
    static QHash<int, WaveTile> tiles;
    const int key = qRound(pixelRatio * 100);
    const auto found = tiles.constFind(key);
    if (found != tiles.cend())
        return *found;
    WaveTile tile;
    tile.width = tileWidth(pixelRatio);
    tile.pixels = QPixmap(QSize(int(std::round(tile.width * pixelRatio)),
        int(std::ceil(kStripHeight * pixelRatio))));
    tile.pixels.setDevicePixelRatio(pixelRatio);
    tile.pixels.fill(Qt::transparent);
    QPainter painter(&tile.pixels);
    BlockPainter::strokeSpellingWave(
        painter, -2 * kHalfPeriod, tile.width + 2 * kHalfPeriod, kStripHeight / 2);
    painter.end();
    return *tiles.insert(key, tile);
}

void wavyLine(QPainter &painter, double left, double right, double y)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const WaveTile &tile = waveTile(ratio);
    for (double x = left; x < right; x += tile.width) {
        const double length = std::min(tile.width, right - x);
        painter.drawPixmap(QRectF(x, y - kStripHeight / 2, length, kStripHeight), tile.pixels,
            QRectF(0, 0, length * ratio, kStripHeight * ratio));
    }
}

bool lineShown(int line, int firstLine, int endLine)
{
    return line >= firstLine && line < endLine;
}

} // namespace

void BlockPainter::strokeSpellingWave(QPainter &painter, double left, double right, double y)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(QPointF(left, y));
    bool up = true;
    for (double x = left; x < right; x += kHalfPeriod) {
        const double next = std::min(right, x + kHalfPeriod);
        path.quadTo(
            QPointF((x + next) / 2, y + (up ? -kAmplitude : kAmplitude) * 2), QPointF(next, y));
        up = !up;
    }
    painter.setPen(QPen(StyledBlockSpan::kSpellingColour, StyledBlockSpan::kSpellingThickness,
        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void BlockPainter::paintSpellingWave(QPainter &painter, double left, double right, double y)
{
    wavyLine(painter, left, right, y);
}

double BlockPainter::spaceWidth(const BlockLayout &layout)
{
    return QFontMetricsF(layout.font()).horizontalAdvance(u' ');
}

void BlockPainter::paint(QPainter &painter, const BlockLayout &layout, QPointF origin,
    const QList<DocumentTextHighlight> &highlights, const Selection &selection, int firstLine,
    int endLine)
{
    const double lineHeight = layout.lineHeight();
    // Block coordinates of the first drawn line sit at origin.
    const QPointF shift = origin - QPointF(0, firstLine * lineHeight);
    const QList<StyledPiece> pieces = StyledBlockSpan::pieces(layout.block(), highlights);

    // Anchors, highlights and highlight marks under the glyphs of their own line.
    for (const StyledPiece &piece : pieces) {
        if (!piece.background || piece.background->alpha() == 0)
            continue;
        for (const BlockLayout::LineSpan &span : layout.rangeSpans(piece.start, piece.end)) {
            if (!lineShown(span.line, firstLine, endLine))
                continue;
            painter.fillRect(QRectF(span.left, layout.glyphTop(span.line), span.right - span.left,
                                 layout.glyphHeight(span.line))
                                 .translated(shift),
                *piece.background);
        }
    }

    if (selection.local) {
        const LocalSelection &local = *selection.local;
        QList<QRectF> boxes = layout.rangeRects(local.start(), local.end());
        for (const QRectF &box : boxes) {
            if (lineShown(int(box.top() / lineHeight + 0.5), firstLine, endLine))
                painter.fillRect(box.translated(shift), kSelection);
        }
        if (selection.continues) {
            // Without selected text (an empty block, or a selection that starts at the very end
            // of this one) the tail stands where the selection leaves the block.
            const QRectF reference = boxes.isEmpty() ? layout.caretRect(local.end()) : boxes.last();
            const double right = std::clamp(reference.right() + spaceWidth(layout), 0.0, layout.width());
            const QRectF tail(reference.right(), reference.top(), right - reference.right(), reference.height());
            if (lineShown(int(reference.top() / lineHeight + 0.5), firstLine, endLine))
                painter.fillRect(tail.translated(shift), kSelection);
        }
    }

    painter.setPen(layout.style().colour);
    for (int i = std::max(0, firstLine); i < std::min(endLine, layout.lineCount()); ++i)
        layout.drawLine(&painter, i, shift);

    // Decorations, in the piece's colour; a spelling finding turns every one of them into a wave.
    for (const StyledPiece &piece : pieces) {
        if (!piece.underline && !piece.strikethrough)
            continue;
        const QFontMetricsF metrics(layout.font());
        const double thickness = std::max(1.0, metrics.lineWidth());
        for (const BlockLayout::LineSpan &span : layout.rangeSpans(piece.start, piece.end)) {
            if (!lineShown(span.line, firstLine, endLine))
                continue;
            const double baseline = layout.baseline(span.line) + shift.y();
            const double left = span.left + shift.x();
            const double right = span.right + shift.x();
            const double underlineY = baseline + std::max(1.5, metrics.underlinePos());
            const double strikeY = baseline - metrics.strikeOutPos();
            if (piece.misspelled) {
                // The wave hangs a little lower than a straight underline, clear of the letters.
                if (piece.underline)
                    wavyLine(painter, left, right, underlineY + 1.5);
                if (piece.strikethrough)
                    wavyLine(painter, left, right, strikeY);
                continue;
            }
            const QColor colour = piece.textColour.value_or(layout.style().colour);
            if (piece.underline)
                painter.fillRect(QRectF(left, underlineY - thickness / 2, right - left, thickness), colour);
            if (piece.strikethrough)
                painter.fillRect(QRectF(left, strikeY - thickness / 2, right - left, thickness), colour);
        }
    }
}

} // namespace morvane
