#include "features/editor/domain/glyph_runs.h"

#include <QGlyphRun>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// A character Qt shapes as one glyph of its own wherever it stands among others of these: Russian
// letters, the digits, punctuation and spaces of Russian prose. No mark (it may fold into the
// letter before), no Latin letter (some are set as one glyph of two).
bool oneGlyphEach(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= 0x20 && u < 0x7F && !c.isLetter();
    if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451)
        return true;
    switch (u) {
    case 0x00A0: // no-break space
    case 0x00AB: // «
    case 0x00BB: // »
    case 0x2013: // –
    case 0x2014: // —
    case 0x2018: // ‘
    case 0x2019: // ’
    case 0x201C: // “
    case 0x201D: // ”
    case 0x201E: // „
    case 0x2026: // …
        return true;
    default:
        return false;
    }
}

} // namespace

QList<bool> runEdges(const QString &text, const QList<QTextLayout::FormatRange> &formats)
{
    const int length = int(text.size());
    QList<bool> edges(length + 1, false);
    edges[0] = edges[length] = true;
    const auto isBreak = [](QChar c) { return c == u'\n' || c == QChar::LineSeparator; };
    QChar::Script script = QChar::Script_Common;
    int runStart = 0;
    for (int at = 0; at < length; ++at) {
        const QChar c = text.at(at);
        bool edge = at > 0 && isBreak(c) != isBreak(text.at(at - 1));
        const QChar::Script own = c.script();
        if (own > QChar::Script_Common && own != script) {
            if (script <= QChar::Script_Common)
                script = own;
            else if (!c.isMark()) {
                script = own;
                edge = true;
            }
        }
        if (edge || (at > 0 && at - runStart >= kLongestRun)) {
            edges[at] = true;
            runStart = at;
        }
    }
    for (const QTextLayout::FormatRange &range : formats) {
        edges[std::clamp(range.start, 0, length)] = true;
        edges[std::clamp(range.start + range.length, 0, length)] = true;
    }
    return edges;
}

QList<QTextLayout::FormatRange> formatsOver(
    const QList<QTextLayout::FormatRange> &formats, int from, int to)
{
    QList<QTextLayout::FormatRange> over;
    for (const QTextLayout::FormatRange &range : formats) {
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, to);
        if (start < end)
            over.append({ start - from, end - start, range.format });
    }
    return over;
}

bool breakableSpace(QChar c)
{
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

WeighedWord weighedWord(const QString &text, const QList<bool> &edges, int next)
{
    const int length = int(text.size());
    WeighedWord word;
    word.end = next;
    while (word.end < length && !breakableSpace(text.at(word.end)))
        ++word.end;
    word.stop = word.end;
    word.plain = std::find(edges.cbegin() + next, edges.cbegin() + word.end, true)
        == edges.cbegin() + word.end;
    if (word.plain)
        return word;
    // Its first chance to break, decided by the character there and the one after.
    QTextBoundaryFinder breaks(
        QTextBoundaryFinder::Line, text.mid(next - 1, std::min(length, word.end + 1) - next + 1));
    breaks.setPosition(1);
    const qsizetype found = breaks.toNextBoundary();
    if (found >= 0)
        word.stop = std::min(word.end, next - 1 + int(found));
    int run = word.stop - 1;
    while (run >= next && !edges.at(run))
        --run;
    if (run < next)
        return word;
    word.run = run;
    word.runBefore = run - 1;
    while (!edges.at(word.runBefore))
        --word.runBefore;
    word.runEnd = run + 1;
    while (!edges.at(word.runEnd))
        ++word.runEnd;
    return word;
}

LineEndBearing::LineEndBearing(const QString &text, const QList<QTextLayout::FormatRange> &formats,
    const QList<bool> &edges, const QFont &font, const QTextOption &option, double width)
    : m_text(text)
    , m_formats(formats)
    , m_edges(edges)
    , m_font(font)
    , m_option(option)
    , m_width(width)
{
    m_option.setAlignment(Qt::AlignLeft);
}

QTextLayout::FormatRange LineEndBearing::formatAt(int at) const
{
    for (const QTextLayout::FormatRange &range : m_formats) {
        if (range.start <= at && at < range.start + range.length)
            return range;
    }
    return {};
}

std::optional<double> LineEndBearing::withinColumn(double bearing, double advance) const
{
    // Qt holds a line to the column in 64ths of a pixel.
    if (advance + bearing > std::round(m_width * 64) / 64)
        return std::nullopt;
    return bearing;
}

std::optional<double> LineEndBearing::counted(const WeighedWord &word, double advance) const
{
    for (int at = word.runBefore; at < word.runEnd; ++at) {
        if (!oneGlyphEach(m_text.at(at)))
            return std::nullopt;
    }
    // Each character one glyph: the index of the run before's last character is its place in
    // that run, and the glyph there in the word's run that of the character at that place.
    const int index = word.run - 1 - word.runBefore;
    const int read = index < word.runEnd - word.run ? word.run + index : word.stop - 1;
    const QChar glyph = m_text.at(read);
    // A space draws nothing past its advance.
    if (glyph == u' ')
        return withinColumn(0, advance);
    // Qt's own bearing of that glyph: a line ending in it, after a Russian letter so that it is
    // shaped as among them, adds it to its width.
    const QString alone = QString(QChar(0x0436)) + glyph;
    QTextLayout layout(alone, m_font);
    layout.setTextOption(m_option);
    QTextLayout::FormatRange format = formatAt(word.run);
    format.start = 0;
    format.length = int(alone.size());
    layout.setFormats({ format });
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    if (line.textLength() != alone.size())
        return std::nullopt;
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        if (std::find(indexes.cbegin(), indexes.cend(), 0u) != indexes.cend())
            return std::nullopt;
        glyphs += indexes.size();
    }
    if (glyphs != alone.size())
        return std::nullopt;
    return withinColumn(line.naturalTextWidth() - line.horizontalAdvance(), advance);
}

std::optional<double> LineEndBearing::laidOut(
    const WeighedWord &word, int lineStart, int next, double advance) const
{
    const int start = std::min(word.runBefore, lineStart);
    // The character after the run too: where the word may break can hang on it.
    const int end = std::min(int(m_text.size()), word.runEnd + 2);
    QTextLayout runs;
    runs.setText(m_text.mid(start, end - start));
    runs.setFont(m_font);
    runs.setTextOption(m_option);
    runs.setFormats(formatsOver(m_formats, start, end));
    const QList<bool> own = runEdges(runs.text(), runs.formats());
    for (int index = word.runBefore; index <= word.runEnd; ++index) {
        if (own.at(index - start) != m_edges.at(index))
            return std::nullopt;
    }
    // The text before the word on one line as wide as it, and the word not: the line laid out
    // again at that width, on the glyphs already shaped.
    runs.beginLayout();
    QTextLine first = runs.createLine();
    first.setLineWidth(1e6);
    const double wordX = first.cursorToX(next - start);
    const double width = wordX + 0.5;
    first.setLineWidth(width);
    runs.endLayout();
    if (first.textStart() != 0 || first.textLength() != next - start
        || first.naturalTextWidth() > width)
        return std::nullopt;
    return withinColumn(first.naturalTextWidth() - first.horizontalAdvance(), advance);
}

} // namespace morvane
