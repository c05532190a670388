#include "features/editor/domain/block_layout.h"

#include "core/model/qt_text_alignment.h"
#include "features/editor/domain/glyph_runs.h"
#include "features/editor/domain/styled_block_span.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>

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

// Text whose lines a layout of a stretch of it sets as a layout of the whole does: no scripts
// written right to left, none shaped across words, no characters outside the basic plane. Nor a
// tab (Qt keeps a tab's width from the line it first measured it on) or a soft hyphen (the hyphen
// shown at a line's end is placed by what was laid out before). Russian prose, its punctuation,
// its stress marks and any Latin in it are such text.
bool laidOutLocally(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u < 0x1100) || u >= 0xD800 || u == u'\t' || u == 0x00AD)
            return false;
    }
    return true;
}

bool breaksAfter(QChar c)
{
    return c == u' ' || c == u'\n';
}

// A line of the text may start at `at` in a layout of its own: it follows a space or a hard break
// and starts with neither a space nor a mark that belongs to the character before it.
bool cleanLineStart(const QString &text, int at)
{
    if (at == 0)
        return true;
    if (at >= text.size() || !breaksAfter(text.at(at - 1)))
        return false;
    return text.at(at).isLetter();
}

} // namespace

std::shared_ptr<BlockLayout> BlockLayout::setUp(
    const MorvaneBlock &block, const BlockTextStyle &style, double width)
{
    std::shared_ptr<BlockLayout> result(new BlockLayout);
    result->m_block = block;
    result->m_style = style;
    result->m_width = std::max(1.0, width);
    result->m_lineHeight = style.lineHeightPixels();
    result->m_font = QFont(style.font(), layoutDevice());
    QTextOption option(qtAlignment(blockAlignment(block)));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    result->m_option = option;
    result->m_formats = runFormats(block);
    return result;
}

BlockLayout::Laid BlockLayout::begin(int from, int to, const QList<bool> *blockEdges) const
{
    auto layout = std::make_shared<QTextLayout>();
    // A hard line break inside a block is a line separator to the layout; offsets are unchanged.
    QString text = m_block.text().mid(from, to - from);
    text.replace(u'\n', QChar::LineSeparator);
    layout->setText(text);
    layout->setFont(m_font);
    layout->setTextOption(m_option);
    QList<QTextLayout::FormatRange> formats = formatsOver(m_formats, from, to);
    if (blockEdges) {
        // Qt cuts a long run of one script every 4096 characters from where the run starts, so
        // the block's cuts fall elsewhere than a stretch's own: an empty range, which changes no
        // glyph, cuts the stretch's run where the block's is cut.
        const QList<bool> own = runEdges(text, formats);
        for (int at = 1; at < to - from; ++at) {
            if (blockEdges->at(from + at) && !own.at(at))
                formats.append({ at, 0, QTextCharFormat() });
        }
    }
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    return Laid { layout, from, 0, -1, false };
}

template <typename Stop>
bool BlockLayout::layOutLine(Laid &laid, int to, int firstLine, Stop stopAt) const
{
    QTextLayout &layout = *laid.layout;
    const int index = laid.lines;
    if (index > 0) {
        const QTextLine last = layout.lineAt(index - 1);
        const int next = laid.from + last.textStart() + last.textLength();
        if (next >= to) {
            laid.reachedEnd = true;
            return false;
        }
        if (stopAt(next)) {
            // The line that would start there is laid out and left out: Qt answers a click
            // and places a caret on the last line of a layout as on a paragraph's last line,
            // and none of the lines taken is that.
            laid.stoppedAt = next;
            layout.createLine().setLineWidth(m_width);
            return false;
        }
    }
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        laid.reachedEnd = true;
        return false;
    }
    line.setLineWidth(m_width);
    // The leading is shared evenly above and below the glyphs, as in a printed book.
    const double glyphs = line.ascent() + line.descent();
    line.setPosition(QPointF(0, (firstLine + index) * m_lineHeight + (m_lineHeight - glyphs) / 2));
    ++laid.lines;
    return true;
}

