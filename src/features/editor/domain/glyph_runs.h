// The runs of glyphs Qt shapes a text in, and the right bearing it gives a line that ends before a
// word too long for it, which hangs on them: asked of Qt on the runs laid out, or counted from
// them where each of their characters is one glyph of its own.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <optional>

namespace morvane {

// The longest run of glyphs of one script Qt shapes at once.
constexpr int kLongestRun = 4096;

// Where the layout of `text` starts a new run of glyphs shaped together, as Qt cuts them: at a
// letter of another script than the letters before it (characters of no script of their own, and
// marks, go with the run before them, and those before the first letter with it), at the edges of
// a hard line break, every 4096 characters of one such run, and then at both edges of every format
// range. The start and the end of the text count as edges.
QList<bool> runEdges(const QString &text, const QList<QTextLayout::FormatRange> &formats);

// The formats of [from, to), counted from `from`.
QList<QTextLayout::FormatRange> formatsOver(
    const QList<QTextLayout::FormatRange> &formats, int from, int to);

// A space a line may break at: a non-breaking one joins the words beside it into one.
bool breakableSpace(QChar c);

// The word after a line ending at `next`, which the line's break weighed: it ends at a space that
// may break (a non-breaking one joins the words beside it), and is weighed up to its first chance
// to break, `stop` (a space, or inside the word after a hyphen or a dash). Where a run of glyphs
// starts in it before that point, the last such run is [run, runEnd) and the one before it
// [runBefore, run): the line's width hangs on those two (see LineEndBearing); otherwise `run` is
// -1. A plain word has no run starting in it at all, and is weighed whole.
struct WeighedWord
{
    int end = 0;
    int stop = 0;
    bool plain = true;
    int runBefore = -1;
    int run = -1;
    int runEnd = -1;
};
WeighedWord weighedWord(const QString &text, const QList<bool> &edges, int next);

// The right bearing Qt adds to the width of a line of `text` laid out whole in a column `width`
// wide, which ends before a word too long for it with a run of glyphs starting in that word
// (WeighedWord). The text is set in `font` with `formats` and `option`; `edges` are its runs
// (runEdges). Neither way answers for a line whose glyphs, `advance` wide, the bearing would take
// past the column: Qt lays such a line out again, cut anywhere, and gives it another.
class LineEndBearing
{
public:
    LineEndBearing(const QString &text, const QList<QTextLayout::FormatRange> &formats,
        const QList<bool> &edges, const QFont &font, const QTextOption &option, double width);

    // Counted: Qt reads the glyph from the run holding the word's end, at the index the last
    // character of the run before has in its own run, or, past that run's glyphs, the word's
    // last glyph there. Where every character of the two runs is one glyph of its own, that
    // index is the character's place in its run and the glyph that of one character; none where
    // a character of them is not such (a mark, which may fold into the letter before it, or a
    // Latin letter, which a type may set as one glyph with the next).
    std::optional<double> counted(const WeighedWord &word, double advance) const;
    // Asked of Qt: the two runs, and the line's own text before the word from `lineStart`, laid
    // out at a width the word does not fit in; none where that layout does not cut the runs as
    // the whole text does or end its line before the word.
    std::optional<double> laidOut(
        const WeighedWord &word, int lineStart, int next, double advance) const;

private:
    QTextLayout::FormatRange formatAt(int at) const;
    std::optional<double> withinColumn(double bearing, double advance) const;

    const QString &m_text;
    const QList<QTextLayout::FormatRange> &m_formats;
    const QList<bool> &m_edges;
    const QFont &m_font;
    QTextOption m_option;
    double m_width = 0;
};

} // namespace morvane
