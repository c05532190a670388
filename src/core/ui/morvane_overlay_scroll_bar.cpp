/*
 * Keeps a second, floating scroll bar in step with the one the scroll area owns. Range and steps
 * flow from the area's bar to this one, while the value flows both ways. The bar is a child of the
 * area, so the reference it holds lasts as long as it does.
 */
#include "core/ui/morvane_overlay_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace morvane {

MorvaneOverlayScrollBar *MorvaneOverlayScrollBar::attach(QAbstractScrollArea &area)
{
    return new MorvaneOverlayScrollBar(area);
}

MorvaneOverlayScrollBar::MorvaneOverlayScrollBar(QAbstractScrollArea &area)
    : QScrollBar(Qt::Vertical, &area)
    , m_area(area)
{
    setObjectName(QStringLiteral("morvane-overlay-scroll-bar"));
    setCursor(Qt::ArrowCursor);
    setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: %1px; margin: 0px; border: none; }"
        "QScrollBar::handle:vertical { background: rgba(41, 40, 36, 0.26); border-radius: 3px;"
        " min-height: 28px; }"
        "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed {"
        " background: rgba(41, 40, 36, 0.42); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px;"
        " border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                      .arg(kWidth));
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *own = area.verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, &MorvaneOverlayScrollBar::follow);
    connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    // The two bars set each other without looping, because setValue() emits valueChanged only when
    // the value differs.
    connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    area.installEventFilter(this);
    follow();
}

void MorvaneOverlayScrollBar::follow()
{
    const QScrollBar *own = m_area.verticalScrollBar();
    // The range goes first: a new bar spans 0 to 99, so a value of 300 would be cut to 99 and sent
    // back, scrolling the area.
    setRange(own->minimum(), own->maximum());
    setPageStep(own->pageStep());
    setSingleStep(own->singleStep());
    setValue(own->value());
    setVisible(own->maximum() > own->minimum());
    place();
}

void MorvaneOverlayScrollBar::place()
{
    const QRect viewport = m_area.viewport()->geometry();
    // right() is the last column inside: a viewport 300 wide at 0 gives 299 + 1 - 6 - 3 = 291,
    // leaving 3 px free beyond the bar.
    setGeometry(viewport.right() + 1 - kWidth - kEdgeGap, viewport.top() + kEdgeGap, kWidth,
        qMax(0, viewport.height() - 2 * kEdgeGap));
    raise();
}

bool MorvaneOverlayScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QScrollBar::eventFilter(watched, event);
}

} // namespace morvane