template <typename Stop>
BlockLayout::Laid BlockLayout::layOut(
    int from, int to, int firstLine, Stop stopAt, const QList<bool> *blockEdges) const
{
    Laid laid = begin(from, to, blockEdges);
    while (layOutLine(laid, to, firstLine, stopAt)) { }
    laid.layout->endLayout();
    return laid;
}

void BlockLayout::take(const Laid &laid, int firstLine)
{
    const int piece = int(m_pieces.size());
    m_pieces.append({ laid.layout, laid.from,
        std::make_shared<const QList<bool>>(
            runEdges(laid.layout->text(), laid.layout->formats())) });
    for (int index = 0; index < laid.lines; ++index)
        m_lines.append({ piece, index, firstLine + index });
    m_laidOut += laid.lines;
}

std::shared_ptr<const BlockLayout> BlockLayout::build(
    const MorvaneBlock &block, const ManuscriptTypography &typography, double width)
{
    std::shared_ptr<BlockLayout> result
        = setUp(block, BlockTextStyle::forBlock(block.type(), typography), width);
    result->take(result->layOut(0, int(block.length()), 0, [](int) { return false; }), 0);
    return result;
}

// What an edit's steps carry from the layout of the block before it to the end: its lines and
// pieces (lent on), where its lines below the edit start now, and the block's text and runs.
struct BlockLayout::Steps::Edit
{
    QList<Piece> pieces;
    QList<Line> lines;
    QHash<int, int> inStep;
    // The pieces of the layout before already lent, by piece and whether they moved.
    QHash<int, int> lent;
    QString laidText;
    QList<bool> edges;
    int kept = 0;
    int shift = 0;
};

BlockLayout::Steps::Steps(
    const MorvaneBlock &block, const ManuscriptTypography &typography, double width)
{
    beginWhole(block, BlockTextStyle::forBlock(block.type(), typography), width);
}

BlockLayout::Steps::~Steps() = default;

void BlockLayout::Steps::beginWhole(
    const MorvaneBlock &block, const BlockTextStyle &style, double width)
{
    m_edit.reset();
    m_restFrom = -1;
    m_finishLater = false;
    m_result = setUp(block, style, width);
    m_laid = m_result->begin(0, int(block.length()));
}

bool BlockLayout::Steps::step()
{
    if (m_done)
        return true;
    if (std::exchange(m_finishLater, false)) {
        finishEdit();
        return m_done;
    }
    const int to = int(m_result->m_block.length());
    if (m_restFrom >= 0)
        m_laid = m_result->begin(std::exchange(m_restFrom, -1), to, &m_edit->edges);
    const bool more = m_edit
        ? m_result->layOutLine(m_laid, to, m_edit->kept,
              [edit = m_edit.get()](int next) { return edit->inStep.contains(next); })
        : m_result->layOutLine(m_laid, to, 0, [](int) { return false; });
    if (more)
        return false;
    m_laid.layout->endLayout();
    if (m_edit) {
        finishEdit();
        return m_done;
    }
    m_result->take(m_laid, 0);
    m_laid = {};
    m_done = true;
    return true;
}

bool BlockLayout::Steps::advance(const QDeadlineTimer &deadline)
{
    do {
        if (step())
            return true;
    } while (!deadline.hasExpired());
    return false;
}

void BlockLayout::Steps::lend(int line, int offsetShift)
{
    Edit &edit = *m_edit;
    const Line &was = edit.lines.at(line);
    const int key = was.piece * 2 + (offsetShift != 0 ? 1 : 0);
    auto piece = edit.lent.constFind(key);
    if (piece == edit.lent.cend()) {
        const Piece &source = edit.pieces.at(was.piece);
        m_result->m_pieces.append({ source.layout, source.offset + offsetShift, source.runEdges });
        piece = edit.lent.insert(key, int(m_result->m_pieces.size() - 1));
    }
    m_result->m_lines.append({ *piece, was.index, was.laidAs });
}

