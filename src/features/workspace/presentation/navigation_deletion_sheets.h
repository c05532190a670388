// The confirmations the structure navigation asks before deleting a chapter or a page.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

// True when the author confirms deleting the chapter `title` of `pageCount` pages (none when the
// count is not known).
QFuture<bool> confirmChapterDeletion(
    QWidget *context, std::optional<int> pageCount, const QString &title);

// True when the author confirms deleting the book page `bookPage`.
QFuture<bool> confirmPageDeletion(QWidget *context, const QString &bookPage);

// The warning line of the chapter sheet for a page count.
QString chapterDeletionWarning(std::optional<int> pageCount);

} // namespace morvane
