// The one layout of a block in the page editor: its text shaped with the block's type at the
// text column's width, lines placed by hand one line height apart, and the space below. Page
// planning measures with it, the editor paints and hit-tests with it, so what plans the pages is
// what is drawn. Built once per block value and shared read-only.
//
// A keystroke lays out again only the lines it can have changed: the layout of the block as it
// was lends the lines above the edit, and the lines below it once the breaks are back in step,
// so that a letter in a long paragraph shapes a line or two, not the paragraph. Whichever way a
// layout was made, its lines, breaks and glyphs are those of the block laid out whole.
#pragma once

#include "core/model/manuscript_typography.h"
#include "core/model/morvane_block.h"
#include "features/editor/domain/block_text_style.h"

#include <QDeadlineTimer>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace morvane {

struct BlockLines;
struct WeighedWord;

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
    // The layout `build` makes, made a few lines at a time (below).
    class Steps;
    // The layout of `block` after an edit of the block `before` was made from: the lines of
    // `before` the edit cannot have moved are kept, and only those between are laid out. A block
    // set otherwise (another type, alignment, look or column) is laid out whole.
    static std::shared_ptr<const BlockLayout> rebuild(const BlockLayout &before,
        const MorvaneBlock &block, const ManuscriptTypography &typography);

    BlockLayout(const BlockLayout &) = delete;
    BlockLayout &operator=(const BlockLayout &) = delete;

    const MorvaneBlock &block() const { return m_block; }
    const BlockTextStyle &style() const { return m_style; }
    // The type the text is set in, for the 96-dpi device the layout is made for.
    const QFont &font() const { return m_font; }
    double width() const { return m_width; }
    int lineCount() const { return int(m_lines.size()); }
    double lineHeight() const { return m_lineHeight; }
    // The lines, and the lines with the space below.
    double textHeight() const { return lineCount() * m_lineHeight; }
    double height() const { return textHeight() + m_style.bottomPadding; }
    // How many of the lines were laid out for this layout; the others were taken as they were
    // from the layout of the block before its edit.
    int laidOutLines() const { return m_laidOut; }

    // Where a line's text starts in the block, and how long it is with the spaces it ends with.
    int lineStart(int line) const;
    int lineLength(int line) const;
    // The width of a line's glyphs, its trailing spaces left out.
    double naturalWidth(int line) const;
    // The baseline of a line, in block coordinates.
    double baseline(int line) const;
    // The top and the height of a line's glyphs (its ascent and descent), in block coordinates.
    double glyphTop(int line) const;
    double glyphHeight(int line) const;
    // The line box of a line: the full line height, leading included, across the column.
    QRectF lineBox(int line) const;
    // The line holding `offset` (the last line for the end of the text).
    int lineOf(int offset) const;
    // Where `offset`, on `line`, lies across the column.
    double cursorToX(int line, int offset) const;
    // A zero-width caret the height of its line box, in block coordinates.
    QRectF caretRect(int offset) const;
    // The text position nearest to a point in block coordinates, 0 … length.
    int offsetAt(QPointF point) const;
    // The caret positions before and after `offset`, by character (grapheme) or by word.
    int previousCursorPosition(int offset, QTextLayout::CursorMode mode) const;
    int nextCursorPosition(int offset, QTextLayout::CursorMode mode) const;
    // Draws the glyphs of `line` with the block's top left corner at `origin`.
    void drawLine(QPainter *painter, int line, QPointF origin) const;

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

    // How the lines share out over pages, and page planning's height of the block (BlockLines).
    QList<Fragment> fragments(double contentHeight) const;
    double plannedHeight(double contentHeight, double pitch) const;
    BlockLines lines() const;

private:
    // Lines are lent from at most this many layouts; past it a block is laid out whole again.
    static constexpr qsizetype kMostPieces = 6;

    // A stretch of the block's text laid out on its own: its layout, and the block offset its
    // text starts at. A layout lent by the block before an edit keeps its own text, which agrees
    // with the block's over the lines taken from it.
    // Where its runs of glyphs start, which a line's width can hang on, is kept with it.
    struct Piece
    {
        std::shared_ptr<const QTextLayout> layout;
        int offset = 0;
        std::shared_ptr<const QList<bool>> runEdges;
    };
    // A line of the block: a line of one of the pieces, and the block line it was placed as when
    // it was laid out (a line lent from below an edit that added or took away lines moves).
    struct Line
    {
        int piece = 0;
        int index = 0;
        int laidAs = 0;
    };
    // A stretch just laid out: its lines from the first, and whether it stopped before a line
    // that would have started at `stoppedAt`, or ran to the end of its text.
    struct Laid
    {
        std::shared_ptr<QTextLayout> layout;
        int from = 0;
        int lines = 0;
        int stoppedAt = -1;
        bool reachedEnd = false;
    };

    BlockLayout() = default;
    static std::shared_ptr<BlockLayout> setUp(
        const MorvaneBlock &block, const BlockTextStyle &style, double width);
    // Lays out the block's text [from, to), its first line to be the block's line `firstLine`;
    // stops before a line that would start at an offset `stopAt` accepts. Given the block's run
    // edges, the stretch's runs are cut where the block's are (see begin).
    template <typename Stop>
    Laid layOut(int from, int to, int firstLine, Stop stopAt,
        const QList<bool> *blockEdges = nullptr) const;
    // The stretch [from, to) set up and begun, no line laid out yet; its runs of glyphs also cut
    // wherever `blockEdges` has the block's cut and the stretch would not.
    Laid begin(int from, int to, const QList<bool> *blockEdges = nullptr) const;
    // Lays out the next line of a begun stretch ending at `to`; false, laying out none, once the
    // stretch is done (`laid` says how), and the layout is then to be ended.
    template <typename Stop> bool layOutLine(Laid &laid, int to, int firstLine, Stop stopAt) const;
    // Appends the lines of a stretch, the first as line `firstLine`.
    void take(const Laid &laid, int firstLine);
    QTextLine textLine(int line) const;
    // Whether a line's glyphs were shaped in the runs the block's are: its piece cuts them where
    // the block does, inside the line and where the next one starts.
    bool runsHold(int line, const QList<bool> &edges) const;
    // Whether the first `lines` lines break and are as wide as in the whole block, whose text laid
    // out is `text` with its runs starting at `edges`.
    bool linesHold(const QString &text, const QList<bool> &edges, int lines) const;
    // Lays out again the lines from `line` (and the one before, whose break weighed its first
    // word), down to where the breaks come back in step, in a stretch cut into runs as the block
    // is; the line the new ones start at, or -1 where no stretch can start there.
    int layOutAgainFrom(int line, const QString &text, const QList<bool> &edges);
    // Drops the pieces no line is taken from.
    void dropUnusedPieces();
    // Whether a line is as wide in the stretch it was laid out in as in the whole block, whose
    // text laid out is `text` with its runs starting at `edges`.
    bool widthHolds(int line, const QString &text, const QList<bool> &edges) const;
    bool holdsRuns(const Piece &piece, int from, int to, int edgesFrom, int edgesTo,
        const QString &text, const QList<bool> &edges) const;
    bool bearingHolds(
        int line, const WeighedWord &word, const QString &text, const QList<bool> &edges) const;
    const Piece &pieceOf(int line) const { return m_pieces.at(m_lines.at(line).piece); }

    MorvaneBlock m_block;
    BlockTextStyle m_style;
    QFont m_font;
    QTextOption m_option;
    QList<QTextLayout::FormatRange> m_formats;
    double m_width = 0;
    double m_lineHeight = 0;
    QList<Piece> m_pieces;
    QList<Line> m_lines;
    int m_laidOut = 0;
};

