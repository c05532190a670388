// What a drawn proposal shows of its block: the text before the change, the new text and the
// text after it.
#pragma once

#include "features/edits/domain/book_edit.h"

#include <QString>

namespace morvane {

class BookEditProjection
{
public:
    QString before;
    QString inserted;
    QString after;

    // `start` … `end` is the anchored passage in `source` (UTF-16 offsets, 0 <= start <= end <=
    // length); an append shows its new text alone.
    static BookEditProjection fromSource(
        const BookEdit &edit, const QString &source, int start, int end);

    bool operator==(const BookEditProjection &) const = default;
};

} // namespace morvane
