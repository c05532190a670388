// A neighbouring chapter as the page editor shows it above or below the open one, read-only: its
// id, its title and its pages as planDocumentPages set them.
#pragma once

#include "core/model/morvane_block.h"

#include <QList>
#include <QString>

namespace morvane {

class BookCanvasChapter
{
public:
    QString chapterId;
    QString title;
    QList<QList<MorvaneBlock>> pages;

    // A chapter without pages still takes one slot on the canvas.
    int slotCount() const { return std::max<int>(1, int(pages.size())); }

    bool operator==(const BookCanvasChapter &) const = default;
};

} // namespace morvane
