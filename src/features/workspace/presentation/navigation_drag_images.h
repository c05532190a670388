// What follows the pointer while a chapter or a page is dragged in the structure list: the
// chapter's tile on paper, or a small card naming the page, both lifted by the toolbar's shadows.
#pragma once

#include <QPixmap>
#include <QPoint>

#include <functional>

class QPainter;

namespace morvane {

struct NavigationDragImage
{
    QPixmap pixmap;
    // The point of the pixmap under the pointer.
    QPoint hotSpot;
};

// `paintTile` paints the tile, `size` large, at the origin.
NavigationDragImage chapterDragImage(
    QSize size, qreal ratio, const std::function<void(QPainter &)> &paintTile);

// The card "Страница N" (key "page-drag-feedback").
NavigationDragImage pageDragImage(const QString &bookPage, qreal ratio);

} // namespace morvane
