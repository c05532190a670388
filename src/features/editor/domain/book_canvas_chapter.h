// A neighbouring chapter as the page editor shows it above or below the open one, read-only: its
// id, its title and its pages as planDocumentPages set them; for a chapter that cannot be read,
// why, shown on its one page in place of text. A chapter counted but not decoded yet (the book
// shown before all of it was read) holds its place with as many blank pages, and while that
// count is an estimate the page numbers from it on are not known.
#pragma once

#include "core/model/morvane_block.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace morvane {

class BookCanvasChapter
{
public:
    QString chapterId;
    QString title;
    QList<QList<MorvaneBlock>> pages;
    // In the author's words; empty for a chapter that can be read.
    QString unreadableReason = {};
    // The blank pages of a chapter counted but not decoded; 0 once its pages are known.
    int blankPages = 0;
    // False while its count is an estimate.
    bool counted = true;

    // A chapter without pages still takes one slot on the canvas.
    int slotCount() const { return std::max({ 1, int(pages.size()), blankPages }); }

    bool operator==(const BookCanvasChapter &) const = default;
};

} // namespace morvane
