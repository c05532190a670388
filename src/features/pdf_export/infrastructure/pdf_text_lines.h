// One block's text broken into lines for the PDF: the runs' looks as character formats over the
// block's type, lines as wide as the column, each line as tall as its type, with the block's
// extra space between lines. The page flow decides which page each line lands on.
#pragma once

#include "core/model/morvane_text_run.h"
#include "features/pdf_export/domain/pdf_block_style.h"

#include <QList>
#include <QPointF>
#include <QTextLayout>

class QPainter;
class QPaintDevice;

namespace morvane {

class PdfTypefaces;

class PdfTextLines
{
public:
    PdfTextLines(const QList<MorvaneTextRun> &runs, const PdfTextStyle &style,
        DocumentTextAlignment alignment, double width, const PdfTypefaces &faces,
        QPaintDevice *device);

    PdfTextLines(const PdfTextLines &) = delete;
    PdfTextLines &operator=(const PdfTextLines &) = delete;

    // At least one: an empty block keeps one empty line.
    int count() const { return m_layout.lineCount(); }
    // The line's own height, without the space after it.
    double height(int line) const;
    double ascent(int line) const;
    double spacing() const { return m_spacing; }
    // All lines with the spaces between them.
    double totalHeight() const;

    // Draws a line with its top at `top` and the column's left edge at `left`.
    void draw(QPainter &painter, int line, double left, double top) const;

private:
    QTextLayout m_layout;
    double m_spacing = 0;
};

} // namespace morvane