// How many lines a block is laid out in and how tall they are: all that page planning asks of its
// layout, kept when the layout itself is let go.
struct BlockLines
{
    int count = 0;
    double lineHeight = 0;
    double bottomPadding = 0;

    double height() const { return count * lineHeight + bottomPadding; }
    // How the lines share out over pages whose text area is `contentHeight` tall: as many whole
    // lines on each page as fit, at least one. One fragment when the block fits on a page.
    QList<BlockLayout::Fragment> fragments(double contentHeight) const;
    // Page planning's height of the block: its own height when it fits on a page; otherwise the
    // height it takes in the stacked view of pages `pitch` apart, ending with the space below its
    // last fragment, so that the next block starts after the last page it is drawn on.
    double plannedHeight(double contentHeight, double pitch) const;
    bool operator==(const BlockLines &) const = default;
};

// A block's whole layout made a few lines at a time, each call until a deadline has passed: a
// paragraph of thousands of words is laid out over several turns of the window, none of them
// long, and comes out line for line as `BlockLayout::build` makes it, for it is made by the same
// calls on one text layout.
class BlockLayout::Steps
{
public:
    Steps(const MorvaneBlock &block, const ManuscriptTypography &typography, double width);
    // The layout `rebuild` makes after an edit of the block `before` was made from, the lines
    // from the edit down laid out `shown` at once (and the lines lent below, when the breaks come
    // back in step before) and the others a few at a time: Enter near a long paragraph's start
    // lays out at once the lines the screen shows of the text after it, not the whole of it.
    Steps(const BlockLayout &before, const MorvaneBlock &block,
        const ManuscriptTypography &typography, int shown);
    ~Steps();
    Steps(const Steps &) = delete;
    Steps &operator=(const Steps &) = delete;

    const MorvaneBlock &block() const { return m_result->block(); }
    // Lays out lines, at least one, until the block is laid out whole or `deadline` has passed;
    // true once it is whole.
    bool advance(const QDeadlineTimer &deadline);
    // The layout once `advance` has said it is whole; null before.
    std::shared_ptr<const BlockLayout> layout() const { return m_done ? m_result : nullptr; }
    // The block's first lines laid out so far, each as the whole layout has it: a layout of
    // the block holding only those lines, for a frame to draw while the rest is laid out. The
    // whole layout once it is made; null while none can be told to be the block's.
    std::shared_ptr<const BlockLayout> shown() const;

private:
    struct Edit;
    void beginWhole(const MorvaneBlock &block, const BlockTextStyle &style, double width);
    // Lays out one line more, or, past the last, ends the layout; true once it is whole.
    bool step();
    // Places the lines of an edit's stretch once it is laid out, among the lines lent; where the
    // result would not be the block's whole layout, begins that instead.
    void finishEdit();
    void lend(int line, int offsetShift);
    // Where a stretch from `from` holding the `shown` lines a frame shows, and a few more, ends:
    // after a space, or at the end of the text where it would hold most of what is left.
    int aheadOf(int from, int shown, const BlockLayout &before) const;
    // Takes the lines of a stretch laid out ahead of the rest, all but its last two, when it has
    // those a frame shows; the rest of the block is laid out from where they end, in steps.
    bool keepAhead(Laid &laid, int shown);

    std::shared_ptr<BlockLayout> m_result;
    Laid m_laid;
    bool m_done = false;
    std::unique_ptr<Edit> m_edit;
    mutable std::shared_ptr<const BlockLayout> m_shown;
    // Where the rest of an edit's lines start while they are not begun (-1 otherwise).
    int m_restFrom = -1;
    // Whether the edit's stretch has come back in step and waits to be placed among the lines lent.
    bool m_finishLater = false;
};

} // namespace morvane
