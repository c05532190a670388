/*
 * Paints a book in one forward pass, never returning to a finished page. The typesetter breaks
 * each block into PdfTextLines at the column's width and hands them to PageFlow, which keeps the
 * vertical position, opens pages and paints the running text. The painter must have begun on the
 * device before the flow exists, since the flow draws and starts pages through both. Between
 * blocks the pass checks whether the program is quitting.
 */
#include "features/pdf_export/infrastructure/pdf_book_typesetter.h"

#include "core/base/worker_pools.h"
#include "core/model/morvane_block_keys.h"
#include "features/pdf_export/domain/pdf_export_texts.h"
#include "features/pdf_export/infrastructure/pdf_text_lines.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <memory>

namespace morvane {

namespace {

// An inch is 72 points and 25.4 mm, so a width of 210 mm becomes about 595.3 points.
constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// The page's measures in points: the paper and the text area inside the margins.
struct PageFrame
{
    double width = 0;
    double height = 0;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;

    // The right and bottom values are coordinates from the paper's top left corner, not margin
    // sizes: 210 mm paper with a 20 mm right margin has its right edge at 190 mm, about 538.6
    // points. They are computed from width and height, which must therefore stay declared before
    // them.
    explicit PageFrame(const PageSetup &setup)
        : width(setup.widthMm() * kPointsPerMillimetre)
        , height(setup.heightMm() * kPointsPerMillimetre)
        , left(setup.marginLeftMm() * kPointsPerMillimetre)
        , right(width - setup.marginRightMm() * kPointsPerMillimetre)
        , top(setup.marginTopMm() * kPointsPerMillimetre)
        , bottom(height - setup.marginBottomMm() * kPointsPerMillimetre)
    { }

    double textWidth() const { return right - left; }
};

// The pages as they are painted: where the next line goes, and what a new page brings.
class PageFlow
{
public:
    PageFlow(QPagedPaintDevice &device, QPainter &painter, const PdfTypefaces &faces,
        const PdfBook &book)
        : m_device(device)
        , m_painter(painter)
        , m_frame(book.pageSetup)
        , m_runningFont(faces.font(PdfStyles::runningText(), &device))
        , m_runningTitle(book.title.simplified())
    {
        const QFontMetricsF metrics(m_runningFont);
        m_runningHeight = metrics.ascent() + metrics.descent();
        m_runningAscent = metrics.ascent();
        // The title page has no running text, so its first line starts right at the margin.
        m_y = m_frame.top;
    }

    const PageFrame &frame() const { return m_frame; }
    bool pageIsEmpty() const { return m_pageIsEmpty; }
    void moveDown(double distance) { m_y += distance; }

    void newPage()
    {
        if (!m_device.newPage())
            throw PdfExportException(PdfExportTexts::pdfNotWritten());
        // The index has to grow before bodyTop() is asked, because the room for the running head
        // depends on it.
        ++m_pageIndex;
        m_pageIsEmpty = true;
        m_y = bodyTop();
        paintRunningText();
    }

    // Every line of a block; a list item's marker is set in `markerFont`.
    void place(const PdfTextLines &lines, const PdfBlockStyle &style, const QFont &markerFont = {})
    {
        const double total = lines.totalHeight();
        // A block that fits on a page but not into what is left of this one starts the next.
        if (!m_pageIsEmpty && m_y + total > bodyBottom() && total <= bodyBottom() - bodyTop())
            newPage();
        // These two remember which line of the block came first on the current page and where it
        // began, so that the side rule can be drawn separately for each page the block covers.
        int pageFirst = 0;
        double pageTop = m_y;
        for (int line = 0; line < lines.count(); ++line) {
            // An empty page always accepts the line, even one taller than the body; otherwise the
            // loop would open pages forever.
            if (!m_pageIsEmpty && m_y + lines.height(line) > bodyBottom()) {
                // By now m_y includes the gap after the last line placed, so the gap is taken off
                // to end the rule at that line's bottom. If no line of the block landed on this
                // page, the rule has no length and is skipped.
                drawRule(style, pageTop, line > pageFirst ? m_y - lines.spacing() : pageTop);
                newPage();
                pageFirst = line;
                pageTop = m_y;
            }
            // Set again for each line, since a new page leaves the painter with the running text's
            // colour.
            m_painter.setPen(style.text.colour);
            lines.draw(m_painter, line, m_frame.left + style.textIndentPt, m_y);
            if (line == 0 && !style.marker.isEmpty())
                drawMarker(style, markerFont, lines.ascent(0));
            m_y += lines.height(line);
            if (line + 1 < lines.count())
                m_y += lines.spacing();
            m_pageIsEmpty = false;
        }
        drawRule(style, pageTop, m_y);
        // The space below may push the position past the body's bottom. The next block then starts
        // a new page, where the position is reset and the leftover space is dropped.
        m_y += style.spaceBelowPt;
    }

private:
    // Page index 0 is the title page, which carries no running head or number and so keeps its
    // full height.
    bool decorated() const { return m_pageIndex > 0; }
    double bodyTop() const
    {
        return decorated() ? m_frame.top + m_runningHeight + PdfStyles::kRunningTextGapPt
                           : m_frame.top;
    }
    double bodyBottom() const
    {
        return decorated() ? m_frame.bottom - m_runningHeight - PdfStyles::kRunningTextGapPt
                           : m_frame.bottom;
    }

