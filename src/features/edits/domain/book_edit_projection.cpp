/*
 * Cuts a block's text around the passage of an edit, without checking the offsets it is given.
 */
#include "features/edits/domain/book_edit_projection.h"

namespace morvane {

BookEditProjection BookEditProjection::fromSource(
    const BookEdit &edit, const QString &source, int start, int end)
{
    switch (edit.kind()) {
    case BookEditKind::insert:
        // With source "abcdef", start 2 and end 4, an insert keeps "abcd" before the new text, a
        // replace only "ab"; both keep "ef" after it.
        return { source.left(end), edit.replacement(), source.mid(end) };
    case BookEditKind::replace:
        return { source.left(start), edit.replacement(), source.mid(end) };
    case BookEditKind::delete_:
        return { source.left(start), QString(), source.mid(end) };
    case BookEditKind::append:
        break;
    }
    return { QString(), edit.replacement(), QString() };
}

} // namespace morvane
