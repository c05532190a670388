/*
 * Cuts a block's text into pieces that each have one look, merging the marks of its runs with
 * highlights laid over them. pieces collects every offset where a run or highlight begins or ends,
 * and pieceFor then works out the look of each stretch between two neighbouring offsets.
 * Highlights may overlap one another and cross run boundaries.
 */
#include "features/editor/domain/styled_block_span.h"

#include "core/model/morvane_marks.h"

#include <algorithm>

namespace morvane {

namespace {

// The value of the first mark (in the run's sorted order) that carries `prefix`.
std::optional<QString> firstValue(const QStringList &marks, QStringView prefix)
{
    for (const QString &mark : marks) {
        if (auto value = MorvaneMarks::valueOf(mark, prefix))
            return value;
    }
    return std::nullopt;
}

// The end is exclusive, so a highlight 2 to 6 covers offset 5 but not 6.
bool covers(const DocumentTextHighlight &highlight, int offset)
{
    return highlight.start() <= offset && offset < highlight.end();
}

} // namespace

QList<StyledPiece> StyledBlockSpan::pieces(
    const MorvaneBlock &block, const QList<DocumentTextHighlight> &highlights)
{
    const int length = int(block.length());
    // For 10 characters with runs ending at 4 and 10 and a highlight 2 to 6, the bounds come to 0,
    // 2, 4, 6, 10, which makes four pieces.
    QList<int> bounds { 0, length };
    int runEnd = 0;
    for (const MorvaneTextRun &run : block.runs()) {
        runEnd += int(run.text().size());
        bounds.append(std::clamp(runEnd, 0, length));
    }
    for (const DocumentTextHighlight &highlight : highlights) {
        bounds.append(std::clamp(highlight.start(), 0, length));
        bounds.append(std::clamp(highlight.end(), 0, length));
    }
    std::sort(bounds.begin(), bounds.end());
    // unique removes only neighbouring duplicates, hence the sort first. Without it, equal bounds
    // would make empty pieces. An empty block is left with the single bound 0 and yields no
    // pieces.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    QList<StyledPiece> result;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        result.append(pieceFor(block, highlights, bounds.at(i), bounds.at(i + 1)));
    return result;
}

StyledPiece StyledBlockSpan::pieceFor(const MorvaneBlock &block,
    const QList<DocumentTextHighlight> &highlights, int start, int end)
{
    // Looking at start alone is enough, because no run or highlight boundary falls inside a piece.
    const QStringList marks = marksAtOffset(block.runs(), start);
    bool character = false;
    bool spelling = false;
    for (const DocumentTextHighlight &highlight : highlights) {
        if (!covers(highlight, start))
            continue;
        character = character || highlight.kind() == u"character";
        spelling = spelling || highlight.kind() == u"spelling";
    }

    StyledPiece piece;
    piece.start = start;
    piece.end = end;
    // A piece has one background, so the order of these tests is the precedence: edit anchor, note
    // anchor, character highlight, then the highlight colour from the marks.
    if (firstValue(marks, MorvaneMarks::kEditPrefix))
        piece.background = kEditAnchorBackground;
    else if (firstValue(marks, MorvaneMarks::kNotePrefix))
        piece.background = kNoteAnchorBackground;
    else if (character)
        piece.background = kCharacterBackground;
    else if (auto value = firstValue(marks, MorvaneMarks::kHighlightPrefix))
        piece.background = MorvaneMarks::parseColour(*value);

    piece.underline = marks.contains(MorvaneMarks::kUnderline) || spelling;
    piece.strikethrough = marks.contains(MorvaneMarks::kStrikethrough);
    piece.misspelled = spelling;
    if (auto value = firstValue(marks, MorvaneMarks::kColorPrefix))
        piece.textColour = MorvaneMarks::parseColour(*value);
    piece.bold = marks.contains(MorvaneMarks::kBold);
    piece.italic = marks.contains(MorvaneMarks::kItalic);
    piece.small
        = marks.contains(MorvaneMarks::kSuperscript) || marks.contains(MorvaneMarks::kSubscript);
    return piece;
}

// At a boundary between runs the later run wins, unlike RunArithmetic::styleAt, because a piece is
// described by the character that follows its start.
QStringList StyledBlockSpan::marksAtOffset(const QList<MorvaneTextRun> &runs, int offset)
{
    qsizetype end = 0;
    for (const MorvaneTextRun &run : runs) {
        end += run.text().size();
        if (end > offset)
            return offset >= 0 ? run.marks() : QStringList();
    }
    // The end of the text has no following character, so the last run answers for it.
    if (!runs.isEmpty() && offset == end)
        return runs.last().marks();
    return {};
}

} // namespace morvane