BlockLayout::Steps::Steps(const BlockLayout &before, const MorvaneBlock &block,
    const ManuscriptTypography &typography, int shown)
{
    const BlockTextStyle style = BlockTextStyle::forBlock(block.type(), typography);
    const auto whole = [&] {
        beginWhole(block, style, before.m_width);
        while (m_laid.lines <= shown && !step()) { }
    };
    const QString was = before.m_block.text();
    const QString now = block.text();
    if (!(style == before.m_style) || block.type() != before.m_block.type()
        || !(block.metadata() == before.m_block.metadata()) || before.m_lines.isEmpty()
        || !laidOutLocally(was) || !laidOutLocally(now)) {
        whole();
        return;
    }
    std::shared_ptr<BlockLayout> result(new BlockLayout);
    m_result = result;
    result->m_block = block;
    result->m_style = style;
    result->m_width = before.m_width;
    result->m_lineHeight = before.m_lineHeight;
    result->m_font = before.m_font;
    result->m_option = before.m_option;
    result->m_formats = runFormats(block);
    m_edit = std::make_unique<Edit>();
    Edit &edit = *m_edit;
    edit.pieces = before.m_pieces;
    edit.lines = before.m_lines;

    // The text on either side of the edit, where it also kept its formats.
    const int wasLength = int(was.size());
    const int nowLength = int(now.size());
    const int shorter = std::min(wasLength, nowLength);
    int prefix = 0;
    while (prefix < shorter && was.at(prefix) == now.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix
        && was.at(wasLength - 1 - suffix) == now.at(nowLength - 1 - suffix))
        ++suffix;
    if (formatsOver(before.m_formats, 0, prefix) != formatsOver(result->m_formats, 0, prefix))
        prefix = 0;
    if (formatsOver(before.m_formats, wasLength - suffix, wasLength)
        != formatsOver(result->m_formats, nowLength - suffix, nowLength))
        suffix = 0;
    edit.shift = nowLength - wasLength;
    const int count = before.lineCount();
    // Where the block's runs of glyphs start, as Qt cuts the text laid out whole.
    edit.laidText = now;
    edit.laidText.replace(u'\n', QChar::LineSeparator);
    edit.edges = runEdges(edit.laidText, result->m_formats);

    // Above the edit: a line stays when its break weighed only text before the edit (the word
    // after it, whose length decided whether it went on this line, and the character after that).
    int kept = 0;
    while (kept < count - 1) {
        const int next = before.lineStart(kept + 1);
        int weighed = next;
        while (weighed < wasLength && !breaksAfter(was.at(weighed)))
            ++weighed;
        if (weighed + 1 >= prefix)
            break;
        ++kept;
    }
    while (kept > 0 && !cleanLineStart(was, before.lineStart(kept)))
        --kept;
    edit.kept = kept;
    const int from = kept == 0 ? 0 : before.lineStart(kept);

    // Below the edit: the lines that start in the unchanged end of the text, by where they start
    // now. Once a line laid out after the edit starts where one of them does, the breaks are back
    // in step and every line from there on is as it was.
    for (int line = std::max(kept, 1); line < count; ++line) {
        const int start = before.lineStart(line);
        if (start - 1 >= wasLength - suffix && start + edit.shift > from
            && cleanLineStart(was, start))
            edit.inStep.insert(start + edit.shift, line);
    }
    for (int line = 0; line < kept; ++line)
        lend(line, 0);
    const auto stopAt = [&edit](int next) { return edit.inStep.contains(next); };
    // The lines down to the first that could be in step are laid out with the edit, with the
    // word after it, which the break before it weighs; a ripple that runs further lays out the
    // rest of the block, `shown` lines of it at once and the others in steps. A stretch cut
    // short ends in a line that may have taken more of the text: only lines before a stop are
    // taken from it.
    const auto finish = [&](Laid laid) {
        m_laid = std::move(laid);
        finishEdit();
        // Where the lines lent would not be the whole layout's, the block is laid out whole,
        // its first lines at once as after any edit.
        while (!m_done && m_laid.lines <= shown && !step()) { }
    };
    if (!edit.inStep.isEmpty()) {
        int first = count;
        for (auto it = edit.inStep.cbegin(); it != edit.inStep.cend(); ++it)
            first = std::min(first, it.value());
        int to = before.lineStart(first);
        while (to < wasLength && !breaksAfter(was.at(to)))
            ++to;
        to = std::min(nowLength, to + 1 + edit.shift);
        Laid laid = result->layOut(from, to, kept, stopAt, &edit.edges);
        if (laid.stoppedAt >= 0 || to >= nowLength) {
            finish(std::move(laid));
            return;
        }
    }
    // The lines the frame shows of a ripple come from a stretch a little longer than they take:
    // Qt finds breaks, scripts and glyphs over the text it is given, and a paragraph of
    // thousands of words would cost it the whole text for a screenful of lines.
    if (const int ahead = shown > 0 ? aheadOf(from, shown, before) : nowLength;
        ahead < nowLength) {
        Laid laid = result->layOut(from, ahead, kept, stopAt, &edit.edges);
        // Breaks back in step below the lines the frame shows are taken up after it, as when
        // the rest is laid out a line at a time.
        if (laid.stoppedAt >= 0) {
            if (laid.lines > shown) {
                m_laid = std::move(laid);
                m_finishLater = true;
            } else {
                finish(std::move(laid));
            }
            return;
        }
        if (keepAhead(laid, shown))
            return;
    }
    m_laid = result->begin(from, nowLength, &edit.edges);
    while (m_laid.lines <= shown && !step()) { }
}

