/*
 * Draws the mark as filled paths on a fixed design grid scaled to the target, and the widget sets
 * the word beside it. The static painter works on whatever QPainter it is given. The widget
 * derives font, gap and hint from the one size, and sizeHint() and paintEvent() share those
 * helpers so that the word fits the space asked for.
 */
#include "core/ui/morvane_logo.h"

#include "core/ui/morvane_theme.h"

#include <QPainter>
#include <QtMath>

namespace morvane {
namespace {

// Side of the square grid in which all path coordinates below are given.
constexpr double kDesign = 1024.0;
const QString kWord = QStringLiteral("Морвейн");

} // namespace

QPainterPath MorvaneLogoPainter::leftPage()
{
    QPainterPath path;
    // The right page mirrors this one about x = 512: each x there is 1024 minus the x here, so 492
    // becomes 532 and 132 becomes 892. A change to one page has to be mirrored in the other.
    path.moveTo(492, 860);
    path.cubicTo(392, 790, 262, 760, 132, 772);
    path.cubicTo(118, 620, 118, 470, 142, 330);
    path.cubicTo(272, 318, 404, 352, 492, 430);
    path.cubicTo(486, 574, 486, 716, 492, 860);
    path.closeSubpath();
    return path;
}

QPainterPath MorvaneLogoPainter::rightPageAndDrop(bool simplified)
{
    QPainterPath path;
    path.moveTo(532, 860);
    path.cubicTo(632, 790, 762, 760, 892, 772);
    path.cubicTo(906, 620, 906, 470, 882, 330);
    path.cubicTo(752, 318, 620, 352, 532, 430);
    path.cubicTo(538, 574, 538, 716, 532, 860);
    path.closeSubpath();
    // Leaving out the drop does not rescale the pages; they keep their place in the grid.
    if (!simplified) {
        // The drop of ink above the spine: pointed at the top, round below.
        path.moveTo(512, 120);
        path.cubicTo(548, 178, 590, 222, 590, 270);
        // The drop's sides, 590 and 434, both lie 78 units from the centre line at 512.
        path.cubicTo(590, 314, 555, 348, 512, 348);
        path.cubicTo(469, 348, 434, 314, 434, 270);
        path.cubicTo(434, 222, 476, 178, 512, 120);
        path.closeSubpath();
    }
    return path;
}

void MorvaneLogoPainter::paint(
    QPainter &painter, const QRectF &target, const QColor &colour, bool simplified)
{
    // The mark takes the largest centred square: a 200 by 100 target gives side 100, starting 50
    // from the left.
    const double side = qMin(target.width(), target.height());
    if (side <= 0)
        return;
    // Scale, pen and brush are undone at the end, so paintEvent can go on to draw the word in
    // widget coordinates.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center().x() - side / 2, target.center().y() - side / 2);
    painter.scale(side / kDesign, side / kDesign);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(leftPage());
    painter.drawPath(rightPageAndDrop(simplified));
    painter.restore();
}

MorvaneLogo::MorvaneLogo(double size, bool markOnly, bool simplified, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_markOnly(markOnly)
    , m_simplified(simplified)
{
    setAccessibleName(markOnly ? QStringLiteral("Знак Морвейна") : kWord);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool MorvaneLogo::isSimplified() const
{
    // Below 24 the drop goes whatever the flag says; at exactly 24 it is still drawn unless the
    // flag is set.
    return m_simplified || m_size < 24;
}

QFont MorvaneLogo::wordFont() const
{
    QFont font = theme::interfaceFont(0.78 * m_size, QFont::Bold);
    // Negative spacing tightens the word in proportion to its size: at 100 it is -3.2 px per
    // letter.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.032 * m_size);
    return font;
}

double MorvaneLogo::gap() const
{
    // Size 20 gives 0.3 × 20 = 6 px, size 40 without the flag 0.38 × 40 = 15.2 px.
    return (isSimplified() ? 0.3 : 0.38) * m_size;
}

QSize MorvaneLogo::sizeHint() const
{
    const int mark = qCeil(m_size);
    if (m_markOnly)
        return { mark, mark };
    const int word = qCeil(QFontMetricsF(wordFont()).horizontalAdvance(kWord));
    // Gap and word are rounded up separately, so the sum is never less than what paintEvent uses.
    return { mark + qCeil(gap()) + word, mark };
}

void MorvaneLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = theme::kAccent;
    MorvaneLogoPainter::paint(painter, QRectF(0, 0, m_size, m_size), colour, isSimplified());
    if (m_markOnly)
        return;
    painter.setFont(wordFont());
    painter.setPen(colour);
    const QFontMetricsF metrics(painter.font());
    // Centred on the mark, lifted slightly so that the word sits optically level with it.
    const double baseline = (m_size + metrics.capHeight()) / 2 - 0.035 * m_size;
    // drawText() takes the baseline. At size 100 with a cap height of 57 it is (100 + 57) / 2 -
    // 3.5 = 75.
    painter.drawText(QPointF(m_size + gap(), baseline), kWord);
}

} // namespace morvane
