/*
 * Paints the pictures that follow the pointer during a drag and gives the point at which each is
 * held. liftedCard() draws the shadows and the paper, then hands the painter over for the
 * contents. The hot spots are counted from the pixmap's corner, so they add the same shadow reach
 * that liftedCard() leaves around the card.
 */
#include "features/workspace/presentation/navigation_drag_images.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"

#include <QPainter>

namespace morvane {
namespace {

constexpr int kDragCardRadius = 9;

// A card of `size` with its shadows around it; the painter is left at the card's origin.
QPixmap liftedCard(QSize size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    const QList<MorvaneShadow> shadows = floatingCardShadows();
    const int reach = shadowReach(shadows);
    // The reach is added on both sides and the result scaled to device pixels: a card of 170 by 36
    // with a reach of 20 at ratio 2 needs 420 by 152.
    QPixmap pixmap((size + QSize(2 * reach, 2 * reach)) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, which would show around the shadows.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(reach, reach, size.width(), size.height());
    paintMorvaneShadows(painter, card, kDragCardRadius, shadows);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kPaper);
    painter.drawRoundedRect(card, kDragCardRadius, kDragCardRadius);
    painter.translate(reach, reach);
    paint(painter);
    return pixmap;
}

} // namespace

NavigationDragImage chapterDragImage(
    QSize size, qreal ratio, const std::function<void(QPainter &)> &paintTile)
{
    const int reach = shadowReach(floatingCardShadows());
    // Held by its grip, at the right end of the tile.
    return { liftedCard(size, ratio, paintTile),
        QPoint(reach + size.width() - 13, reach + size.height() / 2) };
}

NavigationDragImage pageDragImage(const QString &bookPage, qreal ratio)
{
    const QSize size(170, 36);
    const int reach = shadowReach(floatingCardShadows());
    QPixmap pixmap = liftedCard(size, ratio, [&](QPainter &painter) {
        painter.setPen(QPen(theme::kAccent, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen inside the card's edge, so the line is
        // not cut or blurred.
        painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1),
            kDragCardRadius, kDragCardRadius);
        painter.drawPixmap(QPointF(12, (size.height() - 14) / 2.0),
            morvaneIconPixmap(icons::kPage, theme::kAccent, 14, ratio));
        painter.setFont(theme::interfaceFont(11, QFont::Bold));
        painter.setPen(theme::kInk);
        // The text starts after the margin, the icon and a gap, at 34, and keeps a margin of 12 on
        // the right, which leaves it 124 of the 170.
        painter.drawText(QRect(12 + 14 + 8, 0, size.width() - 12 - 14 - 8 - 12, size.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Страница %1").arg(bookPage));
    });
    return { pixmap, QPoint(reach + 20, reach + 18) };
}

} // namespace morvane
