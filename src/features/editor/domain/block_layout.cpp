#include "features/editor/domain/block_layout.h"

#include "core/model/qt_text_alignment.h"
#include "features/editor/domain/styled_block_span.h"

#include <QImage>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// Layouts are made for a fixed 96-dpi device, so that a block measures the same offscreen, on any
// screen and in page planning run without a window.
QPaintDevice *layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

QList<QTextLayout::FormatRange> runFormats(const MorvaneBlock &block)
{
    QList<QTextLayout::FormatRange> formats;
    for (const StyledPiece &piece : StyledBlockSpan::pieces(block, {})) {
        if (!piece.bold && !piece.italic && !piece.small && !piece.textColour)
            continue;
        QTextCharFormat format;
        if (piece.bold)
            format.setFontWeight(QFont::Bold);
        if (piece.italic)
            format.setFontItalic(true);
        if (piece.small)
            format.setFontPointSize(StyledBlockSpan::kSmallPixelSize * 72.0 / 96.0);
        if (piece.textColour)
            format.setForeground(*piece.textColour);
        formats.append({ piece.start, piece.end - piece.start, format });
    }
    return formats;
}

} // namespace

std::shared_ptr<const BlockLayout> BlockLayout::build(
    const MorvaneBlock &block, const ManuscriptTypography &typography, double width)
{
    std::shared_ptr<BlockLayout> result(new BlockLayout);
    result->m_block = block;
    result->m_style = BlockTextStyle::forBlock(block.type(), typography);
    result->m_width = std::max(1.0, width);
    result->m_lineHeight = result->m_style.lineHeightPixels();

    QString text = block.text();
    // A hard line break inside a block is a line separator to the layout; offsets are unchanged.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout &layout = result->m_layout;
    layout.setText(text);
    layout.setFont(QFont(result->m_style.font(), layoutDevice()));
    QTextOption option(qtAlignment(blockAlignment(block)));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setFormats(runFormats(block));
    layout.setCacheEnabled(true);

    const double lineHeight = result->m_lineHeight;
    layout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(result->m_width);
        // The leading is shared evenly above and below the glyphs, as in a printed book.
        const double glyphs = line.ascent() + line.descent();
        line.setPosition(QPointF(0, index * lineHeight + (lineHeight - glyphs) / 2));
    }
    layout.endLayout();
    return result;
}

double BlockLayout::baseline(int line) const
{
    const QTextLine textLine = m_layout.lineAt(line);
    return textLine.y() + textLine.ascent();
}

QRectF BlockLayout::lineBox(int line) const
{
    return QRectF(0, line * m_lineHeight, m_width, m_lineHeight);
}

int BlockLayout::lineOf(int offset) const
{
    const int count = lineCount();
    if (count == 0)
        return 0;
    offset = std::clamp(offset, 0, int(m_block.length()));
    for (int i = 0; i < count; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (offset < line.textStart() + line.textLength())
            return i;
    }
    return count - 1;
}

QRectF BlockLayout::caretRect(int offset) const
{
    if (lineCount() == 0)
        return QRectF(0, 0, 0, m_lineHeight);
    offset = std::clamp(offset, 0, int(m_block.length()));
    const int index = lineOf(offset);
    const double x = m_layout.lineAt(index).cursorToX(offset);
    return QRectF(x, index * m_lineHeight, 0, m_lineHeight);
}

int BlockLayout::offsetAt(QPointF point) const
{
    const int count = lineCount();
    if (count == 0)
        return 0;
    const int index = std::clamp(int(std::floor(point.y() / m_lineHeight)), 0, count - 1);
    const int offset = m_layout.lineAt(index).xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    return std::clamp(offset, 0, int(m_block.length()));
}

QList<BlockLayout::LineSpan> BlockLayout::rangeSpans(int start, int end) const
{
    QList<LineSpan> spans;
    const int length = int(m_block.length());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start >= end)
        return spans;
    for (int i = lineOf(start); i < lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        if (lineStart >= end)
            break;
        if (lineEnd <= start)
            continue;
        const double x1 = line.cursorToX(std::max(start, lineStart));
        const double x2 = line.cursorToX(std::min(end, lineEnd));
        spans.append(LineSpan { i, std::min(x1, x2), std::max(x1, x2) });
    }
    return spans;
}

QList<QRectF> BlockLayout::rangeRects(int start, int end) const
{
    QList<QRectF> rects;
    for (const LineSpan &span : rangeSpans(start, end))
        rects.append(QRectF(span.left, span.line * m_lineHeight, span.right - span.left, m_lineHeight));
    return rects;
}

QList<BlockLayout::Fragment> BlockLayout::fragments(double contentHeight) const
{
    const int count = std::max(1, lineCount());
    const int perPage = std::max(1, int(std::floor(contentHeight / m_lineHeight + 1e-9)));
    if (height() <= contentHeight || count <= perPage)
        return { Fragment { 0, count } };
    QList<Fragment> result;
    for (int first = 0; first < count; first += perPage)
        result.append(Fragment { first, std::min(count, first + perPage) });
    return result;
}

double BlockLayout::plannedHeight(double contentHeight, double pitch) const
{
    if (height() <= contentHeight)
        return height();
    const QList<Fragment> parts = fragments(contentHeight);
    if (parts.size() == 1)
        return height();
    const Fragment &last = parts.last();
    return (parts.size() - 1) * pitch + (last.endLine - last.firstLine) * m_lineHeight
        + m_style.bottomPadding;
}

} // namespace morvane
