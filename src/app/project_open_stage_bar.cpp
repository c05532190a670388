/*
 * Paints one small rounded bar whose look comes from two independent animations: one moves the
 * stored colour towards grey or the accent, the other swings its opacity. setState drives both,
 * their ticks store a colour or just ask for a repaint, and painting combines the two through
 * currentColour.
 */
#include "app/project_open_stage_bar.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_theme.h"

#include <QPainter>

namespace morvane {

ProjectOpenStageBar::ProjectOpenStageBar(QWidget *parent)
    : QWidget(parent)
    , m_shown(theme::kBorder)
{
    setFixedSize(kWidth, kHeight);

    m_colour.setDuration(kColourMilliseconds);
    m_colour.setEasingCurve(easeOut());
    connect(&m_colour, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.value<QColor>();
        update();
    });

    // 0 → 1 → 0, each way in 900 ms, for as long as the bar is active.
    m_pulse.setStartValue(0.0);
    m_pulse.setKeyValueAt(0.5, 1.0);
    m_pulse.setEndValue(0.0);
    m_pulse.setDuration(2 * kPulseMilliseconds);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProjectOpenStageBar::setState(bool done, bool active, bool animated)
{
    if (done == m_done && active == m_active)
        return;
    const bool wasDone = m_done;
    m_done = done;
    m_active = active;
    if (wasDone != done) {
        // A colour change still running would otherwise go on overwriting m_shown after an
        // unanimated change.
        m_colour.stop();
        if (animated) {
            // Starting from the colour on screen keeps a change reversed part way from jumping.
            m_colour.setStartValue(m_shown);
            m_colour.setEndValue(targetColour());
            m_colour.start();
        } else {
            m_shown = targetColour();
        }
    }
    if (active) {
        // Done can change while the bar stays active; the pulse then keeps its phase.
        if (m_pulse.state() != QAbstractAnimation::Running)
            m_pulse.start();
    } else {
        m_pulse.stop();
        m_pulse.setCurrentTime(0);
    }
    update();
}

bool ProjectOpenStageBar::isPulsing() const
{
    return m_pulse.state() == QAbstractAnimation::Running;
}

QColor ProjectOpenStageBar::targetColour() const
{
    return m_done ? theme::kAccent : theme::kBorder;
}

QColor ProjectOpenStageBar::currentColour() const
{
    QColor colour = m_shown;
    // At the pulse's peak of 1.0 the opacity falls to 0.4 of the colour's own; at 0.5 it is 0.7.
    if (isPulsing())
        colour.setAlphaF(colour.alphaF() * (1.0 - 0.6 * m_pulse.currentValue().toDouble()));
    return colour;
}

void ProjectOpenStageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentColour());
    painter.drawRoundedRect(QRectF(rect()), kHeight / 2.0, kHeight / 2.0);
}

} // namespace morvane
