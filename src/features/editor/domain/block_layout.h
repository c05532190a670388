// The one layout of a block in the page editor: its text shaped with the block's type at the
// text column's width, lines placed by hand one line height apart, and the space below. Page
// planning measures with it, the editor paints and hit-tests with it, so what plans the pages is
// what is drawn. Built once per block value and shared read-only.
#pragma once

#include "core/model/manuscript_typography.h"
#include "core/model/morvane_block.h"
#include "features/editor/domain/block_text_style.h"

#include <QList>
#include <QRectF>
#include <QTextLayout>

#include <memory>

namespace morvane {

class BlockLayout
{
public:
    // The lines of one page's share of a block taller than a page: [firstLine, endLine).
    struct Fragment
    {
        int firstLine = 0;
        int endLine = 0;
        bool operator==(const Fragment &) const = default;
    };

    static std::shared_ptr<const BlockLayout> build(
        const MorvaneBlock &block, const ManuscriptTypography &typography, double width);

    BlockLayout(const BlockLayout &) = delete;
    BlockLayout &operator=(const BlockLayout &) = delete;

    const MorvaneBlock &block() const { return m_block; }
    const BlockTextStyle &style() const { return m_style; }
    const QTextLayout &textLayout() const { return m_layout; }
    double width() const { return m_width; }
    int lineCount() const { return m_layout.lineCount(); }
    double lineHeight() const { return m_lineHeight; }
    // The lines, and the lines with the space below.
    double textHeight() const { return lineCount() * m_lineHeight; }
    double height() const { return textHeight() + m_style.bottomPadding; }

    // The baseline of a line, in block coordinates.
    double baseline(int line) const;
    // The line box of a line: the full line height, leading included, across the column.
    QRectF lineBox(int line) const;
    // The line holding `offset` (the last line for the end of the text).
    int lineOf(int offset) const;
    // A zero-width caret the height of its line box, in block coordinates.
    QRectF caretRect(int offset) const;
    // The text position nearest to a point in block coordinates, 0 … length.
    int offsetAt(QPointF point) const;
    // The stretch of one line that a range covers, left to right.
    struct LineSpan
    {
        int line = 0;
        double left = 0;
        double right = 0;
    };
    QList<LineSpan> rangeSpans(int start, int end) const;
    // One rectangle per line the range [start, end) touches, each as tall as its line box.
    QList<QRectF> rangeRects(int start, int end) const;

    // How the lines share out over pages whose text area is `contentHeight` tall: as many whole
    // lines on each page as fit, at least one. One fragment when the block fits on a page.
    QList<Fragment> fragments(double contentHeight) const;

    // Page planning's height of the block: its own height when it fits on a page; otherwise the
    // height it takes in the stacked view of pages `pitch` apart, ending with the space below its
    // last fragment, so that the next block starts after the last page it is drawn on.
    double plannedHeight(double contentHeight, double pitch) const;

private:
    BlockLayout() = default;

    MorvaneBlock m_block;
    BlockTextStyle m_style;
    QTextLayout m_layout;
    double m_width = 0;
    double m_lineHeight = 0;
};

} // namespace morvane
