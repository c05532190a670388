// What the workspace reads off the open chapter for the navigation and the window title: each
// page's title (its first heading that says something) and the chapter's word count.
#pragma once

#include "core/model/morvane_document.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane {

// One entry per page of `pages` (the block ids on each page, in order): the trimmed text of the
// first heading on that page whose text is not blank; none for a page without one.
QList<std::optional<QString>> pageTitles(const MorvaneDocument &document,
                                         const QList<QStringList> &pages);

// The title of one page, as pageTitles gives it, with the page's blocks found by id through
// `blockOf` (null for an id not in the chapter): a look at that page's blocks only.
std::optional<QString> pageTitle(const QStringList &pageIds,
                                 const std::function<const MorvaneBlock *(const QString &)> &blockOf);

// "Страница N" when the page has no title or does not exist; pages count from 1.
QString selectedPageTitle(const QList<std::optional<QString>> &titles, int page);
QString selectedPageTitle(const std::optional<QString> &title, int page);

// The words of every block: pieces of the trimmed text between runs of white space.
int documentWordCount(const MorvaneDocument &document);
// The same count for one text.
int textWordCount(QStringView text);

} // namespace morvane
