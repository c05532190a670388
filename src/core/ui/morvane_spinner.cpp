/*
 * Draws a three-quarter arc that turns once every 900 ms, as a widget or as a button's icon. In
 * both, an endlessly looping animation supplies the angle: the widget stores it and repaints, the
 * button gets a newly drawn pixmap at each step. The widget runs its animation from its show and
 * hide events.
 */
#include "core/ui/morvane_spinner.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVariantAnimation>

namespace morvane {

MorvaneSpinner::MorvaneSpinner(int size, QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_colour(colour)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

void MorvaneSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A size of 14 gives a 2 px pen; below 10.5 the 1.5 px floor applies.
    const double pen = qMax(1.5, m_size / 7.0);
    painter.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // drawArc counts sixteenths of a degree, counter-clockwise, so the minus sign makes the arc
    // turn clockwise.
    painter.drawArc(box, int(-m_angle * 16), 270 * 16);
}

void MorvaneSpinner::showEvent(QShowEvent *event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void MorvaneSpinner::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

QVariantAnimation *turningIcon(QAbstractButton *button, QColor colour)
{
    auto *turn = new QVariantAnimation(button);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(900);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, button,
        [button, colour](const QVariant &value) {
            // Read again at each step, so the icon stays sharp after a move to a screen with
            // another ratio.
            const qreal ratio = button->devicePixelRatioF();
            QPixmap frame(QSize(13, 13) * ratio);
            frame.setDevicePixelRatio(ratio);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(1, 1, 11, 11), int(-value.toDouble() * 16), 270 * 16);
            painter.end();
            button->setIcon(QIcon(frame));
        });
    // Returned stopped: the caller starts and stops it.
    return turn;
}

} // namespace morvane
