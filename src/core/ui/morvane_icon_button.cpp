/*
 * Paints a fixed-size button in layers: a background for the selected, pressed or hovered state,
 * then the tinted glyph, then a keyboard focus ring. The inputs are fixed at construction; press,
 * hover and focus come from Qt's own button state.
 */
#include "core/ui/morvane_icon_button.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"

#include <QPainter>

namespace morvane {

MorvaneIconButton::MorvaneIconButton(Inputs inputs, QWidget *parent)
    : QAbstractButton(parent)
    , m_inputs(std::move(inputs))
{
    // From here on only m_inputs is read, since the parameter has been moved from.
    setObjectName(m_inputs.key);
    setFixedSize(kSize, kSize);
    setAccessibleName(m_inputs.label);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    // Reached by Tab only, so a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(m_inputs.onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    attachMorvaneTooltip(this, m_inputs.label, m_inputs.buttonAnchor, m_inputs.tooltipAnchor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onPressed)
            m_inputs.onPressed();
    });
}

QList<MorvaneShadow> MorvaneIconButton::selectedShadows()
{
    // An alpha of 0x0F is 15 of 255, about 6 % black.
    return { { QColor(0, 0, 0, 0x0F), QPointF(0, 6), 18 } };
}

QColor MorvaneIconButton::iconColour() const
{
    if (m_inputs.iconColour)
        return *m_inputs.iconColour;
    return m_inputs.selected ? theme::kAccent : theme::kInk;
}

void MorvaneIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect());
    painter.setPen(Qt::NoPen);
    if (m_inputs.selected) {
        // Tested first, so a selected button looks the same while hovered or pressed.
        painter.setBrush(theme::kPaper);
        painter.drawRoundedRect(square, kRadius, kRadius);
    } else if (m_inputs.onPressed && (isDown() || underMouse())) {
        painter.setBrush(isDown() ? theme::kMutedNeutral : theme::kHoverFill);
        painter.drawRoundedRect(square, kRadius, kRadius);
    }
    const QPixmap glyph = morvaneIconPixmap(m_inputs.icon, iconColour(), kIconSize, devicePixelRatioF());
    // (34 - 15) / 2 puts the glyph at 9.5 logical pixels from the left and top edges.
    painter.drawPixmap(QPointF((kSize - kIconSize) / 2.0, (kSize - kIconSize) / 2.0), glyph);
    // Qt sets this attribute on the window once focus has been moved by keyboard; until then no
    // ring is drawn.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::kAccent, 1.5));
        // Inset by 1, the 1.5 px pen covers 0.25 to 1.75 px from the edge and is not clipped; the
        // radius shrinks with it to stay parallel to the square.
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

} // namespace morvane
