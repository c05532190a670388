/*
 * Wraps plain text into a limited number of lines and cuts the last one when more text follows.
 * One layout pass, layoutLines, serves painting, the height for a width and the elision test, so
 * they agree on the breaks. Heights and the size hint are cached; a new text or font clears them,
 * while colour and strike-out only repaint.
 */
#include "core/ui/morvane_elided_label.h"

#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace morvane {

// The result of one layout pass: the strings as they are painted, already cut, and whether a cut
// changed one of them.
struct MorvaneElidedLabel::Lines
{
    QStringList texts;
    bool elided = false;
};

MorvaneElidedLabel::MorvaneElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(qMax(1, maxLines))
    , m_colour(theme::kInk)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    forgetSizes();
}

void MorvaneElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    forgetSizes();
    updateGeometry();
    update();
}

void MorvaneElidedLabel::forgetSizes()
{
    // Width -1 marks a free slot. The array's zero default would instead answer width 0 with
    // height 0.
    m_heights.fill({ -1, 0 });
    // A default QSize is invalid, which sizeHint() reads as not measured yet.
    m_sizeHint = QSize();
}

void MorvaneElidedLabel::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void MorvaneElidedLabel::setStruckOut(bool struckOut)
{
    m_struckOut = struckOut;
    update();
}

// Line breaks of the text count as breaks; what does not fit in the last line is cut.
MorvaneElidedLabel::Lines MorvaneElidedLabel::layoutLines(int width) const
{
    Lines lines;
    if (width <= 0)
        return lines;
    QString text = m_text;
    // QTextLayout breaks at the line separator, not at '\n'. One character replaces one, so the
    // line offsets used below index this string correctly.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> made;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        made.append(line);
        // One line beyond the limit proves that the text goes on; with a limit of 2 the loop stops
        // at the third line and leaves the rest unmeasured.
        if (made.size() > m_maxLines)
            break;
    }
    layout.endLayout();
    const QFontMetricsF metrics(font());
    for (qsizetype i = 0; i < made.size() && i < m_maxLines; ++i) {
        const QTextLine &line = made.at(i);
        // The last line that is shown takes the rest of the text, so that it ends in the cut.
        const bool last = i == m_maxLines - 1 && made.size() > m_maxLines;
        QString part = last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        // The tail taken by the last line may still hold breaks; as spaces they let it be measured
        // and drawn as one line.
        part.replace(QChar::LineSeparator, u' ');
        part = part.trimmed();
        // elidedText() returns a text that fits unchanged, so a difference means that it was cut.
        const QString cut = metrics.elidedText(part, Qt::ElideRight, width);
        lines.elided = lines.elided || cut != part;
        lines.texts.append(cut);
    }
    return lines;
}

bool MorvaneElidedLabel::isElided() const
{
    return layoutLines(width()).elided;
}

int MorvaneElidedLabel::heightForWidth(int width) const
{
    for (const auto &[knownWidth, height] : m_heights) {
        if (knownWidth == width)
            return height;
    }
    // A width of 0 yields no lines, yet the label still claims the height of one.
    const int count = qMax(1, int(layoutLines(width).texts.size()));
    const int height = int(std::ceil(QFontMetricsF(font()).lineSpacing() * count));
    // The slots form a ring: a fifth distinct width overwrites the oldest entry.
    m_heights[m_nextHeight] = { width, height };
    m_nextHeight = (m_nextHeight + 1) % kKeptHeights;
    return height;
}

QSize MorvaneElidedLabel::sizeHint() const
{
    if (m_sizeHint.isValid())
        return m_sizeHint;
    // Rounding up plus one spare pixel keeps a short text on one line: an advance of 99.2 gives
    // 101. An advance of 400 is capped at 320, and the text wraps into a taller hint.
    const int width = qMin(320, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1);
    const QSize hint(width, heightForWidth(qMax(width, 1)));
    m_sizeHint = hint;
    return hint;
}

QSize MorvaneElidedLabel::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the label as far as it needs, while one line of height
    // remains.
    return { 0, int(std::ceil(QFontMetricsF(font()).lineSpacing())) };
}

void MorvaneElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = this->font();
    // Set on a copy, so the widget's own font stays as it is and no font change clears the cached
    // sizes.
    font.setStrikeOut(m_struckOut);
    painter.setFont(font);
    painter.setPen(m_colour);
    const QFontMetricsF metrics(font);
    // drawText() places the baseline, so the first line sits one ascent below the top edge.
    double y = metrics.ascent();
    for (const QString &line : layoutLines(width()).texts) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}

void MorvaneElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        forgetSizes();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace morvane
