// The whole book's pages, planned away from the UI thread: on a long novel this is most of the
// time between opening the file and showing the book, so the chapters are planned side by side on
// the worker pool and the window stays responsive meanwhile.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_geometry.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace morvane {

struct BookPagePlans
{
    // At least one page per chapter.
    QHash<QString, int> counts;
    QHash<QString, QList<QList<MorvaneBlock>>> plans;
};

QFuture<BookPagePlans> planBookPages(QList<std::pair<QString, MorvaneDocument>> chapters,
                                     DocumentAppearance appearance, PageGeometry geometry);

} // namespace morvane