int BlockLayout::Steps::aheadOf(int from, int shown, const BlockLayout &before) const
{
    const QString &now = m_result->m_block.text();
    const int length = int(now.size());
    // A line of the paragraph takes about as many characters as one of its layout before the
    // edit did; half as many again leaves room for lines shorter than most.
    const qsizetype perLine = before.m_block.length() / std::max(1, before.lineCount()) + 1;
    const qsizetype wanted = from + (shown + 4) * perLine * 3 / 2;
    // Where the stretch would hold most of what is left, the whole rest costs about as much.
    if (2 * (wanted - from) > length - from)
        return length;
    int to = int(wanted);
    while (to < length && !breaksAfter(now.at(to - 1)))
        ++to;
    return to;
}

bool BlockLayout::Steps::keepAhead(Laid &laid, int shown)
{
    Edit &edit = *m_edit;
    // The stretch's last line may take text the block gives the next one, and the line before
    // it weighs that line's first word: both are laid out again with the rest.
    if (laid.lines < shown + 3)
        return false;
    const int taken = laid.lines - 2;
    const QTextLine next = laid.layout->lineAt(taken);
    const int restFrom = laid.from + next.textStart();
    if (!cleanLineStart(m_result->m_block.text(), restFrom))
        return false;
    laid.lines = taken;
    m_result->take(laid, edit.kept);
    edit.kept += taken;
    m_restFrom = restFrom;
    return true;
}

void BlockLayout::Steps::finishEdit()
{
    Edit &edit = *m_edit;
    BlockLayout &result = *m_result;
    const MorvaneBlock block = result.m_block;
    const auto whole = [&] {
        beginWhole(block, result.m_style, result.m_width);
        m_shown.reset();
    };
    // The lines kept above, the new ones, and those kept below on their new offsets.
    result.take(m_laid, edit.kept);
    if (m_laid.stoppedAt >= 0) {
        for (int line = edit.inStep.value(m_laid.stoppedAt); line < edit.lines.size(); ++line)
            lend(line, edit.shift);
    }
    m_laid = {};
    const QString &now = block.text();
    const int nowLength = int(now.size());
    // A line lent from a layout whose runs were cut elsewhere than the block's are (in a
    // paragraph longer than a run Qt shapes at once, text put in or taken out above a cut moves
    // it along the text) is shaped otherwise: such lines are laid out again, in stretches cut as
    // the block is, down to where the breaks are back in step.
    int laidAgain = 0;
    for (int line = 0; line < result.lineCount(); ++line) {
        if (result.runsHold(line, edit.edges))
            continue;
        // A line just laid out in runs cut as the block's is not shaped otherwise again.
        if (line < laidAgain)
            return whole();
        const int first = result.layOutAgainFrom(line, now, edit.edges);
        if (first < 0)
            return whole();
        laidAgain = result.lineCount();
        for (int later = first; later < result.lineCount(); ++later) {
            if (result.m_lines.at(later).piece != result.m_lines.at(first).piece) {
                laidAgain = later;
                break;
            }
        }
        line = first - 1;
    }
    result.dropUnusedPieces();
    // A block edited over and over lends lines of many layouts: past a few (and one for each
    // cut of a long run, each of which may have been laid out again on its own), it is laid out
    // whole again rather than keep them all.
    if (result.m_pieces.size() > kMostPieces + 2 * (nowLength / 4096))
        return whole();
    if (!result.linesHold(edit.laidText, edit.edges, result.lineCount()))
        return whole();
    m_edit.reset();
    m_shown.reset();
    m_done = true;
}