    void paintRunningText()
    {
        m_painter.setFont(m_runningFont);
        m_painter.setPen(PdfStyles::kRunningTextColour);
        const QFontMetricsF metrics(m_runningFont);
        const QString head
            = metrics.elidedText(m_runningTitle, Qt::ElideRight, m_frame.textWidth());
        // drawText takes the baseline, so the ascent is added to the top. The title is elided to
        // the column's width first, which keeps its right-aligned start inside the left margin.
        m_painter.drawText(
            QPointF(m_frame.right - metrics.horizontalAdvance(head), m_frame.top + m_runningAscent),
            head);
        // The title page is not counted: the first page of text is page 1.
        const QString number = QString::number(m_pageIndex);
        m_painter.drawText(
            QPointF(m_frame.left + (m_frame.textWidth() - metrics.horizontalAdvance(number)) / 2,
                m_frame.bottom - m_runningHeight + m_runningAscent),
            number);
    }

    void drawMarker(const PdfBlockStyle &style, const QFont &font, double ascent)
    {
        m_painter.setFont(font);
        m_painter.drawText(
            QPointF(m_frame.left + style.markerIndentPt, m_y + ascent), style.marker);
    }

    void drawRule(const PdfBlockStyle &style, double from, double to)
    {
        if (!style.hasRule || to <= from)
            return;
        const double x = m_frame.left + style.ruleIndentPt;
        m_painter.fillRect(
            QRectF(x, from, PdfStyles::kRuleWidthPt, to - from), PdfStyles::kRuleColour);
    }

    QPagedPaintDevice &m_device;
    QPainter &m_painter;
    PageFrame m_frame;
    QFont m_runningFont;
    QString m_runningTitle;
    double m_runningHeight = 0;
    double m_runningAscent = 0;
    int m_pageIndex = 0;
    // Cleared only by placing a line; the running head and page number do not count as content.
    bool m_pageIsEmpty = true;
    // The top of the next line, not its baseline.
    double m_y = 0;
};

QList<MorvaneTextRun> plainRuns(const QString &text)
{
    return { MorvaneTextRun(text) };
}

} // namespace

void PdfBookTypesetter::typeset(const PdfBook &book, QPagedPaintDevice &device, AtQuit atQuit) const
{
    // Held by pointer so that the quit check can let go of it. On other early exits its destructor
    // ends the painting.
    auto owned = std::make_unique<QPainter>();
    QPainter &painter = *owned;
    if (!painter.begin(&device))
        throw PdfExportException(PdfExportTexts::pdfNotWritten());
    const auto stopIfQuitting = [&] {
        if (!workersClosing())
            return;
        // Never ended, the painter is let go with the process, which is ending.
        if (atQuit == AtQuit::leftOpen)
            owned.release();
        throw PdfExportException(PdfExportTexts::stoppedByQuit());
    };
    PageFlow flow(device, painter, m_faces, book);
    const PageFrame &frame = flow.frame();
    const double width = frame.textWidth();

    // Measured over the text area, not the paper. It comes before the title and applies even when
    // the title is empty and only the author is set.
    flow.moveDown(PdfStyles::kTitleDropShare * (frame.bottom - frame.top));
    PdfBlockStyle titleStyle;
    titleStyle.text = PdfStyles::title();
    titleStyle.alignment = DocumentTextAlignment::center;
    const QString title = book.title.trimmed();
    if (!title.isEmpty()) {
        flow.place(PdfTextLines(plainRuns(title), titleStyle.text, titleStyle.alignment, width,
                       m_faces, &device),
            titleStyle);
    }
    const QString author = book.author.trimmed();
    if (!author.isEmpty()) {
        PdfBlockStyle authorStyle;
        authorStyle.text = PdfStyles::author();
        authorStyle.alignment = DocumentTextAlignment::center;
        flow.moveDown(PdfStyles::kAuthorGapPt);
        flow.place(PdfTextLines(plainRuns(author), authorStyle.text, authorStyle.alignment, width,
                       m_faces, &device),
            authorStyle);
    }

    for (const MorvaneDocument &chapter : book.documents) {
        // Every chapter opens a page, an empty one too.
        flow.newPage();
        for (const MorvaneBlock &block : chapter.blocks()) {
            // Checked once per block, so a block already being set is finished before quitting
            // takes effect.
            stopIfQuitting();
            // A break asked for on a page that has nothing on it yet is already there.
            if (MorvaneBlockKeys::startsPage(block) && !flow.pageIsEmpty())
                flow.newPage();
            const PdfBlockStyle style = PdfStyles::forBlock(block);
            // The lines are narrowed by the same indent that place() adds on the left, so the
            // right edge stays on the margin.
            flow.place(PdfTextLines(block.runs(), style.text, style.alignment,
                           width - style.textIndentPt, m_faces, &device),
                style, style.marker.isEmpty() ? QFont() : m_faces.font(style.text, &device));
        }
    }
    // Ending explicitly lets a failure to finish the device be reported, which the painter's
    // destructor could not do.
    if (!painter.end())
        throw PdfExportException(PdfExportTexts::pdfNotWritten());
}

} // namespace morvane
