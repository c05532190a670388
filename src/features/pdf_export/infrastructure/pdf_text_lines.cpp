/*
 * Gathers a block's runs into one string with format ranges, lets QTextLayout break it into lines,
 * and answers for each line's measures and drawing. The constructor does all the layout work, so
 * the other methods only read the finished lines. Positions inside the layout run from zero at the
 * block's top; draw() maps a line to wherever the page flow wants it.
 */
#include "features/pdf_export/infrastructure/pdf_text_lines.h"

#include "core/model/qt_text_alignment.h"
#include "features/pdf_export/domain/pdf_run_look.h"
#include "features/pdf_export/infrastructure/pdf_typefaces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>

namespace morvane {

namespace {

// A raised or lowered run is set small and moved by a fixed distance; the layout takes the
// distance as a share of the small type's height.
void applyShift(QTextCharFormat &format, PdfRunLook::Shift shift, const PdfTextStyle &base,
    const PdfTypefaces &faces, QPaintDevice *device)
{
    if (shift == PdfRunLook::Shift::none)
        return;
    PdfTextStyle small = base;
    small.sizePt = PdfStyles::kSmallSizePt;
    const QFontMetricsF metrics(faces.font(small, device));
    // The lower bound of 1 keeps the division below from meeting a zero height.
    const double height = std::max(1.0, metrics.ascent() + metrics.descent());
    const double distance = shift == PdfRunLook::Shift::superscript ? PdfStyles::kSuperscriptRisePt
                                                                    : -PdfStyles::kSubscriptDropPt;
    format.setFontPointSize(PdfStyles::kSmallSizePt);
    // The offset is a percentage, positive upwards: a rise of 3 points on small type 10 points
    // high gives 30, and an equal drop gives -30.
    format.setBaselineOffset(100.0 * distance / height);
}

QTextCharFormat formatOf(const PdfRunLook &look, const PdfTextStyle &base,
    const PdfTypefaces &faces, QPaintDevice *device)
{
    // Only what differs from the block's type is set; the rest comes from the layout's font.
    QTextCharFormat format;
    if (look.bold)
        format.setFontWeight(QFont::Bold);
    if (look.italic)
        format.setFontItalic(true);
    if (look.underline)
        format.setFontUnderline(true);
    if (look.strikethrough)
        format.setFontStrikeOut(true);
    applyShift(format, look.shift, base, faces, device);
    if (!look.link.isEmpty()) {
        // Drawn onto a PDF, an anchor becomes a link annotation over its text.
        format.setAnchor(true);
        format.setAnchorHref(look.link);
        format.setForeground(PdfStyles::kLinkColour);
    }
    return format;
}

} // namespace

PdfTextLines::PdfTextLines(const QList<MorvaneTextRun> &runs, const PdfTextStyle &style,
    DocumentTextAlignment alignment, double width, const PdfTypefaces &faces, QPaintDevice *device)
    : m_spacing(style.lineSpacingPt)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const MorvaneTextRun &run : runs) {
        const PdfRunLook look = PdfRunLook::of(run);
        // The range starts at the text's length before this run is appended, so the append must
        // come after. Plain runs need no range.
        if (!look.isPlain() && !run.text().isEmpty())
            formats.append(
                { int(text.size()), int(run.text().size()), formatOf(look, style, faces, device) });
        text += run.text();
    }
    // A line break inside a block ends the line without ending the paragraph.
    text.replace(u'\n', QChar::LineSeparator);

    m_layout.setText(text);
    m_layout.setFont(faces.font(style, device));
    QTextOption option(qtAlignment(alignment));
    // Breaks between words where it can, and inside a word too long for the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    m_layout.setTextOption(option);
    m_layout.setFormats(formats);

    double y = 0;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        // A deep indent can use up the column, so the width never drops below one point.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        // The extra spacing goes into the position of the next line, not into this line's height.
        y += line.ascent() + line.descent() + m_spacing;
    }
    m_layout.endLayout();
}

double PdfTextLines::height(int line) const
{
    const QTextLine textLine = m_layout.lineAt(line);
    return textLine.ascent() + textLine.descent();
}

double PdfTextLines::ascent(int line) const
{
    return m_layout.lineAt(line).ascent();
}

double PdfTextLines::totalHeight() const
{
    const int lines = count();
    if (lines == 0)
        return 0;
    // Measured to the last line's bottom, so no spacing trails it: three lines of 12 points with 3
    // between them put the last at 30 and give 42.
    const QTextLine last = m_layout.lineAt(lines - 1);
    return last.y() + last.ascent() + last.descent();
}

void PdfTextLines::draw(QPainter &painter, int line, double left, double top) const
{
    const QTextLine textLine = m_layout.lineAt(line);
    // QTextLine adds its own position when drawing, so it is subtracted here: a line at 30 wanted
    // at 100 is drawn from an origin of 70.
    textLine.draw(&painter, QPointF(left, top - textLine.y()));
}

} // namespace morvane
