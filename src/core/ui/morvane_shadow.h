// Soft shadows under rounded cards, painted by the widget that lies under the card. Qt's
// drop-shadow effect cannot be combined with a fade effect on a parent, and cards that fade
// (the formatting toolbar, drag proxies) need both.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;
class QWidget;

namespace morvane {

struct MorvaneShadow
{
    QColor colour;
    QPointF offset;
    double blur = 0;
};

// The two shadows of floating cards and toolbars: black at 0x1A, 10 down, blur 26; black at
// 0x0A, 1 down, blur 2.
QList<MorvaneShadow> floatingCardShadows();

// The deeper of the floating card shadows under `card`, as Qt's drop-shadow effect: for cards
// that never fade (a card menu, a correction's or a change's card).
void castFloatingCardShadow(QWidget &card);

// How far the shadows reach outside the card on each side.
int shadowReach(const QList<MorvaneShadow> &shadows);

void paintMorvaneShadows(QPainter &painter, const QRectF &card, double radius,
    const QList<MorvaneShadow> &shadows);

} // namespace morvane
