/*
 * Shows rich text in a widget whose height follows its width. One document serves both measuring
 * and painting, so the size hints and the paint event each pass through layOutAt first, which
 * redoes the layout only when the text width differs from the remembered one. Changes to text,
 * font or padding reset that width to -1 and ask the parent layout to measure again.
 */
#include "core/ui/morvane_wrapped_text.h"

#include "core/ui/morvane_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

// How wide the text would like to be where the room allows, in average letters: a comfortable
// line, as a word-wrapped label takes.
constexpr int kPreferredLetters = 40;
// The narrowest the text lets itself be drawn, in average letters.
constexpr int kLeastLetters = 4;

} // namespace

MorvaneWrappedText::MorvaneWrappedText(QWidget *parent)
    : QWidget(parent)
    , m_colour(theme::kInk)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    m_document.setDefaultFont(font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MorvaneWrappedText::setHtml(const QString &html)
{
    m_html = html;
    m_document.setHtml(html);
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

// Colour enters only through the paint context's palette, so neither the layout nor the size hints
// change.
void MorvaneWrappedText::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void MorvaneWrappedText::setFill(const QColor &fill, int radius, QMargins padding)
{
    m_fill = fill;
    m_radius = radius;
    m_padding = padding;
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

void MorvaneWrappedText::layOutAt(int width) const
{
    // At least 1, because a negative text width tells QTextDocument not to wrap, and -1 here marks
    // a stale layout.
    const int textWidth = std::max(1, width - m_padding.left() - m_padding.right());
    if (textWidth == m_laidOutWidth)
        return;
    m_document.setTextWidth(textWidth);
    m_laidOutWidth = textWidth;
}

int MorvaneWrappedText::heightForWidth(int width) const
{
    layOutAt(width);
    return int(std::ceil(m_document.size().height())) + m_padding.top() + m_padding.bottom();
}

// With 7 px average letters and 8 px padding on each side, the first layout is at 296, leaving 280
// for text. If the ideal width is then 99.2, the hint is 100 + 16 = 116 wide, and the height is
// measured again at that width. Rounding up keeps the widest line from wrapping once more.
QSize MorvaneWrappedText::sizeHint() const
{
    // As wide as the text takes at a comfortable line's width, which a short text does not fill.
    const int pads = m_padding.left() + m_padding.right();
    layOutAt(QFontMetrics(font()).averageCharWidth() * kPreferredLetters + pads);
    const int width = int(std::ceil(m_document.idealWidth())) + pads;
    return QSize(width, heightForWidth(width));
}

QSize MorvaneWrappedText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.averageCharWidth() * kLeastLetters + m_padding.left() + m_padding.right(),
        metrics.height() + m_padding.top() + m_padding.bottom());
}

void MorvaneWrappedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_fill.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // A size hint may have left the shared document at another width, so it is laid out again
    // before drawing.
    layOutAt(width());
    painter.translate(m_padding.left(), m_padding.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_colour);
    // The clip is in the document's coordinates, after the shift by the padding.
    context.clip = QRectF(0, 0, width() - m_padding.left() - m_padding.right(),
        height() - m_padding.top() - m_padding.bottom());
    m_document.documentLayout()->draw(&painter, context);
}

void MorvaneWrappedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_document.setDefaultFont(font());
        m_laidOutWidth = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace morvane
