/*
 * Draws the track and places one button per segment on it. A button copies its segment's state
 * when built and never changes it: a click just runs the segment's handler. A new selection
 * therefore shows only after setSegments(), which replaces the buttons and lays them out again.
 */
#include "core/ui/morvane_segmented.h"

#include "core/ui/morvane_theme.h"

#include <QAbstractButton>
#include <QPainter>

namespace morvane {
namespace {

class SegmentButton : public QAbstractButton
{
public:
    SegmentButton(const MorvaneSegment &segment, QWidget *parent)
        : QAbstractButton(parent)
        , m_selected(segment.selected)
    {
        setText(segment.label);
        setAccessibleName(segment.label);
        setFont(theme::interfaceFont(11.5, QFont::Bold));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setCheckable(false);
        // The handler is captured by value, so the button does not depend on the segment it was
        // built from.
        connect(this, &QAbstractButton::clicked, this, [onPressed = segment.onPressed] {
            if (onPressed)
                onPressed();
        });
    }

    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path; the half-pixel inset puts the border on whole pixels,
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_selected) {
            painter.setPen(QPen(theme::kBorder, 1));
            painter.setBrush(isDown() ? theme::kHoverFill : theme::kPaper);
            painter.drawRoundedRect(box, 8, 8);
        } else if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? theme::kMutedNeutral : theme::kMutedNeutral.lighter(103));
            painter.drawRoundedRect(box, 8, 8);
        }
        painter.setPen(m_selected ? theme::kLinkText : theme::kSecondaryText);
        painter.setFont(font());
        const QRect textBox = rect().adjusted(8, 0, -8, 0);
        painter.drawText(textBox, Qt::AlignCenter,
            fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    bool m_selected;
};

} // namespace

MorvaneSegmented::MorvaneSegmented(QList<MorvaneSegment> segments, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("morvane-segmented"));
    setFixedHeight(kHeight);
    setSegments(std::move(segments));
}

void MorvaneSegmented::setSegments(QList<MorvaneSegment> segments)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_segments = std::move(segments);
    for (const MorvaneSegment &segment : std::as_const(m_segments)) {
        auto *button = new SegmentButton(segment, this);
        // A child added to a parent that is already visible stays hidden until shown.
        button->show();
        m_buttons.append(button);
    }
    // Replacing segments brings no resize event, so the new buttons would otherwise keep their
    // default geometry.
    layoutSegments();
}

void MorvaneSegmented::layoutSegments()
{
    const int count = int(m_buttons.size());
    if (count == 0)
        return;
    const double inner = width() - 2 * kPadding - (count - 1) * kGap;
    const double share = inner / count;
    for (int i = 0; i < count; ++i) {
        // Both edges are rounded from exact positions, so rounding errors do not add up. Three
        // segments in a width of 300 share 290 px, 96.67 each: they run 3 to 100, 102 to 198 and
        // 200 to 297, with both gaps 2 px and the right padding 3 px.
        const int left = kPadding + qRound(i * (share + kGap));
        const int right = kPadding + qRound(i * (share + kGap) + share);
        m_buttons[i]->setGeometry(left, kPadding, right - left, kHeight - 2 * kPadding);
    }
}

void MorvaneSegmented::resizeEvent(QResizeEvent *)
{
    layoutSegments();
}

void MorvaneSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kHoverFill);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

} // namespace morvane
