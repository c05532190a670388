// What an export or a print typesets: the book's title and author, its chapters in book order and
// the physical page. A plain value, so that it can be handed to a worker as it is.
#pragma once

#include "core/model/morvane_document.h"
#include "core/model/page_setup.h"

#include <QList>
#include <QString>

namespace morvane {

struct PdfBook
{
    QString title;
    QString author;
    QList<MorvaneDocument> documents;
    PageSetup pageSetup;
};

} // namespace morvane
