// Pages of any chapter as the page editor sets them: every block laid out with the book's type at
// the text column's width and planned into pages. The workspace paginates chapters that are not
// open with it, so that its page numbers agree with the editor's.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_geometry.h"

#include <QList>

namespace morvane {

// Each page is the chapter's blocks that start on it, in order; a page covered by a block taller
// than a page is empty. At least one page.
QList<QList<MorvaneBlock>> planDocumentPages(const MorvaneDocument &document,
    const DocumentAppearance &appearance, const PageGeometry &geometry);

} // namespace morvane