// Whether the first `lines` lines are those of the block laid out whole as far as their breaks
// and widths go (every line's glyphs shaped in the runs the block's are is checked apart).
bool BlockLayout::linesHold(const QString &text, const QList<bool> &edges, int lines) const
{
    // A line broken other than at a space (after a hyphen or a dash, or a word longer than the
    // column cut where it no longer fits) comes out of a stretch measured otherwise than in the
    // whole block: such a block is laid out whole.
    for (int line = 1; line < lines; ++line) {
        if (!breaksAfter(text.at(lineStart(line) - 1)))
            return false;
    }
    // A line's width can hang on runs of glyphs far from it (see widthHolds); where a stretch
    // cuts them otherwise than the block does and Qt, asked on them alone, gives the line another
    // bearing, the block is laid out whole. Russian prose in one type has no such line.
    for (int line = 0; line + 1 < lines; ++line) {
        if (!widthHolds(line, text, edges))
            return false;
    }
    return true;
}

std::shared_ptr<const BlockLayout> BlockLayout::Steps::shown() const
{
    if (m_done)
        return m_result;
    // The last line laid out is left out: Qt answers a click and places a caret on a layout's
    // last line as on a paragraph's last line.
    // Lines laid out ahead of the rest, which is not begun, are shown alone.
    const bool ahead = m_restFrom >= 0;
    if (!ahead && (!m_laid.layout || m_laid.lines < 2))
        return nullptr;
    const int count = m_result->lineCount() + (ahead ? 0 : m_laid.lines) - 1;
    if (m_shown && m_shown->lineCount() == count)
        return m_shown;
    std::shared_ptr<BlockLayout> shown(new BlockLayout);
    shown->m_block = m_result->m_block;
    shown->m_style = m_result->m_style;
    shown->m_font = m_result->m_font;
    shown->m_option = m_result->m_option;
    shown->m_formats = m_result->m_formats;
    shown->m_width = m_result->m_width;
    shown->m_lineHeight = m_result->m_lineHeight;
    shown->m_pieces = m_result->m_pieces;
    shown->m_lines = m_result->m_lines;
    shown->m_laidOut = m_result->m_laidOut;
    const int firstLine = m_edit ? m_edit->kept : 0;
    if (!ahead)
        shown->take(m_laid, firstLine);
    // An edit's lines, lent and laid out, are those of the whole layout when they pass what
    // the finished layout is held to; the last one's width hangs on the line left out.
    if (m_edit) {
        for (int line = 0; line < shown->lineCount(); ++line) {
            if (!shown->runsHold(line, m_edit->edges))
                return nullptr;
        }
        if (!shown->linesHold(m_edit->laidText, m_edit->edges, shown->lineCount()))
            return nullptr;
    }
    shown->m_lines.removeLast();
    shown->m_laidOut = std::min(shown->m_laidOut, shown->lineCount());
    m_shown = shown;
    return shown;
}

std::shared_ptr<const BlockLayout> BlockLayout::rebuild(
    const BlockLayout &before, const MorvaneBlock &block, const ManuscriptTypography &typography)
{
    Steps steps(before, block, typography, 0);
    steps.advance(QDeadlineTimer::Forever);
    return steps.layout();
}

bool BlockLayout::runsHold(int line, const QList<bool> &edges) const
{
    const Piece &piece = pieceOf(line);
    const QList<bool> &own = *piece.runEdges;
    const int start = lineStart(line);
    const int length = int(edges.size()) - 1;
    // The edge where the line starts cuts nothing the line draws (the space before it is the
    // line above's); that where the next line starts ends its trailing space's run.
    const int end = std::min(start + lineLength(line), length - 1);
    for (int at = start + 1; at <= end; ++at) {
        if (own.at(at - piece.offset) != edges.at(at))
            return false;
    }
    return true;
}

