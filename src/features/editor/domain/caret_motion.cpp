/*
 * Computes new caret positions from a block id and an offset, without keeping a caret of its own.
 * Each public call first looks up the block's index through m_indexOf, where a negative result
 * means an unknown block, and then asks that block's layout about clusters, lines and coordinates.
 * Moves that leave a block go to its neighbour in m_blocks. For repeated vertical moves the caller
 * takes x from xOf once and passes it again, as no column is remembered here.
 */
#include "features/editor/domain/caret_motion.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace morvane {

// The blocks are kept by reference and not copied, so the list must outlive this object, and
// indexOf must give indexes into that same list.
CaretMotion::CaretMotion(const QList<MorvaneBlock> &blocks, IndexOf indexOf, LayoutOf layoutOf)
    : m_blocks(blocks)
    , m_indexOf(std::move(indexOf))
    , m_layoutOf(std::move(layoutOf))
{ }

std::shared_ptr<const BlockLayout> CaretMotion::layoutAt(qsizetype index) const
{
    return m_layoutOf(m_blocks.at(index));
}

int CaretMotion::backwardInBlock(const DocumentPosition &from, bool byWord) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0 || from.offset <= 0)
        return 0;
    const auto layout = layoutAt(index);
    // An offset past the end of the text is pulled back to it, so the layout is asked only about a
    // place inside the block.
    const int offset = std::min(from.offset, int(layout->block().length()));
    return layout->previousCursorPosition(
        offset, byWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

int CaretMotion::forwardInBlock(const DocumentPosition &from, bool byWord) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return from.offset;
    const auto layout = layoutAt(index);
    const int length = int(layout->block().length());
    if (from.offset >= length)
        return length;
    if (!byWord)
        return layout->nextCursorPosition(from.offset, QTextLayout::SkipCharacters);
    // To the end of the word the caret is in or before, as editors delete and move forwards.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, layout->block().text());
    words.setPosition(std::max(0, from.offset));
    qsizetype next = words.toNextBoundary();
    // A boundary also falls where a word starts, so the loop goes on until one ends a word. In
    // "one two" from offset 3, the first boundary is 4, the start of "two", and the next is 7, the
    // end of the text.
    while (next > 0 && next < length && !(words.boundaryReasons() & QTextBoundaryFinder::EndOfItem))
        next = words.toNextBoundary();
    return next < 0 ? length : int(next);
}

std::optional<DocumentPosition> CaretMotion::backward(const DocumentPosition &from, bool byWord) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return std::nullopt;
    // Crossing into another block is a step of its own: from offset 0 the caret lands at the
    // previous block's end and passes no character there. An empty block is therefore one stop on
    // the way.
    if (from.offset > 0)
        return DocumentPosition { from.blockId, backwardInBlock(from, byWord) };
    if (index == 0)
        return std::nullopt;
    const MorvaneBlock &previous = m_blocks.at(index - 1);
    return DocumentPosition { previous.id(), int(previous.length()) };
}

std::optional<DocumentPosition> CaretMotion::forward(const DocumentPosition &from, bool byWord) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return std::nullopt;
    if (from.offset < m_blocks.at(index).length())
        return DocumentPosition { from.blockId, forwardInBlock(from, byWord) };
    if (index + 1 >= m_blocks.size())
        return std::nullopt;
    return DocumentPosition { m_blocks.at(index + 1).id(), 0 };
}

double CaretMotion::xOf(const DocumentPosition &from) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return 0;
    return layoutAt(index)->caretRect(from.offset).x();
}

std::optional<DocumentPosition> CaretMotion::vertical(
    const DocumentPosition &from, int delta, double x) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return std::nullopt;
    const auto layout = layoutAt(index);
    const int line = layout->lineOf(from.offset) + delta;
    if (line >= 0 && line < layout->lineCount())
        return DocumentPosition { from.blockId, layout->offsetAt(QPointF(x, (line + 0.5) * layout->lineHeight())) };
    // delta now counts blocks instead of lines, so it must be -1 or 1. Going up enters the
    // previous block at its last line, going down enters the next at its first.
    const qsizetype target = index + delta;
    if (target < 0 || target >= m_blocks.size())
        return std::nullopt;
    const auto next = layoutAt(target);
    const int targetLine = delta < 0 ? next->lineCount() - 1 : 0;
    return DocumentPosition { m_blocks.at(target).id(),
        next->offsetAt(QPointF(x, (targetLine + 0.5) * next->lineHeight())) };
}

DocumentPosition CaretMotion::lineStart(const DocumentPosition &from) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return from;
    const auto layout = layoutAt(index);
    return { from.blockId, layout->lineStart(layout->lineOf(from.offset)) };
}

DocumentPosition CaretMotion::lineEnd(const DocumentPosition &from) const
{
    const qsizetype index = m_indexOf(from.blockId);
    if (index < 0)
        return from;
    const auto layout = layoutAt(index);
    const int line = layout->lineOf(from.offset);
    const int start = layout->lineStart(line);
    int end = start + layout->lineLength(line);
    // A wrapped line ends before the space it broke at, so the caret stays on that line.
    const QString &text = layout->block().text();
    // In "one two" with a first line of length 4, end is 4, which is also where the second line
    // starts; the space at 3 moves it back to 3. The block's last line ends at the text's size and
    // keeps its trailing space.
    if (end < text.size() && end > start && text.at(end - 1).isSpace())
        --end;
    return { from.blockId, end };
}

QPair<int, int> CaretMotion::wordAt(const DocumentPosition &at) const
{
    const qsizetype index = m_indexOf(at.blockId);
    if (index < 0)
        return { at.offset, at.offset };
    const QString &text = m_blocks.at(index).text();
    const int offset = std::clamp(at.offset, 0, int(text.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(offset);
    // Looking at both sides lets an offset right behind a word's last letter count as in the word:
    // offset 3 of "one two" selects 0 to 3.
    const bool inWord = (offset < text.size() && text.at(offset).isLetterOrNumber())
        || (offset > 0 && text.at(offset - 1).isLetterOrNumber());
    if (!inWord)
        return { offset, offset };
    int start = offset;
    // Only an offset at a word's start may stay. In "one two" offset 4 is kept, while offset 3 is
    // a boundary too, but one that ends a word, so the search steps back to 0.
    if (!(words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)))
        start = int(std::max<qsizetype>(0, words.toPreviousBoundary()));
    words.setPosition(start);
    const qsizetype end = words.toNextBoundary();
    return { start, end < 0 ? int(text.size()) : int(end) };
}

} // namespace morvane