int BlockLayout::layOutAgainFrom(int line, const QString &text, const QList<bool> &edges)
{
    const int count = lineCount();
    const int length = int(text.size());
    int first = line;
    if (first > 0 && cleanLineStart(text, lineStart(first - 1)))
        --first;
    if (!cleanLineStart(text, lineStart(first)))
        return -1;
    const int from = lineStart(first);
    // The lines below, by where they start: once a line laid out starts where one of them does,
    // it and those after it stay.
    QHash<int, int> inStep;
    for (int later = line + 1; later < count; ++later) {
        const int start = lineStart(later);
        if (cleanLineStart(text, start))
            inStep.insert(start, later);
    }
    const auto stopAt = [&inStep](int next) { return inStep.contains(next); };
    // Down to the next line's first word, which its break weighed; a ripple that runs further
    // lays out the rest of the block.
    Laid laid;
    if (line + 1 < count) {
        int to = lineStart(line + 1);
        while (to < length && !breaksAfter(text.at(to)))
            ++to;
        to = std::min(length, to + 1);
        laid = layOut(from, to, first, stopAt, &edges);
        if (laid.stoppedAt < 0 && to < length)
            laid = {};
    }
    if (!laid.layout)
        laid = layOut(from, length, first, stopAt, &edges);
    QList<Line> below;
    if (laid.stoppedAt >= 0)
        below = m_lines.mid(inStep.value(laid.stoppedAt));
    m_lines.resize(first);
    take(laid, first);
    m_laidOut = std::min(m_laidOut, int(m_lines.size()));
    m_lines.append(below);
    return first;
}

void BlockLayout::dropUnusedPieces()
{
    QList<int> renumbered(m_pieces.size(), -1);
    for (const Line &line : std::as_const(m_lines))
        renumbered[line.piece] = 0;
    QList<Piece> kept;
    for (int piece = 0; piece < m_pieces.size(); ++piece) {
        if (renumbered.at(piece) == 0) {
            renumbered[piece] = int(kept.size());
            kept.append(m_pieces.at(piece));
        }
    }
    m_pieces = kept;
    for (Line &line : m_lines)
        line.piece = renumbered.at(line.piece);
}

// Whether a piece holds the block's text and formats over [from, to) and its run edges over
// [edgesFrom, edgesTo).
bool BlockLayout::holdsRuns(const Piece &piece, int from, int to, int edgesFrom, int edgesTo,
    const QString &text, const QList<bool> &edges) const
{
    const QString &own = piece.layout->text();
    if (from < piece.offset || to > piece.offset + own.size())
        return false;
    const int at = from - piece.offset;
    if (QStringView(own).mid(at, to - from) != QStringView(text).mid(from, to - from)
        || formatsOver(piece.layout->formats(), at, at + to - from)
            != formatsOver(m_formats, from, to))
        return false;
    const QList<bool> &ownEdges = *piece.runEdges;
    for (int index = edgesFrom; index < edgesTo; ++index) {
        if (ownEdges.at(index - piece.offset) != edges.at(index))
            return false;
    }
    return true;
}

// Whether a line's stretch, which does not hold the runs its width hangs on as the block does
// (the run starting in the word after it, and the run before that one), still gives it the
// bearing the block does. Where every character of the two runs is one glyph of its own the
// bearing is counted from them; otherwise Qt, laying out only those runs and the line's own text
// before the word, says which bearing the block gives. A far edit beside the runs leaves the
// glyph read as it was, and the index read from a long run lies past a short one's glyphs
// whatever the edit.
bool BlockLayout::bearingHolds(
    int line, const WeighedWord &word, const QString &text, const QList<bool> &edges) const
{
    const LineEndBearing bearing(text, m_formats, edges, m_font, m_option, m_width);
    const QTextLine laid = textLine(line);
    std::optional<double> block = bearing.counted(word, laid.horizontalAdvance());
    if (!block) {
        const int start = std::min(word.runBefore, lineStart(line));
        // Runs that make up most of the block cost about as much to ask about as to lay it out
        // whole.
        if (2 * (std::min(int(text.size()), word.runEnd + 2) - start) > text.size())
            return false;
        block
            = bearing.laidOut(word, lineStart(line), lineStart(line + 1), laid.horizontalAdvance());
        if (!block)
            return false;
    }
    return *block == laid.naturalTextWidth() - laid.horizontalAdvance();
}

// Qt sets a line that ends before a word too long for it as wide as its glyphs and the right
// bearing of one glyph more. It weighs the word up to its first chance to break (a space that may
// break, or inside the word after a hyphen or a dash) and reads that glyph from the run of glyphs
// holding the word's end there, at the index the character before that run's share of the word
// has in its own run. With no run starting in the word before that point, that is the space
// before the word; with one, it is a glyph of another run, or, where the index lies past that
// run's glyphs, the run's last glyph in the word. So the width hangs on the text, formats and
// edges of the run before the one starting in the word, from its start, and of that one to its
// end, however far they reach; a stretch laid out on its own gives the line the block's width when
// it holds them as the block does.
bool BlockLayout::widthHolds(int line, const QString &text, const QList<bool> &edges) const
{
    const int next = lineStart(line + 1);
    const int length = int(text.size());
    // A line ended by a hard break weighs no word after it.
    if (text.at(next - 1) == QChar::LineSeparator)
        return true;
    const Piece &piece = pieceOf(line);
    const QString &own = piece.layout->text();
    const int ownEnd = piece.offset + int(own.size());
    const WeighedWord word = weighedWord(text, edges, next);
    // The text compared, [from, to), and the edges, [edgesFrom, edgesTo): without a run starting
    // in the word, the space before it and the word, where the stretch may start no run either.
    int from = next - 1;
    int to = word.end;
    int edgesFrom = next;
    int edgesTo = word.end;
    bool sameStop = true;
    if (!word.plain) {
        if (word.stop == length && ownEnd != length)
            sameStop = false;
        to = std::min(length, word.stop + 2);
        edgesTo = word.stop;
        if (word.run >= 0) {
            // The run before the one the glyph is read from, from its start, and that one to its
            // end, edges included.
            from = std::min(from, word.runBefore);
            to = std::max(to, word.runEnd);
            return (sameStop
                       && holdsRuns(piece, from, to, word.runBefore, word.runEnd + 1, text, edges))
                || bearingHolds(line, word, text, edges);
        }
    }
    if (!sameStop || !holdsRuns(piece, from, to, edgesFrom, edgesTo, text, edges))
        return false;
    // A plain word ends where it ends in the block.
    return !word.plain || word.end == ownEnd || breakableSpace(own.at(word.end - piece.offset));
}

QTextLine BlockLayout::textLine(int line) const
{
    const Line &at = m_lines.at(line);
    return m_pieces.at(at.piece).layout->lineAt(at.index);
}

int BlockLayout::lineStart(int line) const
{
    return pieceOf(line).offset + textLine(line).textStart();
}

int BlockLayout::lineLength(int line) const
{
    return textLine(line).textLength();
}

double BlockLayout::naturalWidth(int line) const
{
    return textLine(line).naturalTextWidth();
}

double BlockLayout::glyphTop(int line) const
{
    const QTextLine text = textLine(line);
    if (m_lines.at(line).laidAs == line)
        return text.y();
    // Where the line would have been put as this line of the block: a layout keeps places in
    // 64ths of a pixel, the rest cut off.
    const double placed
        = line * m_lineHeight + (m_lineHeight - (text.ascent() + text.descent())) / 2;
    return double(int(placed * 64)) / 64;
}

double BlockLayout::glyphHeight(int line) const
{
    return textLine(line).height();
}

double BlockLayout::baseline(int line) const
{
    return glyphTop(line) + textLine(line).ascent();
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
    // The first line that ends after the offset; the lines end further on one after another.
    int first = 0;
    int past = count - 1;
    while (first < past) {
        const int middle = (first + past) / 2;
        if (offset < lineStart(middle) + lineLength(middle))
            past = middle;
        else
            first = middle + 1;
    }
    return first;
}

double BlockLayout::cursorToX(int line, int offset) const
{
    return textLine(line).cursorToX(offset - pieceOf(line).offset);
}

QRectF BlockLayout::caretRect(int offset) const
{
    if (lineCount() == 0)
        return QRectF(0, 0, 0, m_lineHeight);
    offset = std::clamp(offset, 0, int(m_block.length()));
    const int index = lineOf(offset);
    return QRectF(cursorToX(index, offset), index * m_lineHeight, 0, m_lineHeight);
}

int BlockLayout::offsetAt(QPointF point) const
{
    const int count = lineCount();
    if (count == 0)
        return 0;
    const int index = std::clamp(int(std::floor(point.y() / m_lineHeight)), 0, count - 1);
    const Piece &piece = pieceOf(index);
    const QTextLine text = textLine(index);
    const int offset = piece.offset + text.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    return std::clamp(offset, 0, int(m_block.length()));
}

int BlockLayout::previousCursorPosition(int offset, QTextLayout::CursorMode mode) const
{
    offset = std::clamp(offset, 0, int(m_block.length()));
    if (offset == 0 || lineCount() == 0)
        return 0;
    // Within the line of the character before: its piece holds the block's text there.
    const int line = lineOf(offset - 1);
    const Piece &piece = pieceOf(line);
    const int found
        = piece.offset + piece.layout->previousCursorPosition(offset - piece.offset, mode);
    return std::clamp(found, lineStart(line), offset);
}

int BlockLayout::nextCursorPosition(int offset, QTextLayout::CursorMode mode) const
{
    const int length = int(m_block.length());
    offset = std::clamp(offset, 0, length);
    if (offset == length || lineCount() == 0)
        return length;
    const int line = lineOf(offset);
    const Piece &piece = pieceOf(line);
    const int found = piece.offset + piece.layout->nextCursorPosition(offset - piece.offset, mode);
    return std::clamp(found, offset, lineStart(line) + lineLength(line));
}

void BlockLayout::drawLine(QPainter *painter, int line, QPointF origin) const
{
    const QTextLine text = textLine(line);
    text.draw(painter, origin + QPointF(0, glyphTop(line) - text.y()));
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
        const int lineStart = this->lineStart(i);
        const int lineEnd = lineStart + lineLength(i);
        if (lineStart >= end)
            break;
        if (lineEnd <= start)
            continue;
        const double x1 = cursorToX(i, std::max(start, lineStart));
        const double x2 = cursorToX(i, std::min(end, lineEnd));
        spans.append(LineSpan { i, std::min(x1, x2), std::max(x1, x2) });
    }
    return spans;
}

QList<QRectF> BlockLayout::rangeRects(int start, int end) const
{
    QList<QRectF> rects;
    for (const LineSpan &span : rangeSpans(start, end))
        rects.append(
            QRectF(span.left, span.line * m_lineHeight, span.right - span.left, m_lineHeight));
    return rects;
}

BlockLines BlockLayout::lines() const
{
    return BlockLines { lineCount(), m_lineHeight, m_style.bottomPadding };
}

QList<BlockLayout::Fragment> BlockLayout::fragments(double contentHeight) const
{
    return lines().fragments(contentHeight);
}

double BlockLayout::plannedHeight(double contentHeight, double pitch) const
{
    return lines().plannedHeight(contentHeight, pitch);
}

QList<BlockLayout::Fragment> BlockLines::fragments(double contentHeight) const
{
    const int lines = std::max(1, count);
    const int perPage = std::max(1, int(std::floor(contentHeight / lineHeight + 1e-9)));
    if (height() <= contentHeight || lines <= perPage)
        return { BlockLayout::Fragment { 0, lines } };
    QList<BlockLayout::Fragment> result;
    for (int first = 0; first < lines; first += perPage)
        result.append(BlockLayout::Fragment { first, std::min(lines, first + perPage) });
    return result;
}

double BlockLines::plannedHeight(double contentHeight, double pitch) const
{
    if (height() <= contentHeight)
        return height();
    const QList<BlockLayout::Fragment> parts = fragments(contentHeight);
    if (parts.size() == 1)
        return height();
    const BlockLayout::Fragment &last = parts.last();
    return (parts.size() - 1) * pitch + (last.endLine - last.firstLine) * lineHeight
        + bottomPadding;
}

} // namespace morvane
